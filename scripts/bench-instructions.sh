#!/usr/bin/env bash
# Counts the instructions that process() executes per sample for the benchmark workloads, with
# callgrind: unlike times, the counts do not move with the load of a shared machine, so they show
# what a change of the code costs or saves. Each workload is counted twice: on the code path the
# engine chooses for this CPU, and with the baseline path forced (VORNBASS_BASELINE_CODE=1).
# Prints the instructions per sample, the per-sample ratios of the tail and of 1-sample blocks to
# the heavy patch, and the idle workloads' share of the default patch's cost.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build bench
cmake --preset bench >/dev/null
cmake --build build-bench -j "$(nproc)" --target vornbass_instructions

# Instructions per sample of 0.5 s of audio after the workload's set-up; only those blocks are
# instrumented (the program starts and stops callgrind's instrumentation around them).
count() {
  local blocks=375  # 0.5 s of audio in blocks of 64
  [ "$1" = single ] && blocks=24000
  env "${@:2}" valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=/dev/null \
    build-bench/bench/vornbass_instructions "$1" "$blocks" 2>&1 |
    sed -n 's/.*refs: *//p' | tr -d , | awk '{ printf "%.0f", $1 / 24000 }'
}

workloads=(default heavy tail single idle idletail)
path=$(build-bench/bench/vornbass_instructions default 0 | sed -n 's/.*, \(.*\) code path/\1/p')
declare -A chosen baseline
for workload in "${workloads[@]}"; do
  chosen[$workload]=$(count "$workload")
  baseline[$workload]=$(count "$workload" VORNBASS_BASELINE_CODE=1)
done

echo
echo "instructions per sample of process(), callgrind, 0.5 s of audio after each workload's set-up"
printf '%-18s %-12s %-12s %-12s %-16s %-12s %-12s\n' "code path" "(a) default" "(b) heavy" "(c) tail" "(d) heavy 1-smp" "(e) idle" "(f) idle tail"
row() {
  local -n counts=$2
  printf '%-18s %-12s %-12s %-12s %-16s %-12s %-12s\n' "$1" "${counts[default]}" "${counts[heavy]}" \
    "${counts[tail]}" "${counts[single]}" "${counts[idle]}" "${counts[idletail]}"
  awk -v a="${counts[default]}" -v b="${counts[heavy]}" -v c="${counts[tail]}" -v d="${counts[single]}" \
    -v e="${counts[idle]}" -v f="${counts[idletail]}" \
    'BEGIN { printf "  per sample: (c)/(b) = %.3f, (d)/(b) = %.3f, (e)/(a) = %.3f, (f)/(a) = %.3f\n", c / b, d / b, e / a, f / a }'
}
row "chosen: $path" chosen
row "baseline (forced)" baseline
