#!/usr/bin/env bash
# Installs the Linux artefacts in dist/ the way a user does, and checks that Ardour finds them.
#   The .deb: its fields and file list; lintian (no errors or warnings); installed with dpkg -i on
#   this machine (as root, or with sudo), Ardour's VST 3 scanner reads the bundle in
#   /usr/lib/vst3, and a headless Ardour with an empty HOME puts the plug-in on a track from there
#   and loads factory preset 33 from /usr/share/vst3/presets; vornbass-render finds the plug-in;
#   dpkg -r then leaves none of its files.
#   The tarball: install.sh into a scratch HOME that already holds a user preset and another
#   plug-in; Ardour finds the plug-in and preset 33 there; a second install over it; --uninstall
#   leaves that HOME as it was. It refuses a HOME of another user and files it did not install,
#   changing nothing, and keeps a factory preset the user changed.
#   scripts/test-package-linux.sh [build-dir]      (default: build; its tools give the expected values)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
cd "$repo"
version="$(bash scripts/version.sh)"
deb="$repo/dist/vornbass_${version}_amd64.deb"
tarball="$repo/dist/VornBass-$version-linux-x86_64.tar.gz"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
generator="$build/tools/vornbass-vstpresets"
for need in "$deb" "$tarball" "$generator"; do
  [ -e "$need" ] || { echo "test-package-linux: $need is missing (run scripts/package.sh)" >&2; exit 1; }
done
bash scripts/install-deps.sh ardour package
# shellcheck source=ardour-preset-lua.sh
. "$repo/scripts/ardour-preset-lua.sh"

work="$build/package-test"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "PASS: $*"; }

number=33
label="$(cd "$build/vstpresets" && basename "$(ls "$number - "*.vstpreset)" .vstpreset)"
"$generator" --values "$number" >"$work/expected.txt"

# Scans a bundle as Ardour does, with Ardour's caches in $2; the cache file describes the plug-in.
ardour_scan() {
  local bundle=$1 cache=$2 info
  mkdir -p "$cache"
  XDG_CACHE_HOME="$cache" LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$bundle" </dev/null >/dev/null 2>&1 || true
  info="$cache/ardour7/vst/$(printf '%s' "$bundle/Contents/x86_64-linux/VornBass_1_0.so" | sha1sum | cut -d' ' -f1).v3i"
  [ -f "$info" ] && grep -qF 'name="Vorn Bass 1.0"' "$info" && grep -qF 'category="Instrument|Synth"' "$info"
}

# A headless Ardour session (HOME $1, its settings and caches in $2, which ardour_scan filled)
# puts the plug-in on a MIDI track, looks up the factory preset by its label and loads it. Prints
# where Ardour took the plug-in from, and whether it found and loaded the preset with its values.
ardour_load_preset() {
  local home=$1 xdg=$2 out="$2/load-preset.out"
  rm -rf "$xdg/session"
  write_preset_script "$xdg/load-preset.lua" "$xdg/session" "$label"
  HOME="$home" XDG_CONFIG_HOME="$xdg/config" XDG_CACHE_HOME="$xdg/cache" XDG_DATA_HOME="$xdg/data" \
    timeout 300 ardour7-lua "$xdg/load-preset.lua" </dev/null >"$out" 2>&1 || true
  sed -n 's/^module[[:space:]]//p' "$out"
  if ! grep -q '^result loaded.true' "$out"; then
    grep '^result' "$out" || echo "result none"
    return
  fi
  awk 'NR == FNR { want[$1] = $2; next }
    $1 == "param" { seen++; d = $3 - want[$2]; if (d < 0) d = -d; m = want[$2] < 0 ? -want[$2] : want[$2];
      if (d > 1e-4 * (m > 1 ? m : 1)) bad++ }
    END { print (seen == 76 && bad == 0) ? "result values" : "result " seen + 0 " values, " bad + 0 " wrong" }' \
    "$work/expected.txt" "$out"
}

# --- The .deb -------------------------------------------------------------------------------
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
fields="$(dpkg-deb --field "$deb" Package Version Architecture Depends)"
for want in "Package: vornbass" "Version: $version" "Architecture: amd64" "Depends: libc6"; do
  grep -q "^$want" <<<"$fields" || fail "the .deb's control lacks '$want'"
done
contents="$(dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
for want in ./usr/lib/vst3/VornBass_1_0.vst3/Contents/x86_64-linux/VornBass_1_0.so ./usr/bin/vornbass-render \
  "./usr/share/vst3/presets/Vorn Audio/Vorn Bass 1.0/$label.vstpreset" ./usr/share/man/man1/vornbass-render.1.gz \
  ./usr/share/doc/vornbass/copyright ./usr/share/doc/vornbass/changelog.gz ./usr/share/doc/vornbass/README.md.gz \
  ./usr/share/doc/vornbass/CHANGELOG.md.gz; do
  grep -qxF "$want" <<<"$contents" || fail "the .deb lacks $want"
