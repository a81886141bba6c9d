# Sourced by the Windows test scripts: a quiet, non-interactive Wine set-up with its prefix in
# the build tree and one Wine server kept running for all test executables.
#
#   . scripts/wine-env.sh [build-dir]     (default: build-win beside this folder)
#   ... run programs with "$WINE_LOADER" prog.exe ...
#   wine_env_stop
#
# Crashes must end with a non-zero exit: the crash debugger (winedbg) is disabled, or Wine's
# default handling can report a crashed test as exit code 0. Without a UTF-8 locale Wine fails
# on non-ASCII file names. Starting the server once saves each program about 2.5 s.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=C.UTF-8

# Wine's 64-bit loader is not on PATH; /usr/bin/wine works as well.
if [ -x /usr/lib/wine/wine64 ]; then
  WINE_LOADER=/usr/lib/wine/wine64
else
  WINE_LOADER="$(command -v wine || true)"
fi
if command -v wineserver >/dev/null 2>&1; then
  WINE_SERVER="$(command -v wineserver)"
else
  WINE_SERVER=/usr/lib/wine/wineserver
fi
export WINE_LOADER WINE_SERVER

wine_env_stop() {
  "$WINE_SERVER" -k >/dev/null 2>&1
  return 0
}

wine_env_start() {
  if [ -z "$WINE_LOADER" ] || [ ! -x "$WINE_SERVER" ]; then
    echo "wine-env: Wine is not installed (apt-get install wine64)" >&2
    return 1
  fi
  mkdir -p "$WINEPREFIX" || return 1
  # An already running server for this prefix is fine.
  "$WINE_SERVER" -p >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A fresh prefix: about 3 s, no prompts (mscoree and mshtml are disabled above).
    "$WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1 || return 1
  fi
  # Warm-up start, so the first test does not pay for it.
  "$WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1
  return 0
}

wine_env_build_dir="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-win}"
mkdir -p "$wine_env_build_dir"
WINEPREFIX="$(cd "$wine_env_build_dir" && pwd)/wineprefix"
export WINEPREFIX
unset wine_env_build_dir
wine_env_start
