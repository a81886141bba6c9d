// Instructions per value of one of the engine's math functions, called one by one ("scalar") or
// through its array form ("each"), compiled for the baseline or inside an AVX2 function as the
// engine's AVX2 runs are. Under callgrind started with --instr-atstart=no only the calls are
// counted (scripts/bench-math.sh).
//   vornbass_math_instructions sin|cos|tan|exp2|tanh|pow scalar|each baseline|avx2 VALUES_PER_CALL
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "engine/codepath.h"
#include "engine/mathfunctions.h"

namespace {

constexpr int kValues = 4096;

enum class Function { Sin, Cos, Tan, Exp2, Tanh, Pow };

inline void scalarCalls(Function f, const double* x, const double* y, double* out, int n) {
  namespace m = bass::math;
  switch (f) {
    case Function::Sin: for (int i = 0; i < n; ++i) out[i] = m::sin(x[i]); break;
    case Function::Cos: for (int i = 0; i < n; ++i) out[i] = m::cos(x[i]); break;
    case Function::Tan: for (int i = 0; i < n; ++i) out[i] = m::tan(x[i]); break;
    case Function::Exp2: for (int i = 0; i < n; ++i) out[i] = m::exp2(x[i]); break;
    case Function::Tanh: for (int i = 0; i < n; ++i) out[i] = m::tanh(x[i]); break;
    case Function::Pow: for (int i = 0; i < n; ++i) out[i] = m::pow(x[i], y[i]); break;
  }
}

template <bass::CodePath kPath>
inline void arrayCall(Function f, const double* x, const double* y, double* out, int n) {
  namespace m = bass::math;
  switch (f) {
    case Function::Sin: m::sinEach<bass::kLaneForm<kPath>>(x, out, n); break;
    case Function::Cos: m::cosEach(x, out, n); break;
    case Function::Tan: m::tanEach(x, out, n); break;
    case Function::Exp2: m::exp2Each(x, out, n); break;
    case Function::Tanh: m::tanhEach<bass::kLaneForm<kPath>>(x, out, n); break;
    case Function::Pow: m::powEach(x, y, out, n); break;
  }
}

// One call as a stage makes it for its run: n values. The choice of function costs the same few
// instructions per call in every form.
[[gnu::noinline]] void scalarBaseline(Function f, const double* x, const double* y, double* out, int n) {
  scalarCalls(f, x, y, out, n);
}
[[gnu::noinline]] void eachBaseline(Function f, const double* x, const double* y, double* out, int n) {
  arrayCall<bass::CodePath::Baseline>(f, x, y, out, n);
}
#if VORNBASS_HAS_AVX2_PATH
[[gnu::noinline, gnu::target("arch=x86-64-v3"), gnu::flatten]] void scalarAvx2(Function f, const double* x,
                                                                                const double* y, double* out, int n) {
  scalarCalls(f, x, y, out, n);
}
[[gnu::noinline, gnu::target("arch=x86-64-v3"), gnu::flatten]] void eachAvx2(Function f, const double* x,
                                                                              const double* y, double* out, int n) {
  arrayCall<bass::CodePath::Avx2>(f, x, y, out, n);
}
#endif

double x[kValues + 4], y[kValues + 4], out[kValues + 4];

}  // namespace

int main(int argc, char** argv) {
  const char* names[] = {"sin", "cos", "tan", "exp2", "tanh", "pow"};
  int which = -1;
  for (int i = 0; i < 6 && argc == 5; ++i) {
    if (std::strcmp(argv[1], names[i]) == 0) which = i;
  }
  const int perCall = argc == 5 ? std::atoi(argv[4]) : 0;
  const bool each = argc == 5 && std::strcmp(argv[2], "each") == 0;
  const bool avx2 = argc == 5 && std::strcmp(argv[3], "avx2") == 0;
  if (which < 0 || perCall < 1 || perCall > kValues || (!each && std::strcmp(argv[2], "scalar") != 0) ||
      (!avx2 && std::strcmp(argv[3], "baseline") != 0)) {
    std::fprintf(stderr, "usage: %s sin|cos|tan|exp2|tanh|pow scalar|each baseline|avx2 VALUES_PER_CALL\n", argv[0]);
    return 2;
  }
  if (avx2 && !bass::cpuRunsAvx2Path()) {
    std::fprintf(stderr, "this CPU does not run the AVX2 path\n");
    return 3;
  }
  const Function f = static_cast<Function>(which);
  // Arguments over the ranges the engine feeds each function, from a fixed sequence.
  uint64_t state = 0x9e3779b97f4a7c15u;
  auto unit = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int i = 0; i < kValues; ++i) {
    const double u = unit();
    switch (f) {
      case Function::Sin:
      case Function::Cos: x[i] = -40.0 + 80.0 * u; break;  // phases of the LFO, sub and wobble
      case Function::Tan: x[i] = 1.5 * u; break;            // the cutoff's prewarp
      case Function::Exp2: x[i] = -10.0 + 20.0 * u; break;  // pitch and cutoff in octaves
      case Function::Tanh: x[i] = -3.0 + 6.0 * u; break;    // saturation
      case Function::Pow: x[i] = std::pow(10.0, -3.0 + 4.0 * u); break;  // gains
    }
    y[i] = -4.0 + 8.0 * unit();
  }

  using Call = void (*)(Function, const double*, const double*, double*, int);
  Call call = each ? eachBaseline : scalarBaseline;
#if VORNBASS_HAS_AVX2_PATH
  if (avx2) call = each ? eachAvx2 : scalarAvx2;
#endif
  CALLGRIND_START_INSTRUMENTATION;
  for (int start = 0; start + perCall <= kValues; start += perCall) call(f, x + start, y + start, out + start, perCall);
  CALLGRIND_STOP_INSTRUMENTATION;
  double sum = 0.0;
  for (int i = 0; i < kValues; ++i) sum += out[i];
  std::printf("values %d checksum %.17g\n", kValues / perCall * perCall, sum);
  return 0;
}
