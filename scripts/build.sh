#!/usr/bin/env bash
# Builds the Linux bundle and the Windows module, installs the Linux bundle into ~/.vst3 and
# renders a demo with vornbass-render.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNBASS_TOOLS=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVORNBASS_TOOLS=OFF >/dev/null
cmake --build build-win -j "$jobs"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/VornBass_1_0.vst3"
cp -r build/VornBass_1_0.vst3 "$HOME/.vst3/"
echo "Linux bundle installed: $HOME/.vst3/VornBass_1_0.vst3"
echo "Windows module: $root/build-win/VornBass_1_0.vst3/Contents/x86_64-win/VornBass_1_0.vst3"

# The demo bass line, then a few bars of several factory presets.
render=build/tools/vornbass-render
module="$HOME/.vst3/VornBass_1_0.vst3"
mkdir -p out
"$render" --module "$module" --out out/vornbass-demo.wav
for preset in 1 13 23 33 40; do
  "$render" --module "$module" --preset "$preset" --seconds 8 --out "out/vornbass-preset-$preset.wav"
done
echo
echo "Demo rendered: $root/out/vornbass-demo.wav"
echo "Factory presets 1, 13, 23, 33 and 40: $root/out/vornbass-preset-*.wav"
