#!/usr/bin/env bash
# Scans the Linux bundle with Ardour's VST 3 scanner, as Ardour does when it looks for plug-ins,
# then loads a factory preset file in a headless Ardour session.
#   scripts/test-ardour.sh [build-dir]      (default: build)
# The scanner exits 0 on most failures, so the signal is its cache file:
# $XDG_CACHE_HOME/ardour7/vst/<sha1 of the module's absolute path>.v3i must exist and describe
# the instrument (name, category, one MIDI input, two outputs).
# The preset test runs ardour7-lua with the Dummy backend and HOME and the XDG folders inside the
# build folder, the bundle in its ~/.vst3 and the generated .vstpreset files in
# ~/.vst3/presets/Vorn Audio/Vorn Bass 1.0/: it puts the plug-in on a MIDI track, finds a factory
# preset by its label through Ardour's own search, loads it and compares the parameters Ardour
# then shows with the preset's values.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
bundle="$build/VornBass_1_0.vst3"
module="$bundle/Contents/x86_64-linux/VornBass_1_0.so"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

bash "$repo/scripts/install-deps.sh" ardour
# shellcheck source=ardour-preset-lua.sh
. "$repo/scripts/ardour-preset-lua.sh"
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
  exit $status
fi

# Loading a factory preset file in Ardour.
presets="$build/vstpresets"
generator="$build/tools/vornbass-vstpresets"
if [ -f "$build/CMakeCache.txt" ] && grep -q '^VORNBASS_TOOLS:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" --target vornbass_vstpresets
fi
if [ ! -x "$generator" ] || [ ! -f "$presets/.generated" ]; then
  echo "FAIL: no generated presets in $presets (build with -DVORNBASS_TOOLS=ON)" >&2
  exit 1
fi
number=33
file=$(ls "$presets/$number - "*.vstpreset)
label=$(basename "$file" .vstpreset)
home="$build/ardour-home"
rm -rf "$home"
preset_dir="$home/.vst3/presets/Vorn Audio/Vorn Bass 1.0"
mkdir -p "$preset_dir" "$home/.config" "$home/.cache" "$home/.local/share"
cp -r "$bundle" "$home/.vst3/"
# Ardour takes a scan cache only when it is newer than the module, and the cache's time has whole
# seconds: make the copy older than the scan that follows.
find "$home/.vst3/VornBass_1_0.vst3" -exec touch -d "@$(($(date +%s) - 10))" {} +
cp "$presets"/*.vstpreset "$preset_dir/"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
# Ardour takes plug-ins from its scan cache.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$home/.vst3/VornBass_1_0.vst3" </dev/null >/dev/null 2>&1 || true

script="$home/load-preset.lua"
write_preset_script "$script" "$home/session" "$label"
output="$home/load-preset.out"
timeout 300 ardour7-lua "$script" </dev/null >"$output" 2>&1 || echo "test-ardour: ardour7-lua exited with $?" >&2
if ! grep -q "^result loaded.true" "$output"; then
  echo "FAIL: Ardour did not find or load the preset '$label'" >&2
  cat "$output" >&2
  exit 1
fi
expected="$home/expected.txt"
"$generator" --values "$number" >"$expected"
mismatches=$(awk 'NR == FNR { want[$1] = $2; next }
  $1 == "param" { seen++; d = $3 - want[$2]; if (d < 0) d = -d; m = want[$2] < 0 ? -want[$2] : want[$2];
    if (d > 1e-4 * (m > 1 ? m : 1)) { print "ID " $2 ": Ardour shows " $3 ", the preset holds " want[$2]; bad++ } }
  END { if (seen != 76) print "Ardour showed " seen + 0 " of the 76 sound parameters"; }' "$expected" "$output")
if [ -n "$mismatches" ]; then
  echo "FAIL: after loading '$label' in Ardour:" >&2
  echo "$mismatches" >&2
  exit 1
fi
echo "PASS: Ardour found the factory preset '$label' in $preset_dir, loaded it, and shows its 76 values"
