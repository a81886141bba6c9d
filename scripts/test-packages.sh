#!/usr/bin/env bash
# The release artefacts: scripts/package.sh twice, the two dist/ folders compared byte for byte,
# then each platform's install test on them (scripts/test-package-windows.sh under Wine,
# scripts/test-package-linux.sh with dpkg, install.sh and Ardour).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
first=build/package-first
status=0

bash scripts/package.sh || exit 1
rm -rf "$first"
cp -a dist "$first"
# A later run a second or more apart: nothing may depend on the time of the run.
sleep 1
bash scripts/package.sh >/dev/null || exit 1
if diff -r "$first" dist >/dev/null; then
  echo "PASS: two runs of scripts/package.sh wrote the same bytes: $(cd dist && echo *)"
else
  echo "FAIL: two runs of scripts/package.sh differ:" >&2
  diff -rq "$first" dist >&2
  status=1
fi

bash scripts/test-package-windows.sh || status=1
bash scripts/test-package-linux.sh build || status=1
exit $status
