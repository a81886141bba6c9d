#!/usr/bin/env bash
# Writes the release artefacts into dist/ (emptied first), each named with the version from
# scripts/version.sh, and dist/SHA256SUMS over them:
#   VornBass-<version>-win64-setup.exe and VornBass-<version>-win64.zip   (scripts/package-windows.sh)
#   vornbass_<version>_amd64.deb and VornBass-<version>-linux-x86_64.tar.gz (scripts/package-linux.sh)
# Builds the plug-in, vornbass-render and the factory presets first where the build folders lack
# them or they are out of date (build/ for Linux, build-win/ for Windows). Two runs from one
# commit give the same bytes: SOURCE_DATE_EPOCH, when unset, is the last commit's time.
set -euo pipefail
cd "$(dirname "$0")/.."
version="$(bash scripts/version.sh)"
: "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

bash scripts/install-deps.sh build package

# Only what the artefacts hold: the module, the renderer and the presets, not the test suites.
[ -f build/CMakeCache.txt ] || cmake --preset release >/dev/null
cmake --build build -j "$jobs" --target VornBass_1_0 vornbass-render vornbass_vstpresets
[ -f build-win/CMakeCache.txt ] || cmake --preset windows >/dev/null
cmake --build build-win -j "$jobs" --target VornBass_1_0

rm -rf dist
mkdir dist
bash scripts/package-windows.sh
bash scripts/package-linux.sh build

artefacts=("VornBass-$version-win64-setup.exe" "VornBass-$version-win64.zip"
  "vornbass_${version}_amd64.deb" "VornBass-$version-linux-x86_64.tar.gz")
for file in "${artefacts[@]}"; do
  [ -f "dist/$file" ] || { echo "package: dist/$file was not written" >&2; exit 1; }
done
(cd dist && sha256sum "${artefacts[@]}" >SHA256SUMS)
echo
echo "dist/ (check with: cd dist && sha256sum -c SHA256SUMS):"
(cd dist && ls -l "${artefacts[@]}" SHA256SUMS | awk '{ printf "  %10d  %s\n", $5, $9 }')
