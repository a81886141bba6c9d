#!/usr/bin/env bash
# Installs the Debian 12 packages of the named groups; only missing ones are fetched (after an
# apt-get update), with sudo when not root, without prompts or standard input.
#   scripts/install-deps.sh GROUP...
# Groups:
#   build   both targets (the Linux bundle and, with MinGW, the Windows module) with their test
#           suites, the factory presets and vornbass-render for the demo
#   test    running the native suites: a virtual X screen and the editor's fonts
#   wine    running the Windows module and its suite under Wine (with the condensed face the
#           editor narrows long labels to there)
#   fuzz    the libFuzzer targets (clang-14)
#   ardour  Ardour's VST 3 scanner and ardour7-lua
#   juce    the JUCE VST 3 host of the tests: JUCE's module sources and the headers they need
#           without a window, web view or network (freetype, libpng, libjpeg, zlib, Xlib)
#   bench   the benchmarks (Google Benchmark, callgrind, git for comparing commits)
#   package the release artefacts (scripts/package.sh): NSIS, zip, the .deb tools and lintian
#   all     every group above
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ pkg-config zlib1g-dev juce-modules-source-data
    libcairo2-dev libfontconfig-dev libxcb-randr0-dev libx11-dev libxtst-dev libgtest-dev googletest
    libsndfile1-dev libebur128-dev libdbus-1-dev
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev"
  [test]="xvfb xauth fonts-dejavu-core fonts-dejavu-extra dbus-daemon python3-dbus python3-gi"
  [wine]="wine wine64 xvfb fonts-dejavu-extra"
  [fuzz]="clang-14 libfuzzer-14-dev libclang-rt-14-dev"
  [ardour]="ardour"
  [juce]="cmake ninja-build g++ pkg-config juce-modules-source-data libfreetype-dev libpng-dev
    libjpeg-dev zlib1g-dev libx11-dev libgtest-dev"
  [bench]="libbenchmark-dev valgrind git"
  [package]="nsis zip dpkg-dev lintian git"
)
group_names="build test wine fuzz ardour juce bench package"

usage() {
  echo "usage: scripts/install-deps.sh GROUP...   (groups: $group_names all)" >&2
  exit 2
}
[ $# -gt 0 ] || usage

# A group's list splits on white space (package names hold no glob characters).
wanted=()
# shellcheck disable=SC2206
for group in "$@"; do
  if [ "$group" = all ]; then
    for name in $group_names; do wanted+=(${groups[$name]}); done
  elif [ -n "${groups[$group]+set}" ]; then
    wanted+=(${groups[$group]})
  else
    echo "install-deps: unknown group '$group'" >&2
    usage
  fi
done

declare -A seen=()
missing=()
for p in "${wanted[@]}"; do
  [ -z "${seen[$p]+set}" ] || continue
  seen[$p]=1
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
