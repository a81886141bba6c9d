#!/usr/bin/env bash
# Installs the Windows installer the way a user does, under Wine in a fresh prefix of its own,
# and checks what it leaves behind:
#   - a folder setup cannot write stops it with nothing installed
#   - setup /S puts the bundle and the 40 factory presets at the standard paths and registers
#     the uninstaller in the registry's 64-bit view with the version
#   - the installed module loads from there, with its version resource, and takes factory
#     preset 33's file from the shared preset folder
#   - a running host holding the module makes setup and the uninstaller stop, changing nothing
#   - setup again over the installation restores every file
#   - the uninstaller /S removes every installed file and the registry entry and keeps the
#     user's presets (Documents\VST3 Presets, the editor's folder, a file of the user's own in
#     the shared preset folder)
#   - /D= installs the bundle into another VST3 folder, and the uninstaller removes it there
#   scripts/test-package-windows.sh [native-build-dir] [windows-build-dir]   (default: build build-win)
# Uses dist/'s installer (writes it with scripts/package-windows.sh when missing).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
native="${1:-build}"
win="$(cd "${2:-build-win}" && pwd)"
version="$(bash scripts/version.sh)"
setup="$repo/dist/VornBass-$version-win64-setup.exe"
bash scripts/install-deps.sh wine
[ -f "$setup" ] || bash scripts/package-windows.sh "$native" "$win"
ninja -C "$win" installed_module_check >/dev/null
check_exe="$win/tests/installed_module_check.exe"

