#include "engine/codepath.h"

#include <cstdlib>
#include <cstring>

namespace bass {

bool cpuRunsAvx2Path() {
#if VORNBASS_HAS_AVX2_PATH
  // The run-time library reports AVX features only when the operating system saves the AVX
  // registers (XGETBV), so these checks cover both.
  __builtin_cpu_init();
#if defined(__clang__)
  // clang knows neither the level's name nor some of its smaller features (F16C, LZCNT, MOVBE);
  // every CPU with these also has those.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
  return __builtin_cpu_supports("x86-64-v3");
#endif
#else
  return false;
#endif
}

bool baselineCodeForced() {
  const char* value = std::getenv("VORNBASS_BASELINE_CODE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

CodePath chooseCodePath() {
  return cpuRunsAvx2Path() && !baselineCodeForced() ? CodePath::Avx2 : CodePath::Baseline;
}

const char* codePathName(CodePath path) { return path == CodePath::Avx2 ? "avx2" : "baseline"; }

}  // namespace bass