done
[ "$(grep -c '^./usr/share/vst3/presets/Vorn Audio/Vorn Bass 1.0/.*\.vstpreset$' <<<"$contents")" -eq 40 ] ||
  fail "the .deb does not hold 40 factory presets"
owners="$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)"
[ "$owners" = root/root ] || fail "the .deb's files belong to $owners, not root/root"
lintian_out="$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)"
if grep -q '^[EW]:' <<<"$lintian_out"; then fail "lintian: $lintian_out"; else pass "lintian reports no errors or warnings"; fi

if dpkg-query -W -f='${Status}' vornbass 2>/dev/null | grep -q 'installed'; then
  fail "vornbass is installed on this machine already; the .deb test installs and removes it, so remove it first"
elif [ -e /usr/lib/vst3/VornBass_1_0.vst3 ] || [ -e /usr/local/lib/vst3/VornBass_1_0.vst3 ] ||
  [ -e "/usr/share/vst3/presets/Vorn Audio" ] || [ -e "/usr/local/share/vst3/presets/Vorn Audio" ]; then
  fail "a Vorn Bass not installed by dpkg is in /usr/lib/vst3, /usr/local/lib/vst3 or their preset folders; the .deb test needs them free"
else
  trap '"${sudo_cmd[@]}" dpkg -r vornbass >/dev/null 2>&1 || true' EXIT
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >/dev/null
  installed="$(dpkg-query -L vornbass | grep -vx '/.' | sort)"
  expected="$(sed 's|^\./|/|; s|/$||; /^\/\{0,1\}$/d' <<<"$contents" | sort)"
  [ "$installed" = "$expected" ] || fail "dpkg -L vornbass differs from the .deb's contents"
  empty="$work/empty-home"
  mkdir -p "$empty" "$work/deb-xdg"
  if ardour_scan /usr/lib/vst3/VornBass_1_0.vst3 "$work/deb-xdg/cache"; then
    pass "Ardour's scanner read the bundle in /usr/lib/vst3"
  else
    fail "Ardour's scanner wrote no description of /usr/lib/vst3/VornBass_1_0.vst3"
  fi
  result="$(ardour_load_preset "$empty" "$work/deb-xdg")"
  if [ "$result" = "$(printf '%s\n%s' /usr/lib/vst3/VornBass_1_0.vst3/Contents/x86_64-linux/VornBass_1_0.so 'result values')" ]; then
    pass "with an empty HOME Ardour took the plug-in from /usr/lib/vst3 and loaded '$label' with its 76 values"
  else
    fail "Ardour with an empty HOME and the .deb installed: $result (log: $work/deb-xdg/load-preset.out)"
  fi
  # The same session without the installed file: Ardour must not find the preset elsewhere.
  shared="/usr/share/vst3/presets/Vorn Audio/Vorn Bass 1.0/$label.vstpreset"
  "${sudo_cmd[@]}" mv "$shared" "$work/aside.vstpreset"
  result="$(ardour_load_preset "$empty" "$work/deb-xdg" | tail -1)"
  "${sudo_cmd[@]}" mv "$work/aside.vstpreset" "$shared"
  [ "$result" = "result no-preset" ] || fail "without its file in /usr/share/vst3/presets Ardour still gave '$label': $result"
  [ -z "$(ls -A "$empty")" ] || fail "Ardour wrote into the empty HOME: $(ls -A "$empty")"
  if HOME="$empty" /usr/bin/vornbass-render --list-presets 2>&1 | grep -q 'Industrial Wobble'; then
    pass "/usr/bin/vornbass-render found the plug-in in /usr/lib/vst3"
  else
    fail "/usr/bin/vornbass-render --list-presets with an empty HOME: $(HOME="$empty" /usr/bin/vornbass-render --list-presets 2>&1 | head -3)"
  fi
  "${sudo_cmd[@]}" dpkg -r vornbass >/dev/null
  trap - EXIT
  left=()
  while IFS= read -r path; do
    [ -n "$path" ] && [ -e "$path" ] && [ ! -d "$path" ] && left+=("$path")
  done <<<"$expected"
  for dir in /usr/lib/vst3/VornBass_1_0.vst3 "/usr/share/vst3/presets/Vorn Audio" /usr/share/doc/vornbass; do
    [ -e "$dir" ] && left+=("$dir")
  done
  if [ ${#left[@]} -eq 0 ]; then pass "dpkg -r removed every file of the .deb"; else fail "left after dpkg -r: ${left[*]}"; fi
fi

# --- The tarball ----------------------------------------------------------------------------
mkdir -p "$work/unpacked"
tar -C "$work/unpacked" -xzf "$tarball"
installer="$work/unpacked/VornBass-$version-linux-x86_64/install.sh"
[ -x "$installer" ] || fail "the tarball has no executable install.sh"
home="$work/home"
user_preset="$home/.vst3/presets/Vorn Audio/Vorn Bass 1.0/My Bass.vstpreset"
mkdir -p "$home/.vst3/Other.vst3" "$(dirname "$user_preset")"
echo "another plug-in" >"$home/.vst3/Other.vst3/other.so"
echo "a preset of the user's" >"$user_preset"
# What the HOME holds: every entry with its type and mode, files with their size, time and hash.
snapshot() {
  (cd "$home" && find . -printf '%y %m %p\n' | sort && find . -type f -printf '%T@ %s %p\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
snapshot >"$work/home-before"
run_installer() { HOME="$home" XDG_DATA_HOME="" PATH="$PATH" bash "$installer" "$@"; }
unset XDG_DATA_HOME

# HOME of another user: refused, nothing changed.
if [ "$(id -u)" -eq 0 ]; then
  chown 65534 "$home"
  other_owner_out="$(run_installer 2>&1)" && fail "install.sh ran with a HOME of another user"
  chown 0 "$home"
  grep -q 'belongs to' <<<"$other_owner_out" || fail "install.sh's refusal does not say why: $other_owner_out"
  snapshot | cmp -s - "$work/home-before" || fail "install.sh changed a HOME of another user"
else
  HOME=/ bash "$installer" >/dev/null 2>&1 && fail "install.sh ran with HOME=/, which is root's"
fi
# A bundle it did not install (one built from source, say) is in the way: refused, nothing changed.
mkdir -p "$home/.vst3/VornBass_1_0.vst3/Contents/x86_64-linux"
echo "built elsewhere" >"$home/.vst3/VornBass_1_0.vst3/Contents/x86_64-linux/VornBass_1_0.so"
snapshot >"$work/home-conflict"
run_installer >/dev/null 2>&1 && fail "install.sh replaced a bundle it had not installed"
snapshot | cmp -s - "$work/home-conflict" || fail "install.sh refused a bundle in the way but changed HOME"
rm -rf "$home/.vst3/VornBass_1_0.vst3"

install_out="$(run_installer 2>&1)" || fail "install.sh: $install_out"
echo "$install_out" | sed 's/^/  | /'
[ "$(find "$home/.vst3/presets/Vorn Audio/Vorn Bass 1.0" -name '[0-9]*.vstpreset' | wc -l)" -eq 40 ] ||
  fail "install.sh did not put 40 factory presets into ~/.vst3/presets"
cmp -s "$user_preset" <(echo "a preset of the user's") || fail "install.sh changed the user's preset"
HOME="$home" "$home/.local/bin/vornbass-render" --list-presets 2>&1 | grep -q 'Industrial Wobble' ||
  fail "$home/.local/bin/vornbass-render does not find the installed plug-in"
# Ardour takes a scan cache only when it is newer than the module; the installed copy has the
# install's time, in whole seconds.
find "$home/.vst3/VornBass_1_0.vst3" -exec touch -d "@$(($(date +%s) - 10))" {} +
mkdir -p "$work/tar-xdg"
ardour_scan "$home/.vst3/VornBass_1_0.vst3" "$work/tar-xdg/cache" ||
  fail "Ardour's scanner wrote no description of ~/.vst3/VornBass_1_0.vst3"
result="$(ardour_load_preset "$home" "$work/tar-xdg")"
if [ "$result" = "$(printf '%s\n%s' "$home/.vst3/VornBass_1_0.vst3/Contents/x86_64-linux/VornBass_1_0.so" 'result values')" ]; then
  pass "after install.sh Ardour took the plug-in from ~/.vst3 and loaded '$label' with its 76 values"
else
  fail "Ardour after install.sh: $result (log: $work/tar-xdg/load-preset.out)"
fi
again_out="$(run_installer 2>&1)" || fail "install.sh over its own install: $again_out"

# A factory preset the user changed stays; the rest goes, and then that HOME is as it was.
changed="$home/.vst3/presets/Vorn Audio/Vorn Bass 1.0/$label.vstpreset"
echo "changed by the user" >"$changed"
uninstall_out="$(run_installer --uninstall 2>&1)" || fail "install.sh --uninstall: $uninstall_out"
echo "$uninstall_out" | sed 's/^/  | /'
if [ "$(cat "$changed" 2>/dev/null)" = "changed by the user" ]; then rm "$changed"; else
  fail "--uninstall removed a factory preset the user had changed"
fi
if snapshot | diff "$work/home-before" - >"$work/home.diff"; then
  pass "install.sh --uninstall left HOME as it was before the install (the user's preset and other plug-in too)"
else
  fail "HOME after install.sh --uninstall differs from before: $(head -5 "$work/home.diff")"
fi

if [ "$failures" -gt 0 ]; then
  echo "test-package-linux: $failures failures" >&2
  exit 1
fi
echo "PASS: the .deb and the tarball install, load in Ardour and uninstall cleanly"
