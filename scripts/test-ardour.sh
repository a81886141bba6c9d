#!/usr/bin/env bash
# Scans the Linux bundle with Ardour's VST 3 scanner, as Ardour does when it looks for plug-ins.
#   scripts/test-ardour.sh [build-dir]      (default: build)
# The scanner exits 0 on most failures, so the signal is its cache file:
# $XDG_CACHE_HOME/ardour7/vst/<sha1 of the module's absolute path>.v3i must exist and describe
# the instrument (name, category, one MIDI input, two outputs).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
bundle="$build/VornBass_1_0.vst3"
module="$bundle/Contents/x86_64-linux/VornBass_1_0.so"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if [ ! -x "$scanner" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y ardour
fi
# Bring the module up to date when the build tree is there.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" --target VornBass_1_0
fi
if [ ! -f "$module" ]; then
  echo "test-ardour: no Linux module at $module (build the native tree first)" >&2
  exit 1
fi

cache="$build/ardour-cache"
rm -rf "$cache"
mkdir -p "$cache"
XDG_CACHE_HOME="$cache" LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v -f "$bundle" </dev/null ||
  echo "test-ardour: scanner exited with $?" >&2

info="$cache/ardour7/vst/$(printf '%s' "$module" | sha1sum | cut -d' ' -f1).v3i"
if [ ! -f "$info" ]; then
  echo "FAIL: the scanner wrote no cache file $info" >&2
  exit 1
fi
status=0
for attribute in 'uid="56425310A74B4CF3B45923A870B51001"' 'name="Vorn Bass 1.0"' 'vendor="Vorn Audio"' \
  'category="Instrument|Synth"' 'n_outputs="2"' 'n_midi_inputs="1"'; do
  if ! grep -qF "$attribute" "$info"; then
    echo "FAIL: $info lacks $attribute" >&2
    status=1
  fi
done
if [ $status -eq 0 ]; then
  echo "PASS: Ardour's scanner found Vorn Bass 1.0 ($info)"
else
  cat "$info" >&2
fi
exit $status
