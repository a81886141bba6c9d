#!/usr/bin/env bash
# Captures the editor as the Windows module draws it (GDI+ under Wine, on a virtual X screen)
# and copies two captures into docs/: the first page (docs/editor.png) and the "EQ / DYNAMICS"
# page (docs/editor-eq.png), both at content scale 1. The captures come from the editor window
# tests, which check their pixels before saving them.
#   scripts/editor-screenshots.sh [build-dir]      (default: build-win)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-win}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

bash "$repo/scripts/install-deps.sh" build wine

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" --preset windows -B "$build"
fi
ninja -C "$build" VornBass_1_0 module_tests

shots="$build/editor-screenshots"
rm -f "$shots"/*.png

# shellcheck source=wine-env.sh
. "$repo/scripts/wine-env.sh" "$build"
trap wine_env_stop EXIT
(cd "$build" && "$WINE_LOADER" tests/module_tests.exe \
  --gtest_filter='EditorWindowTest.DrawsTheLayout*:EditorWindowInProcessTest.DrawsEachPage*' </dev/null)

mkdir -p "$repo/docs"
cp "$shots/editor-scale-1.png" "$repo/docs/editor.png"
cp "$shots/editor-page-2.png" "$repo/docs/editor-eq.png"
echo "docs/editor.png and docs/editor-eq.png written from $shots"
