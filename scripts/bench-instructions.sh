#!/usr/bin/env bash
# Counts the instructions that process() executes per sample for the four benchmark workloads,
# with callgrind: unlike times, the counts do not move with the load of a shared machine, so
# they show what a change of the code costs or saves. Prints, per workload, the instructions per
# sample, and the per-sample ratios of the tail and of 1-sample blocks to the heavy patch.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build bench
cmake --preset bench >/dev/null
cmake --build build-bench -j "$(nproc)" --target vornbass_instructions

# Instructions of a run that renders `blocks` blocks after the workload's set-up.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null build-bench/bench/vornbass_instructions "$1" "$2" 2>&1 |
    sed -n 's/.*refs: *//p' | tr -d ,
}

declare -A perSample
for workload in default heavy tail single; do
  blocks=375  # 0.5 s of audio in blocks of 64
  [ "$workload" = single ] && blocks=24000
  base=$(count "$workload" 0)
  total=$(count "$workload" "$blocks")
  perSample[$workload]=$(awk -v t="$total" -v b="$base" 'BEGIN { printf "%.0f", (t - b) / 24000 }')
done
echo
echo "instructions per sample of process(), callgrind, 0.5 s of audio after each workload's set-up"
printf '%-14s %-14s %-14s %-14s\n' "(a) default" "(b) heavy" "(c) tail" "(d) heavy 1-smp"
printf '%-14s %-14s %-14s %-14s\n' "${perSample[default]}" "${perSample[heavy]}" "${perSample[tail]}" "${perSample[single]}"
awk -v b="${perSample[heavy]}" -v c="${perSample[tail]}" -v d="${perSample[single]}" \
  'BEGIN { printf "per sample: (c)/(b) = %.3f, (d)/(b) = %.3f\n", c / b, d / b }'
