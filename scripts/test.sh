#!/usr/bin/env bash
# Runs every test: the native suite, the same suite under AddressSanitizer and UBSan, the
# processor under ThreadSanitizer, Ardour's VST 3 scanner on the bundle, the Windows module's
# suite under Wine, and a short fuzzing run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
passed=0
failed=0
failures=()

bash scripts/install-deps.sh || { echo "dependency install failed"; exit 1; }

stage() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "=== $name: ok ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

native() {
  rm -f build/phrase-linux.f64 # rewritten by the module tests; the Windows stage compares with it
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNBASS_TOOLS=ON >/dev/null &&
    cmake --build build -j "$jobs" &&
    ctest --test-dir build --output-on-failure -j "$jobs"
}

sanitized() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNBASS_SANITIZE=ON -DVORNBASS_TOOLS=ON >/dev/null &&
    cmake --build build-asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

threads() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNBASS_TSAN=ON \
    -DVORNBASS_TOOLS=OFF >/dev/null &&
    cmake --build build-tsan -j "$jobs" --target processor_tests &&
    TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/processor_tests --gtest_filter='*Race*'
}

stage "native tests" native
stage "sanitizer tests (ASan+UBSan)" sanitized
stage "thread sanitizer (processor state vs process)" threads
[ -f scripts/test-ardour.sh ] && stage "Ardour VST 3 scanner" bash scripts/test-ardour.sh "$root/build"
[ -f scripts/test-windows.sh ] && stage "Windows module under Wine" \
  env VORNBASS_LINUX_PHRASE="$root/build/phrase-linux.f64" bash scripts/test-windows.sh "$root/build-win"
[ -f scripts/fuzz.sh ] && stage "fuzzing (short)" bash scripts/fuzz.sh "${VORNBASS_FUZZ_SECONDS:-10}"

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed stages: ${failures[*]}"
fi
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
