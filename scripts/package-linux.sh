#!/usr/bin/env bash
# Writes the Linux artefacts into dist/ from the native build as it is (build/):
#   dist/vornbass_<version>_amd64.deb             the plug-in in /usr/lib/vst3, the factory presets
#                                                 in /usr/share/vst3/presets, vornbass-render in
#                                                 /usr/bin with its man page, the docs
#   dist/VornBass-<version>-linux-x86_64.tar.gz   the same for one user, with install.sh
# Both are byte-reproducible for one build and one SOURCE_DATE_EPOCH (default: the last commit's
# time): fixed file times, owners, modes and order, and compressors that store no name or time.
#   scripts/package-linux.sh [build-dir]      (default: build)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
cd "$repo"
version="$(bash scripts/version.sh)"
: "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH
# Who answers for the package; set VORNBASS_MAINTAINER to a real address for a public release.
maintainer="${VORNBASS_MAINTAINER:-Vorn Audio <packages@vornaudio.invalid>}"

bundle="$build/VornBass_1_0.vst3"
renderer="$build/tools/vornbass-render"
presets="$build/vstpresets"
for need in "$bundle/Contents/x86_64-linux/VornBass_1_0.so" "$renderer" "$presets/.generated" CHANGELOG.md; do
  [ -e "$need" ] || { echo "package-linux: $need is missing; run scripts/build.sh first" >&2; exit 1; }
done
count=$(find "$presets" -maxdepth 1 -name '*.vstpreset' | wc -l)
[ "$count" -eq 40 ] || { echo "package-linux: $presets holds $count presets, not 40" >&2; exit 1; }

mkdir -p dist
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
umask 022

# Gives every file and folder under $1 the release's time and plain modes (the programs named
# after it 755; the plug-in's shared object is loaded, not run, and stays 644).
normalize() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod 644 {} +
  local exe
  for exe in "${@:2}"; do chmod 755 "$exe"; done
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The .deb: a staging tree, control fields from dpkg-gencontrol with Depends from dpkg-shlibdeps.
root="$work/src/debian/vornbass" # where dpkg-shlibdeps expects the package's files
doc="$root/usr/share/doc/vornbass"
preset_dir="$root/usr/share/vst3/presets/Vorn Audio/Vorn Bass 1.0"
mkdir -p "$root/usr/lib/vst3" "$root/usr/bin" "$root/usr/share/man/man1" "$doc" "$preset_dir"
cp -r "$bundle" "$root/usr/lib/vst3/"
cp "$presets"/*.vstpreset "$preset_dir/"
cp "$renderer" "$root/usr/bin/"
so="$root/usr/lib/vst3/VornBass_1_0.vst3/Contents/x86_64-linux/VornBass_1_0.so"
strip --strip-unneeded --remove-section=.comment "$root/usr/bin/vornbass-render" "$so"
date="$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" packaging/linux/vornbass-render.1.in |
  gzip -9n >"$root/usr/share/man/man1/vornbass-render.1.gz"
gzip -9n <README.md >"$doc/README.md.gz"
gzip -9n <CHANGELOG.md >"$doc/CHANGELOG.md.gz"
cp packaging/linux/copyright "$doc/copyright"

mkdir -p "$root/DEBIAN"
cat >"$work/src/debian/control" <<EOF
Source: vornbass
Section: sound
Priority: optional
Maintainer: $maintainer
Standards-Version: 4.6.2

Package: vornbass
Architecture: amd64
Depends: \${shlibs:Depends}
Description: Vorn Bass 1.0, a monophonic bass synthesizer (VST 3)
 A VST 3 instrument plug-in: two detuned oscillator layers and a centred sub,
 filter, drive, a tempo-locked wobble, a sidechain pump and a master effects
 chain, with 40 factory presets that VST 3 hosts list in their preset menus.
 .
 The package also holds vornbass-render, which renders a MIDI file through the
 plug-in to a WAV file and measures its loudness.
EOF
# The Debian changelog, which a package of this version form carries as changelog.gz; the
# product's own changes are in CHANGELOG.md.gz beside it.
cat >"$work/src/debian/changelog" <<EOF
vornbass ($version) stable; urgency=medium

  * Vorn Bass $version: see /usr/share/doc/vornbass/CHANGELOG.md.gz.

 -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
gzip -9n <"$work/src/debian/changelog" >"$doc/changelog.gz"
(
  cd "$work/src"
  dpkg-shlibdeps -Tdebian/substvars "$root/usr/bin/vornbass-render" "$so"
  normalize "$root" "$root/usr/bin/vornbass-render"
  dpkg-gencontrol -pvornbass -P"$root" -Tdebian/substvars -f"$work/files"
)
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/md5sums"
touch -h -d "@$SOURCE_DATE_EPOCH" "$root/DEBIAN" "$root/DEBIAN/"*
deb="dist/vornbass_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" "$deb" >/dev/null
echo "written: $deb ($(stat -c %s "$deb") bytes; $(grep '^Depends:' "$root/DEBIAN/control"))"

# The tarball: one folder to unpack and run install.sh from.
name="VornBass-$version-linux-x86_64"
tree="$work/tar/$name"
mkdir -p "$tree/bin" "$tree/presets/Vorn Audio/Vorn Bass 1.0"
cp -r "$bundle" "$tree/"
cp "$presets"/*.vstpreset "$tree/presets/Vorn Audio/Vorn Bass 1.0/"
cp "$root/usr/bin/vornbass-render" "$tree/bin/"
cp "$so" "$tree/VornBass_1_0.vst3/Contents/x86_64-linux/"
sed "s/@VERSION@/$version/g" packaging/linux/install.sh >"$tree/install.sh"
cp README.md CHANGELOG.md "$tree/"
normalize "$tree" "$tree/install.sh" "$tree/bin/vornbass-render"
tarball="dist/$name.tar.gz"
tar -C "$work/tar" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --format=gnu -cf - "$name" | gzip -9n >"$tarball"
echo "written: $tarball ($(stat -c %s "$tarball") bytes)"
