#!/usr/bin/env bash
# Captures the editor as the Linux bundle draws it (X11 and cairo on a virtual X screen) and
# copies two captures into docs/: the first page (docs/editor-linux.png) and the "EQ / DYNAMICS"
# page (docs/editor-linux-eq.png), both at content scale 1. The captures come from the editor
# window tests, which check their pixels before saving them.
#   scripts/editor-screenshots-linux.sh [build-dir]      (default: build)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"

bash "$repo/scripts/install-deps.sh" build test

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" --preset release -B "$build"
fi
ninja -C "$build" VornBass_1_0 module_tests
build="$(cd "$build" && pwd)"

shots="$build/editor-screenshots"
rm -f "$shots"/editor-linux-*.png
(cd "$build" && xvfb-run -a -s "-screen 0 2560x2048x24" tests/module_tests \
  --gtest_filter='EditorWindowTest.DrawsTheLayout*:EditorWindowInProcessTest.DrawsEachPage*' </dev/null)

mkdir -p "$repo/docs"
cp "$shots/editor-linux-scale-1.png" "$repo/docs/editor-linux.png"
cp "$shots/editor-linux-page-2.png" "$repo/docs/editor-linux-eq.png"
echo "docs/editor-linux.png, docs/editor-linux-eq.png"
