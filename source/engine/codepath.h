// Which compiled form of the engine's runs this CPU executes: the baseline x86-64 code that runs
// everywhere, or the same code compiled for the x86-64-v3 level (AVX2, FMA, BMI2 …). Both give the
// same bits: no multiply-add is fused in either, so only the speed differs.
#pragma once

namespace bass {

enum class CodePath { Baseline, Avx2 };

#if defined(__x86_64__) || defined(__i386__)
#define VORNBASS_HAS_AVX2_PATH 1
#else
#define VORNBASS_HAS_AVX2_PATH 0
#endif

// Whether this CPU, and its operating system's saving of the AVX registers, run the AVX2 path.
bool cpuRunsAvx2Path();

// Whether the environment variable VORNBASS_BASELINE_CODE is "1", which keeps every engine on the
// baseline path (for measurements and tests of that path on an AVX2 machine).
bool baselineCodeForced();

// The path an engine takes: AVX2 where the CPU runs it and the baseline is not forced.
CodePath chooseCodePath();

// "avx2" or "baseline".
const char* codePathName(CodePath path);

}  // namespace bass
