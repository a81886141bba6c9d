#!/usr/bin/env bash
# Writes the Windows artefacts into dist/: the NSIS installer VornBass-<version>-win64-setup.exe
# and the zip VornBass-<version>-win64.zip (the bundle, the factory preset folder and
# INSTALL.txt, for installing by hand). Takes the Windows module from the Windows build and the
# factory presets from the native build (scripts/build.sh makes both).
#   scripts/package-windows.sh [native-build-dir] [windows-build-dir]   (default: build build-win)
# File dates inside both artefacts are SOURCE_DATE_EPOCH (the last commit's date when unset), so
# two runs from one commit write the same bytes.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
native="$(cd "${1:-build}" 2>/dev/null && pwd)" || { echo "package-windows: no native build folder '${1:-build}': run scripts/build.sh" >&2; exit 1; }
win="$(cd "${2:-build-win}" 2>/dev/null && pwd)" || { echo "package-windows: no Windows build folder '${2:-build-win}': run scripts/build.sh" >&2; exit 1; }
version="$(bash scripts/version.sh)"
bundle="$win/VornBass_1_0.vst3"
presets=("$native"/vstpresets/*.vstpreset)

if [ ! -f "$bundle/Contents/x86_64-win/VornBass_1_0.vst3" ]; then
  echo "package-windows: $bundle holds no Windows module: run scripts/build.sh" >&2
  exit 1
fi
if [ ${#presets[@]} -ne 40 ] || [ ! -f "${presets[0]}" ]; then
  echo "package-windows: expected the 40 factory presets in $native/vstpresets: run scripts/build.sh" >&2
  exit 1
fi
bash scripts/install-deps.sh package
: "${SOURCE_DATE_EPOCH:=$(git -C "$repo" log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

# The staged tree is the zip's content; the installer takes the bundle and the presets from it.
name="VornBass-$version-win64"
stage="$win/package"
root="$stage/$name"
rm -rf "$stage"
mkdir -p "$root/VST3 Presets/Vorn Audio/Vorn Bass 1.0"
cp -r "$bundle" "$root/"
cp "${presets[@]}" "$root/VST3 Presets/Vorn Audio/Vorn Bass 1.0/"
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/INSTALL.txt >"$root/INSTALL.txt"
chmod -R u=rwX,go=rX "$root"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# The installer's file lists, written from the staged tree: what setup copies is exactly what
# the uninstaller deletes. NSIS reads "$" as a variable, so a literal one is doubled.
nsis_text() { printf '%s' "$1" | sed -e 's/\$/$$/g' -e 's|/|\\|g'; }
files="$stage/files.nsh"
{
  echo '!macro VORNBASS_INSTALL_FILES'
  (cd "$root" && find VornBass_1_0.vst3 -type f | LC_ALL=C sort) | while IFS= read -r file; do
    echo "  SetOutPath \"\$INSTDIR\\$(nsis_text "$(dirname "$file")")\""
    echo "  File \"$(printf '%s' "$root/$file" | sed 's/\$/$$/g')\""
  done
  echo '  SetOutPath "$PresetDir"'
  for preset in "$root/VST3 Presets/Vorn Audio/Vorn Bass 1.0"/*.vstpreset; do
    echo "  File \"$(printf '%s' "$preset" | sed 's/\$/$$/g')\""
  done
  echo '!macroend'
  echo '!macro VORNBASS_UNINSTALL_FILES'
  (cd "$root" && find VornBass_1_0.vst3 -type f | LC_ALL=C sort) | while IFS= read -r file; do
    echo "  Delete \"\$Vst3Dir\\$(nsis_text "$file")\""
  done
  for preset in "$root/VST3 Presets/Vorn Audio/Vorn Bass 1.0"/*.vstpreset; do
    echo "  Delete \"\$PresetDir\\$(nsis_text "$(basename "$preset")")\""
  done
  echo '!macroend'
  # Deepest folders first; RMDir removes a folder only when it is empty.
  echo '!macro VORNBASS_UNINSTALL_FOLDERS'
  (cd "$root" && find VornBass_1_0.vst3 -type d | LC_ALL=C sort -r) | while IFS= read -r dir; do
    echo "  RMDir \"\$Vst3Dir\\$(nsis_text "$dir")\""
  done
  echo '  RMDir "$PresetDir"'
  echo '  RMDir "$APPDATA\VST3 Presets\Vorn Audio"'
  echo '  RMDir "$APPDATA\VST3 Presets"'
  echo '!macroend'
} >"$files"
size_kb=$(find "$root/VornBass_1_0.vst3" "$root/VST3 Presets" -type f -printf '%s\n' |
  awk '{ total += $1 } END { printf "%d", (total + 1023) / 1024 }')

mkdir -p dist
setup="$repo/dist/$name-setup.exe"
zipfile="$repo/dist/$name.zip"
rm -f "$setup" "$zipfile"
makensis -V2 -NOCD -DVERSION="$version" -DFILES="$files" -DSIZE_KB="$size_kb" -DOUTFILE="$setup" \
  packaging/windows/vornbass.nsi

# zip stores local times: UTC keeps them the same on every machine; -X leaves out owners.
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$zipfile" -@)
echo "Windows installer: dist/$name-setup.exe ($(stat -c %s "$setup") bytes)"
echo "Windows zip: dist/$name.zip ($(stat -c %s "$zipfile") bytes)"
