#!/usr/bin/env bash
# Where process() spends its instructions, by source file, for one benchmark workload: with one
# engine stage per header that is the cost of each stage (the math functions of mathfunctions.h,
# inlined into every stage, show as a line of their own). Counted with callgrind over 0.5 s of
# audio after the workload's set-up (a run without audio is subtracted), in instructions per
# sample, largest first, on the code path the engine chooses (VORNBASS_BASELINE_CODE=1 forces the
# baseline).
#   scripts/bench-profile.sh [default|heavy|tail|single|idle|idletail]      (default: default)
set -euo pipefail
cd "$(dirname "$0")/.."
workload=${1:-default}
case "$workload" in
  default | heavy | tail | single | idle | idletail) ;;
  *)
    echo "usage: scripts/bench-profile.sh [default|heavy|tail|single|idle|idletail]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh build bench
# The benchmark build with line tables, in a folder of its own so that the timed builds stay as
# they are.
cmake --preset bench -B build-profile -DCMAKE_CXX_FLAGS=-g >/dev/null
cmake --build build-profile -j "$(nproc)" --target vornbass_instructions >/dev/null

blocks=375 # 0.5 s of audio in blocks of 64
[ "$workload" = single ] && blocks=24000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Self cost per source file of a run that renders `blocks` blocks after the set-up.
by_file() {
  valgrind --tool=callgrind --dump-line=yes --callgrind-out-file="$work/$1.out" \
    build-profile/bench/vornbass_instructions "$workload" "$1" >/dev/null 2>&1
  callgrind_annotate --inclusive=no --auto=no --threshold=100 "$work/$1.out" |
    awk 'match($0, /%\)  [^:]+:/) {
           n = $1; gsub(/,/, "", n); f = substr($0, RSTART + 4, RLENGTH - 5)
           sub(/.*\/work\/[^\/]+\//, "", f); cost[f] += n
         }
         END { for (f in cost) print f, cost[f] }'
}
by_file 0 >"$work/base"
by_file "$blocks" >"$work/run"
echo "instructions per sample of process() by source file, workload '$workload' (callgrind)"
awk -v samples=24000 '
  NR == FNR { base[$1] = $2; next }
  { d = $2 - base[$1]; if (d > 0) { cost[$1] = d; total += d } }
  END {
    for (f in cost) if (cost[f] / samples >= 1) printf "%8.0f %5.1f %%  %s\n", cost[f] / samples, 100 * cost[f] / total, f
    printf "%8.0f        total\n", total / samples
  }' "$work/base" "$work/run" | sort -rn
