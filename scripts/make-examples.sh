#!/usr/bin/env bash
# Writes the README's example files, examples/bassline.mid and examples/kick.flac, from the
# generator in tools/examplefiles.cpp (built with the release preset if it is not yet built).
# The files are in the repository; a test checks that they are what the generator makes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then cmake --preset release; fi
cmake --build build --target vornbass-examples
mkdir -p examples
build/tools/vornbass-examples examples
ls -l examples/bassline.mid examples/kick.flac
