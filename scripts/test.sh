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

native() {
  rm -f build/phrase-linux.f64 # rewritten by the module tests; the Windows stage compares with it
  cmake --preset release >/dev/null &&
    cmake --build build -j "$jobs" &&
    on_x_screen ctest --test-dir build --output-on-failure -j "$jobs"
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

# LeakSanitizer: fontconfig and cairo keep their caches for the life of the process.
sanitized() {
  cmake --preset asan >/dev/null &&
    cmake --build build-asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS="suppressions=$root/scripts/lsan-x11.supp" \
      on_x_screen ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

# The tests labelled "tsan" (tests/CMakeLists.txt), and only what they need built.
threads() {
  cmake --preset tsan >/dev/null &&
    cmake --build build-tsan -j "$jobs" --target tsan_tests &&
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L tsan --no-tests=error --output-on-failure
}

stage "native tests" native
stage "Linux bundle libraries" linux_libraries
stage "sanitizer tests (ASan+UBSan)" sanitized
stage "thread sanitizer (processor state vs process)" threads
[ -f scripts/test-ardour.sh ] && stage "Ardour VST 3 scanner" bash scripts/test-ardour.sh "$root/build"
[ -f scripts/test-juce.sh ] && stage "JUCE VST 3 host" bash scripts/test-juce.sh "$root/build" "$root/build-juce"
[ -f scripts/test-packages.sh ] && stage "packages (reproducible, installed and uninstalled)" bash scripts/test-packages.sh
[ -f scripts/test-windows.sh ] && stage "Windows module under Wine" \
  env VORNBASS_LINUX_PHRASE="$root/build/phrase-linux.f64" bash scripts/test-windows.sh "$root/build-win"
[ -f scripts/fuzz.sh ] && stage "fuzzing (short)" bash scripts/fuzz.sh "${VORNBASS_FUZZ_SECONDS:-10}"

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed stages: ${failures[*]}"
fi
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
