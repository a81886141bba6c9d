#!/usr/bin/env bash
# Builds the Windows x64 module and the test suite with MinGW-w64 (if needed), checks the
# module's exports and DLL imports, then runs every test executable under Wine (with a virtual X
# screen for the editor's windows) through ctest.
#   scripts/test-windows.sh [build-dir]      (default: build-win)
# Exits non-zero if the build, the module check or any test fails.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-win}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
module="$build/VornBass_1_0.vst3/Contents/x86_64-win/VornBass_1_0.vst3"

bash "$repo/scripts/install-deps.sh" build wine

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f", b - a }'; }

start="$(seconds)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" --preset windows -B "$build"
fi
ninja -C "$build"
echo "build: $(elapsed "$start") s"

# The module must export exactly the three host entry points and import only system DLLs (the
# editor's window, drawing and dialogs come from user32, gdi32, gdiplus, comdlg32 and shell32):
# the C++ runtime, libgcc, winpthread and zlib are linked in statically.
check_module() {
  local dump exports imports bad=0
  dump="$(x86_64-w64-mingw32-objdump -p "$module")"
  exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $3; next } on { on = 0 }' \
    <<<"$dump" | sort | tr '\n' ' ')"
  if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
    echo "module check: exports are '$exports', expected 'ExitDll GetPluginFactory InitDll'" >&2
    bad=1
  fi
  imports="$(awk '/DLL Name:/ { print $3 }' <<<"$dump" | sort -f | tr '\n' ' ')"
  for dll in $imports; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | gdiplus.dll | comdlg32.dll | shell32.dll | ole32.dll | \
        oleaut32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
      *)
        echo "module check: imports $dll, which is not a Windows system DLL" >&2
        bad=1
        ;;
    esac
  done
  echo "module exports: $exports"
  echo "module imports: $imports"
  return $bad
}
check_module

start="$(seconds)"
# shellcheck source=wine-env.sh
. "$repo/scripts/wine-env.sh" "$build"
trap wine_env_stop EXIT
echo "wine set-up: $(elapsed "$start") s (prefix $WINEPREFIX, loader $WINE_LOADER, display $DISPLAY)"

# The phrase test compares the Windows rendering with the native build's, when there is one.
if [ -z "${VORNBASS_LINUX_PHRASE:-}" ] && [ -f "$repo/build/phrase-linux.f64" ]; then
  export VORNBASS_LINUX_PHRASE="$repo/build/phrase-linux.f64"
fi

start="$(seconds)"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
echo "tests under Wine: $(elapsed "$start") s"
grep -h '^phrase: ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | tr -d '\r' || true
exit $status
