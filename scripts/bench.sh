#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release) and runs them: the real-time factor (seconds of
# audio per second of CPU) of the processor at 48 kHz for the default patch, the heavy patch, the
# heavy patch's silent tail, the heavy patch in 1-sample blocks and two idle instances (the
# default and the heavy patch a minute after the note), and at 384 kHz the cost of a
# reset block (a transport stop) beside a normal 64-sample block. Prints the medians and the
# fastest of nine interleaved repetitions side by side, and the per-sample cost of the tail and
# of 1-sample blocks relative to the heavy patch in 64-sample blocks, and the idle instances' cost
# relative to the default patch; then the memory of one instance and the throughput of many
# instances on as many threads. Extra arguments go to the benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test bench wine
cmake --preset bench >/dev/null
cmake --build build-bench -j "$(nproc)" --target vornbass_bench

csv=build-bench/bench.csv
# Address-space randomisation moves the stack against the engine's data; in about one run of
# three that costs (a) a third of its speed (4 KiB aliasing between stack and heap accesses).
# A fixed layout makes runs comparable; VORNBASS_BENCH_RANDOM_LAYOUT=1 keeps randomisation.
fixed=()
if [ "${VORNBASS_BENCH_RANDOM_LAYOUT:-0}" = 0 ] && setarch -R true 2>/dev/null; then fixed=(setarch -R); fi
# The repetitions of the workloads are interleaved, so a slow spell of a shared machine falls
# on all of them alike and the ratios between them stay meaningful; one CPU keeps the caches.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) - 1))"); fi
"${pin[@]}" "${fixed[@]}" ./build-bench/bench/vornbass_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$csv" --benchmark_out_format=csv "$@"

awk -F, '
  /^name,/ { for (i = 1; i <= NF; i++) if ($i == "\"rtf\"") col = i; next }
  !col { next }
  { name = $1; gsub(/"/, "", name); sub(/\/iterations:[0-9]+/, "", name) }
  name ~ /384k_median$/ { sub(/_median$/, "", name); us[name] = $3; next }
  name ~ /_median$/ { sub(/_median$/, "", name); rtf[name] = $col; next }
  name !~ /_(mean|stddev|cv)$/ { if ($col > best[name]) best[name] = $col }
  function report(title, r) {
    printf "\nreal-time factor at 48 kHz, %s (seconds of audio per CPU second)\n", title
    printf "%-14s %-14s %-14s %-16s %-14s %-14s\n", "(a) default", "(b) heavy", "(c) tail", "(d) heavy 1-smp", "(e) idle", "(f) idle tail"
    printf "%-14.2f %-14.2f %-14.2f %-16.2f %-14.2f %-14.2f\n", r["DefaultNote"], r["HeavyNote"], r["HeavyTail"], r["HeavyNoteSingleSampleBlocks"], r["IdleDefault"], r["IdleAfterTail"]
    if (r["HeavyTail"] > 0 && r["HeavyNoteSingleSampleBlocks"] > 0 && r["IdleDefault"] > 0 && r["IdleAfterTail"] > 0) {
      printf "cost per sample: (c)/(b) = %.3f, (d)/(b) = %.3f, (e)/(a) = %.3f, (f)/(a) = %.3f\n", r["HeavyNote"] / r["HeavyTail"], r["HeavyNote"] / r["HeavyNoteSingleSampleBlocks"], r["DefaultNote"] / r["IdleDefault"], r["DefaultNote"] / r["IdleAfterTail"]
    }
  }
  END {
    report("median of 9 interleaved repetitions", rtf)
    # A shared machine only ever slows a repetition down, so the fastest is the least disturbed.
    report("fastest of the 9 repetitions", best)
    printf "\n64-sample blocks at 384 kHz (budget 166.7 us), median of 9: heavy note %.1f us, reset block %.1f us\n", us["HeavyBlock384k"], us["ResetBlock384k"]
  }' "$csv"

# The same workloads timed round by round with the standard clock, which also gives the ratios
# within each round.
cmake --build build-bench -j "$(nproc)" --target vornbass_rtf
echo
echo "Linux, round by round:"
"${pin[@]}" "${fixed[@]}" ./build-bench/bench/vornbass_rtf 10

# The editor's paint time in a window on a virtual X screen as large as the editor at scale 2.
cmake --build build-bench -j "$(nproc)" --target vornbass_editor_paint
echo
echo "Linux editor (X11, cairo):"
xvfb-run -a -s "-screen 0 2560x2048x24" "${pin[@]}" ./build-bench/bench/vornbass_editor_paint

# One instance's memory, and many instances on as many threads (unpinned: they need the cores).
cmake --build build-bench -j "$(nproc)" --target vornbass_instances
echo
"${fixed[@]}" ./build-bench/bench/vornbass_instances

# The same workloads for the Windows build, timed with the standard clock under Wine (there is
# no MinGW build of Google Benchmark); pass VORNBASS_BENCH_WINDOWS=0 to skip.
if [ "${VORNBASS_BENCH_WINDOWS:-1}" != 0 ]; then
  cmake --preset windows-bench >/dev/null
  cmake --build build-win-bench -j "$(nproc)" --target vornbass_rtf vornbass_editor_paint
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh build-win-bench
  echo
  echo "Windows module code under Wine:"
  "${pin[@]}" "$WINE_LOADER" build-win-bench/bench/vornbass_rtf.exe 10 | tr -d '\r'
  echo
  echo "Windows editor under Wine (Win32, GDI+):"
  "${pin[@]}" "$WINE_LOADER" build-win-bench/bench/vornbass_editor_paint.exe | tr -d '\r'
  wine_env_stop
fi
