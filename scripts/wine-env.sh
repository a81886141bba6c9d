# Sourced by the Windows test scripts: a quiet, non-interactive Wine set-up with its prefix in
# the build tree, a virtual X screen for windows, and one Wine server kept running for all test
# executables.
#
#   . scripts/wine-env.sh [build-dir]     (default: build-win beside this folder)
#   ... run programs with "$WINE_LOADER" prog.exe ...
#   wine_env_stop
#
# Windows need an X display: Xvfb is started on a free display before the Wine server (which
# keeps the display it started with), with a screen larger than the editor at content scale 2,
# since a capture of a window reads only what lies on the screen. Without a window manager
# every window close waits 2 s unless Wine's X11 driver leaves windows unmanaged. "Segoe UI" does
# not exist under Wine, and a fresh prefix has no generic sans-serif family either: the prefix
# gets Wine's own Tahoma, which the editor's font fallback then finds.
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

# 2560 x 2048 holds the editor at content scale 2 (2080 x 1800).
WINE_ENV_SCREEN=2560x2048x24
wine_env_xvfb_pid=

wine_env_stop() {
  "$WINE_SERVER" -k >/dev/null 2>&1
  if [ -n "$wine_env_xvfb_pid" ]; then
    kill "$wine_env_xvfb_pid" >/dev/null 2>&1
    wait "$wine_env_xvfb_pid" 2>/dev/null
    wine_env_xvfb_pid=
  fi
  return 0
}

# Starts Xvfb on the first free display (it picks the number itself and reports it when ready)
# and exports DISPLAY.
wine_env_start_display() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "wine-env: Xvfb is not installed (scripts/install-deps.sh wine installs it)" >&2
    return 1
  fi
  local number_file i
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "$WINE_ENV_SCREEN" -nolisten tcp 3>"$number_file" </dev/null >/dev/null 2>&1 &
  wine_env_xvfb_pid=$!
  for i in $(seq 100); do
    grep -q '^[0-9][0-9]*$' "$number_file" 2>/dev/null && break
    if ! kill -0 "$wine_env_xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if ! grep -q '^[0-9][0-9]*$' "$number_file" 2>/dev/null; then
    echo "wine-env: Xvfb did not start" >&2
    rm -f "$number_file"
    wine_env_stop
    return 1
  fi
  DISPLAY=":$(head -n 1 "$number_file")"
  export DISPLAY
  rm -f "$number_file"
  return 0
}

wine_env_start() {
  if [ -z "$WINE_LOADER" ] || [ ! -x "$WINE_SERVER" ]; then
    echo "wine-env: Wine is not installed (scripts/install-deps.sh wine installs it)" >&2
    return 1
  fi
  mkdir -p "$WINEPREFIX" || return 1
  # A server left running for this prefix would keep its old display.
  "$WINE_SERVER" -k >/dev/null 2>&1 || true
  wine_env_start_display || return 1
  "$WINE_SERVER" -p >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A fresh prefix: about 3 s, no prompts (mscoree and mshtml are disabled above).
    "$WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1 || return 1
  fi
  if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || return 1
  fi
  local font
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" || return 1
  for font in tahoma.ttf tahomabd.ttf; do
    if [ -f "/usr/share/wine/fonts/$font" ]; then
      ln -sf "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/$font"
    fi
  done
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
