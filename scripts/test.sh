#!/usr/bin/env bash
# Runs every test: the native suite, the same suite under AddressSanitizer and UBSan, the
# processor under ThreadSanitizer, Ardour's VST 3 scanner on the bundle, the bundle hosted by
# JUCE's VST 3 hosting, the release packages (built twice and compared, then installed as users
# do), the Windows module's suite under Wine, and a short fuzzing run. The native and sanitizer
# suites run on a virtual X screen (the Linux editor's window tests), and the Linux bundle's
# libraries are checked.
# Installs every package group of scripts/install-deps.sh first.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
passed=0
failed=0
failures=()
skipped=()

bash scripts/install-deps.sh all || { echo "dependency install failed"; exit 1; }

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

# A virtual X screen for the editor's window tests, large enough for the editor at content
# scale 2 (a capture reads only what lies on the screen).
on_x_screen() {
  xvfb-run -a -s "-screen 0 2560x2048x24" "$@"
}

# A stage whose script is missing from this checkout is reported as skipped, with the reason.
skip() {
  local name=$1 reason=$2
  skipped+=("$name ($reason)")
  echo
  echo "=== $name: SKIPPED: $reason"
}

# Runs the stage when its script is in this checkout, else reports it skipped.
script_stage() {
  local name=$1 script=$2
  shift 2
  if [ -f "$script" ]; then
    stage "$name" "$@"
  else
    skip "$name" "$script is not in this checkout"
  fi
}

native() {
  rm -f build/phrase-linux.f64 # rewritten by the module tests; the Windows stage compares with it
  cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$jobs" &&
    on_x_screen ctest --preset release -j "$jobs"
}

# The Linux bundle may rely only on what every desktop has: the C and C++ runtimes, zlib, and
# for the editor libxcb, cairo (with the X libraries and fontconfig it brings).
linux_libraries() {
  local so=build/VornBass_1_0.vst3/Contents/x86_64-linux/VornBass_1_0.so needed bad=0
  needed="$(readelf -d "$so" | awk '/\(NEEDED\)/ { gsub(/[][]/, "", $5); print $5 }' | sort | tr '\n' ' ')"
  for lib in $needed; do
    case "$lib" in
      libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | libz.so.* | libxcb.so.* | libX11.so.* | \
        libcairo.so.* | libfontconfig.so.*) ;;
      *)
        echo "bundle check: needs $lib, which a Linux desktop may lack" >&2
        bad=1
        ;;
    esac
  done
  echo "bundle needs: $needed"
  return $bad
}

# The asan test preset sets the sanitizers' options; its LeakSanitizer suppressions cover
# fontconfig and cairo, which keep their caches for the life of the process.
sanitized() {
  cmake --preset asan >/dev/null &&
    cmake --build --preset asan -j "$jobs" &&
    on_x_screen ctest --preset asan -j "$jobs"
}

# The tests labelled "tsan" (tests/CMakeLists.txt), and only what they need built.
threads() {
  cmake --preset tsan >/dev/null &&
    cmake --build --preset tsan -j "$jobs" &&
    ctest --preset tsan
}

stage "native tests" native
stage "Linux bundle libraries" linux_libraries
stage "sanitizer tests (ASan+UBSan)" sanitized
stage "thread sanitizer (processor state vs process)" threads
script_stage "Ardour VST 3 scanner" scripts/test-ardour.sh bash scripts/test-ardour.sh "$root/build"
script_stage "JUCE VST 3 host" scripts/test-juce.sh bash scripts/test-juce.sh "$root/build" "$root/build-juce"
script_stage "packages (reproducible, installed and uninstalled)" scripts/test-packages.sh bash scripts/test-packages.sh
script_stage "Windows module under Wine" scripts/test-windows.sh \
  env VORNBASS_LINUX_PHRASE="$root/build/phrase-linux.f64" bash scripts/test-windows.sh "$root/build-win"
script_stage "fuzzing (short)" scripts/fuzz.sh bash scripts/fuzz.sh "${VORNBASS_FUZZ_SECONDS:-10}"

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed stages: ${failures[*]}"
fi
if [ ${#skipped[@]} -gt 0 ]; then
  printf 'skipped stage: %s\n' "${skipped[@]}"
fi
echo "stages: $passed passed, $failed failed, ${#skipped[@]} skipped"
[ "$failed" -eq 0 ]