failures=0
pass() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
expect() { # expect <description> <command...>
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# A fresh prefix, and a scratch home so that Wine links no folder of the real one into it.
scratch="$win/install-test"
locked_dir=
holder=
cleanup() {
  [ -z "$locked_dir" ] || chattr -i "$locked_dir" 2>/dev/null || true
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  [ "$(type -t wine_env_stop)" = function ] && wine_env_stop
  return 0
}
trap cleanup EXIT
rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME="$scratch/home"
# shellcheck source=wine-env.sh
. scripts/wine-env.sh "$scratch"
wine() { "$WINE_LOADER" "$@" </dev/null; }
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
reg_value() { # reg_value <view 32|64> <name>: the value's data, empty when absent
  wine reg query "$uninstall_key" /v "$2" /reg:"$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

drive_c="$WINEPREFIX/drive_c"
vst3="$drive_c/Program Files/Common Files/VST3"
module="$vst3/VornBass_1_0.vst3/Contents/x86_64-win/VornBass_1_0.vst3"
module_win='C:\Program Files\Common Files\VST3\VornBass_1_0.vst3\Contents\x86_64-win\VornBass_1_0.vst3'
shared="$drive_c/ProgramData/VST3 Presets/Vorn Audio/Vorn Bass 1.0"
shared_win='C:\ProgramData\VST3 Presets\Vorn Audio\Vorn Bass 1.0'
program_dir="$drive_c/Program Files/Vorn Audio/Vorn Bass 1.0"
uninstaller_win='C:\Program Files\Vorn Audio\Vorn Bass 1.0\Uninstall Vorn Bass 1.0.exe'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn Bass 1.0'
built_module="$win/VornBass_1_0.vst3/Contents/x86_64-win/VornBass_1_0.vst3"
profile="$(unix_path "$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')")"
appdata="$(unix_path "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")"
user_presets="$profile/Documents/VST3 Presets/Vorn Audio/Vorn Bass 1.0"
editor_presets="$appdata/Vorn Audio/Vorn Bass 1.0/Presets"

installed_as_built() { # the bundle and every factory preset at their paths, byte for byte
  local preset
  cmp -s "$built_module" "$module" || return 1
  [ "$(find "$vst3/VornBass_1_0.vst3" -type f | wc -l)" -eq 1 ] || return 1
  for preset in "$native"/vstpresets/*.vstpreset; do
    cmp -s "$preset" "$shared/$(basename "$preset")" || return 1
  done
}
factory_presets_left() { # how many of the factory preset files are still installed
  local preset count=0
  for preset in "$native"/vstpresets/*.vstpreset; do
    [ ! -e "$shared/$(basename "$preset")" ] || count=$((count + 1))
  done
  echo "$count"
}
uninstall_key_absent() { ! wine reg query "$uninstall_key" /reg:64 >/dev/null 2>&1; }
run_setup() { wine "$setup" /S && echo 0 || echo $?; }
setup_code= # the last run's exit code, for the messages

# A folder setup cannot write: it says so and installs nothing (an immutable folder, where the
# file system and the user's rights allow one; root can write everything else).
mkdir -p "$shared"
if chattr +i "$shared" 2>/dev/null; then
  locked_dir="$shared"
  setup_code="$(run_setup)"
  expect "setup into an unwritable preset folder exits 5 (got $setup_code)" [ "$setup_code" = 5 ]
  expect "... and installs no bundle" [ ! -e "$vst3/VornBass_1_0.vst3" ]
  expect "... and no uninstall entry" uninstall_key_absent
  chattr -i "$shared"
  locked_dir=
else
  echo "skipped: an unwritable folder (chattr +i is not allowed here)"
fi
rmdir "$shared"
echo "skipped: setup without administrator rights (under Wine every user is an administrator)"

# The user's own presets, which no step may touch.
mkdir -p "$user_presets" "$editor_presets" "$shared"
cp "$native/vstpresets/01 - DEEP - DUB - Abyss.vstpreset" "$user_presets/My Abyss.vstpreset"
printf 'a preset of the user\n' >"$editor_presets/Mine.vornbass"
printf 'a preset of the user\n' >"$shared/My Own.vstpreset"
user_sums="$(cd / && sha256sum "$user_presets/My Abyss.vstpreset" "$editor_presets/Mine.vornbass" "$shared/My Own.vstpreset")"

setup_code="$(run_setup)"
expect "setup /S exits 0 (got $setup_code)" [ "$setup_code" = 0 ]
expect "the bundle and the 40 factory presets are installed as built" installed_as_built
expect "the uninstall entry is in the 64-bit view with version $version" \
  [ "$(reg_value 64 DisplayVersion)" = "$version" ]
registered_as_expected() {
  [ "$(reg_value 64 DisplayName)" = "Vorn Bass 1.0" ] && [ "$(reg_value 64 Publisher)" = "Vorn Audio" ] &&
    [ "$(reg_value 64 UninstallString)" = "\"$uninstaller_win\"" ] &&
    [ "$(reg_value 64 QuietUninstallString)" = "\"$uninstaller_win\" /S" ] &&
    [ "$(reg_value 64 EstimatedSize)" != 0x0 ] && [ -n "$(reg_value 64 EstimatedSize)" ] &&
    [ -f "$program_dir/Uninstall Vorn Bass 1.0.exe" ]
}
expect "... named, with its publisher, size and uninstall commands" registered_as_expected
expect "... and not in the 32-bit view" [ -z "$(reg_value 32 DisplayName)" ]
if wine "$check_exe" "$module_win" "$shared_win" "$version" | tr -d '\r' | sed 's/^/  /'; then
  pass "the installed module loads, has its version resource and takes factory preset 33's file"
else
  fail "the installed module check"
fi

# A host holding the module open: setup and the uninstaller stop and change nothing.
"$WINE_LOADER" "$check_exe" --hold "$module_win" 60 </dev/null >"$scratch/hold.out" 2>&1 &
holder=$!
for _ in $(seq 100); do
  grep -q holding "$scratch/hold.out" && break
  sleep 0.1
done
expect "a host holds the installed module" grep -q holding "$scratch/hold.out"
setup_code="$(run_setup)"
expect "setup with the module held exits 32, 'close your host and retry' (got $setup_code)" [ "$setup_code" = 32 ]
# In place ("_?=", unquoted and last, which only a command line written out can pass), so that
# its exit code is the uninstaller's own.
printf '"%s" /S _?=C:\\Program Files\\Vorn Audio\\Vorn Bass 1.0\r\nexit /b %%ERRORLEVEL%%\r\n' \
  "$uninstaller_win" >"$drive_c/uninstall-in-place.bat"
uninstall_held=0
wine cmd /c 'C:\uninstall-in-place.bat' >/dev/null || uninstall_held=$?
expect "the uninstaller with the module held exits 32 (got $uninstall_held)" [ "$uninstall_held" = 32 ]
expect "... and both leave the installation whole" installed_as_built
expect "... and registered" [ "$(reg_value 64 DisplayVersion)" = "$version" ]
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
holder=

# Setup over the installation: a damaged file and a missing preset are replaced, no question.
printf 'damaged' >"$shared/33 - HARD - INDUSTRIAL - Industrial Wobble.vstpreset"
rm "$shared/01 - DEEP - DUB - Abyss.vstpreset"
setup_code="$(run_setup)"
expect "setup /S over the installation exits 0 (got $setup_code)" [ "$setup_code" = 0 ]
expect "... and every file is as built again" installed_as_built
expect "... with one uninstall entry of version $version" [ "$(reg_value 64 DisplayVersion)" = "$version" ]
expect "... and no file of its own left in the folders it checked" \
  [ -z "$(find "$drive_c" -name vornbass-setup.tmp)" ]

# The uninstaller as "Add or remove programs" runs it silently: it copies itself away and returns
# at once, so wait (up to 30 s) for the copy to finish.
run_uninstaller() {
  wine "$uninstaller_win" /S || fail "the uninstaller /S did not start"
  for _ in $(seq 300); do
    uninstall_key_absent && [ ! -e "$program_dir" ] && break
    sleep 0.1
  done
}

run_uninstaller
expect "the uninstaller removes the bundle" [ ! -e "$vst3/VornBass_1_0.vst3" ]
expect "... every factory preset" [ "$(factory_presets_left)" = 0 ]
expect "... itself and its folder" [ ! -e "$drive_c/Program Files/Vorn Audio" ]
expect "... and the uninstall entry" uninstall_key_absent
expect "the user's presets are untouched" [ "$(cd / && sha256sum -c --quiet <<<"$user_sums" 2>&1)" = "" ]

# Another VST3 folder chosen with /D=: the bundle goes there, the uninstaller finds it there.
custom="$drive_c/Plugins/VST3"
setup_code=0
wine "$setup" /S '/D=C:\Plugins\VST3' || setup_code=$?
expect "setup /S /D=C:\\Plugins\\VST3 exits 0 (got $setup_code)" [ "$setup_code" = 0 ]
expect "... and puts the bundle there" cmp -s "$built_module" "$custom/VornBass_1_0.vst3/Contents/x86_64-win/VornBass_1_0.vst3"
expect "... and nothing into the common VST3 folder" [ ! -e "$vst3/VornBass_1_0.vst3" ]
run_uninstaller
expect "the uninstaller removes the bundle from the chosen folder" [ ! -e "$custom/VornBass_1_0.vst3" ]
expect "... and the factory presets" [ "$(factory_presets_left)" = 0 ]

if [ "$failures" -ne 0 ]; then
  echo "Windows installer test: $failures check(s) failed"
  exit 1
fi
echo "Windows installer test: all checks passed"
