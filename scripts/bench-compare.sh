#!/usr/bin/env bash
# Compares the benchmark workloads of two commits: builds each in a temporary worktree, then runs
# their benchmarks in turn on one CPU, round after round, so that a slow spell of a shared
# machine falls on both alike. Prints, per workload, the median real-time factor of each commit
# and the new one's speed-up, then both commits' (d)/(b) per-sample cost ratios.
#   scripts/bench-compare.sh OLD NEW [rounds, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/bench-compare.sh OLD NEW [rounds]" >&2
  exit 2
fi
old_rev=$(git rev-parse --verify "$1^{commit}")
new_rev=$(git rev-parse --verify "$2^{commit}")
rounds=${3:-10}

bash scripts/install-deps.sh build bench

work=$(mktemp -d)
cleanup() {
  git worktree remove --force "$work/old" 2>/dev/null || true
  git worktree remove --force "$work/new" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for side in old new; do
  rev=$old_rev
  [ "$side" = new ] && rev=$new_rev
  git worktree add --detach "$work/$side" "$rev" >/dev/null 2>&1
  # A commit from before the presets file is configured with today's.
  [ -f "$work/$side/CMakePresets.json" ] || cp CMakePresets.json "$work/$side/"
  cmake -S "$work/$side" --preset bench -B "$work/$side/build" >/dev/null
  cmake --build "$work/$side/build" -j "$(nproc)" --target vornbass_bench >/dev/null
done

run=()
if command -v taskset >/dev/null; then run+=(taskset -c "$(($(nproc) - 1))"); fi
if setarch -R true 2>/dev/null; then run+=(setarch -R); fi

results="$work/results"
for round in $(seq "$rounds"); do
  for side in old new; do
    "${run[@]}" "$work/$side/build/bench/vornbass_bench" --benchmark_min_time=0.4 2>/dev/null |
      awk -v side="$side" '/rtf=/ {
        name = $1; sub(/\/.*/, "", name); r = $NF; sub(/rtf=/, "", r); sub(/\/s$/, "", r)
        # Google Benchmark writes rates from 1000 on with a suffix: 1.41k is 1410.
        scale = 1
        if (r ~ /k$/) scale = 1e3
        if (r ~ /M$/) scale = 1e6
        sub(/[kM]$/, "", r)
        print side, name, r * scale
      }'
  done
done >"$results"

echo "real-time factor at 48 kHz, median of $rounds alternating rounds (old ${old_rev:0:7}, new ${new_rev:0:7})"
sort -k1,1 -k2,2 -k3,3n "$results" | awk '
  { key = $1 " " $2; n[key]++; v[key, n[key]] = $3 }
  END {
    count = split("DefaultNote HeavyNote HeavyTail HeavyNoteSingleSampleBlocks IdleDefault IdleAfterTail", names, " ")
    for (i = 1; i <= count; i++) {
      o = "old " names[i]; w = "new " names[i]
      med[o] = v[o, int((n[o] + 1) / 2)]; med[w] = v[w, int((n[w] + 1) / 2)]
      if (med[o] > 0) printf "%-28s old %7.2f   new %7.2f   x%.2f\n", names[i], med[o], med[w], med[w] / med[o]
    }
    s = "HeavyNoteSingleSampleBlocks"; h = "HeavyNote"
    if (med["old " s] > 0 && med["new " s] > 0)
      printf "(d)/(b): old %.3f, new %.3f\n", med["old " h] / med["old " s], med["new " h] / med["new " s]
  }'
