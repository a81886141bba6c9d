#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; only missing ones are fetched.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev googletest libbenchmark-dev zlib1g-dev
  juce-modules-source-data
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth
  libsndfile1-dev libsmf-dev libebur128-dev libsamplerate0-dev
  libx11-dev libxtst-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  ardour valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
