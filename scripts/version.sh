#!/usr/bin/env bash
# Prints the product's version, which lives once, in the top CMakeLists.txt's project() line.
set -euo pipefail
cd "$(dirname "$0")/.."
sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt | head -n 1
