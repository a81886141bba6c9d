#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14, AddressSanitizer and UBSan in build-fuzz/ and runs
# each for the given number of seconds (default 60), starting from its seeds in fuzz/corpus/
# (build-fuzz/fuzz_targets.txt names the targets, their seed folders and the targets that replay
# their findings; process_fuzz is only built, for replaying: build-fuzz/fuzz/process_fuzz <input>).
# New inputs go to build-fuzz/corpus/<target>/, crashes to build-fuzz/artifacts/<target>/; a
# crash of a target with another replay target is replayed there, and the summary says whether
# it shows again.
# Exits non-zero when a build fails or any target finds a crash, leak or timeout.
# VORNBASS_FUZZ_BUILD names another build folder (relative to the repository or absolute), so
# that two runs do not share one.
# Usage: scripts/fuzz.sh [seconds-per-target]
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORNBASS_FUZZ_BUILD:-build-fuzz}"
[[ "$build" = /* ]] || build="$root/$build"

bash "$root/scripts/install-deps.sh" build fuzz

cmake -S "$root" --preset fuzz -B "$build" >/dev/null
ninja -C "$build" fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
summary=()
while read -r target seed_folder replay; do
  [ -n "$target" ] || continue
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  seeds=()
  [ -d "$root/fuzz/corpus/${seed_folder:-$target}" ] && seeds=("$root/fuzz/corpus/${seed_folder:-$target}")
  echo "== $target: ${seconds} s"
  rc=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" </dev/null >"$log" 2>&1 || rc=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  corpus="$(find "$work" -type f | wc -l)"
  if [ "$rc" -ne 0 ]; then
    status=1
    tail -n 40 "$log"
    summary+=("$target: FAILED (exit $rc), log $log, inputs in $artifacts")
    replay="${replay:-$target}"
    if [ "$replay" != "$target" ]; then
      while read -r finding; do
        [ -f "$finding" ] || continue
        if "$build/fuzz/$replay" "$finding" </dev/null >"$finding.$replay.log" 2>&1; then
          summary+=("  $finding: does not crash $replay alone (the inputs run before it matter)")
        else
          summary+=("  $finding: crashes $replay too, log $finding.$replay.log")
        fi
      done < <(sed -n 's/^.*Test unit written to //p' "$log")
    fi
  else
    summary+=("$target: ${runs:-?} executions in ${seconds} s (${rate:-?} per second), corpus $corpus files")
  fi
done <"$build/fuzz_targets.txt"

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
