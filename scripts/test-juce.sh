#!/usr/bin/env bash
# Hosts the Linux bundle in JUCE's VST 3 hosting, as JUCE-based DAWs and tools do: builds the
# host and its checks (tests/juce_host, a CMake project of its own compiled from Debian's JUCE
# modules) in a build folder of their own and runs them against the bundle and the factory
# .vstpreset files of the native build.
#   scripts/test-juce.sh [build-dir [host-build-dir]]      (default: build, build-juce)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
host_build="${2:-$repo/build-juce}"
bundle="$build/VornBass_1_0.vst3"
presets="$build/vstpresets"
values_tool="$build/tools/vornbass-vstpresets"

bash "$repo/scripts/install-deps.sh" juce
# Bring the module and the preset files up to date when the build tree is there.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" --target VornBass_1_0 vornbass_vstpresets
fi
if [ ! -f "$bundle/Contents/x86_64-linux/VornBass_1_0.so" ] || [ ! -f "$presets/.generated" ] ||
  [ ! -x "$values_tool" ]; then
  echo "test-juce: no Linux bundle and factory presets in $build (build the native tree with its tools first)" >&2
  exit 1
fi

cmake -S "$repo/tests/juce_host" -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host_build" -j "$(nproc)"
"$host_build/juce_host_tests" "$bundle" "$presets" "$values_tool"
