#!/usr/bin/env bash
# Instructions per value of the engine's math functions, with callgrind: each function called one
# by one as a stage's loop does ("scalar") and through its array form ("each"), compiled for the
# baseline and for the AVX2 path (where this CPU runs it), for a given number of values per call
# (32, a full run, unless told). The calls are separate functions here, so a call's entry and exit
# count too; inlined into a stage they mostly fall away.
#   scripts/bench-math.sh [VALUES_PER_CALL]
set -euo pipefail
cd "$(dirname "$0")/.."
per_call=${1:-32}

bash scripts/install-deps.sh build bench
cmake --preset bench >/dev/null
cmake --build build-bench -j 4 --target vornbass_math_instructions >/dev/null

program=build-bench/bench/vornbass_math_instructions
count() {
  local out values refs
  out=$(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=/dev/null "$program" "$@" "$per_call" 2>&1) ||
    return 1
  values=$(sed -n 's/^values \([0-9]*\).*/\1/p' <<<"$out")
  refs=$(sed -n 's/.*refs: *//p' <<<"$out" | tr -d ,)
  awk -v r="$refs" -v v="$values" 'BEGIN { printf "%.1f", r / v }'
}

paths=(baseline)
"$program" sin each avx2 1 >/dev/null 2>&1 && paths+=(avx2)

echo "instructions per value, callgrind, $per_call values per call"
printf '%-6s %-9s %8s %8s %7s\n' function path scalar each ratio
for function in sin cos tan exp2 tanh pow; do
  for path in "${paths[@]}"; do
    scalar=$(count "$function" scalar "$path")
    each=$(count "$function" each "$path")
    printf '%-6s %-9s %8s %8s %7s\n' "$function" "$path" "$scalar" "$each" \
      "$(awk -v s="$scalar" -v e="$each" 'BEGIN { printf "%.2f", s / e }')"
  done
done
