// The engine's own transcendental functions against long double references: the largest error in
// units in the last place over dense samples of the ranges the engine uses, and the standard
// answers for the inputs that leave those ranges.
// Their lane and array forms against the scalar functions, bit for bit, on both code paths.
#include "engine/mathfunctions.h"
#include "engine/wobble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/codepath.h"

namespace {

// Distance of value from the exact result in units of the double spacing at the exact result.
double ulpError(double value, long double exact) {
  const double rounded = static_cast<double>(exact);
  if (rounded == 0.0) return value == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  const double a = std::fabs(rounded);
  const long double ulp = static_cast<long double>(std::nextafter(a, 2.0 * a)) - a;
  return static_cast<double>(std::fabs(static_cast<long double>(value) - exact) / ulp);
}

// n evenly spaced points from lo to hi, plus a few thousand logarithmically spaced small magnitudes
// of both signs where the range contains 0.
std::vector<double> samples(double lo, double hi, int n) {
  std::vector<double> xs;
  for (int i = 0; i <= n; ++i) xs.push_back(lo + (hi - lo) * i / n);
  if (lo < 0.0 && hi > 0.0) {
    for (double m = 1e-300; m < 1.0; m *= 1.37) {
      xs.push_back(m);
      xs.push_back(-m);
    }
  }
  return xs;
}

// MinGW's sinl and cosl use the x87 instructions, whose reduction by pi is off by several ulp of
// a double near the zeros; glibc's long double functions are exact enough to judge against.
#if defined(__GLIBC__)
constexpr bool kTrigonometricReference = true;
#else
constexpr bool kTrigonometricReference = false;
#endif

struct OneArgumentCase {
  const char* name;
  std::function<double(double)> fast;
  std::function<long double(long double)> exact;
  double lo;
  double hi;
  double maxUlp;
};

TEST(MathFunctions, StayWithinTheirErrorBoundsOverTheEngineRanges) {
  const OneArgumentCase cases[] = {
      {"tanh", [](double x) { return bass::math::tanh(x); }, [](long double x) { return tanhl(x); }, -30.0, 30.0, 2.5},
      {"sin", bass::math::sin, [](long double x) { return sinl(x); }, -40.0, 40.0, 1.0},
      {"cos", bass::math::cos, [](long double x) { return cosl(x); }, -40.0, 40.0, 1.0},
      {"tan", bass::math::tan, [](long double x) { return tanl(x); }, -1.5, 1.5, 2.5},
      {"exp2", bass::math::exp2, [](long double x) { return exp2l(x); }, -60.0, 60.0, 1.5},
  };
  for (const OneArgumentCase& c : cases) {
    if (!kTrigonometricReference && (c.name == std::string("sin") || c.name == std::string("cos"))) continue;
    double worst = 0.0;
    double worstAt = 0.0;
    for (double x : samples(c.lo, c.hi, 400000)) {
      const double error = ulpError(c.fast(x), c.exact(x));
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    }
    std::printf("%-5s max error %.3f ulp at %.17g\n", c.name, worst, worstAt);
    EXPECT_LE(worst, c.maxUlp) << c.name << " at " << worstAt;
  }
}

TEST(MathFunctions, SinAndCosKeepTheirAccuracyNearTheirZeros) {
  if (!kTrigonometricReference) GTEST_SKIP() << "this C library's long double sin and cos are no reference here";
  for (int n = 1; n < 40; ++n) {
    const double zero = n * 1.5707963267948966;
    for (double x = std::nextafter(zero, 0.0), i = 0; i < 64; ++i, x = std::nextafter(x, 100.0)) {
      EXPECT_LE(ulpError(bass::math::sin(x), sinl(x)), 1.0) << x;
      EXPECT_LE(ulpError(bass::math::cos(x), cosl(x)), 1.0) << x;
    }
  }
}

TEST(MathFunctions, PowIsWithinItsBoundForTheGainCurvesItServes) {
  // Bases and exponents of key tracking, the compressor's gain and the pump's recovery curve.
  double worst = 0.0;
  for (double x = 1e-6; x < 1e4; x *= 1.0013) {
    for (double y = -4.0; y <= 4.0; y += 0.0625 + 1e-9) {
      worst = std::max(worst, ulpError(bass::math::pow(x, y), powl(x, y)));
    }
  }
  std::printf("pow   max error %.3f ulp\n", worst);
  EXPECT_LE(worst, 4.0);
}

TEST(MathFunctions, InputsOutsideTheFastRangesGetTheStandardAnswers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(bass::math::tanh(inf), 1.0);
  EXPECT_EQ(bass::math::tanh(-1e300), -1.0);
  EXPECT_TRUE(std::isnan(bass::math::tanh(nan)));
  EXPECT_TRUE(std::signbit(bass::math::tanh(-0.0)));
  for (double x : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(bass::math::sin(x)));
    EXPECT_TRUE(std::isnan(bass::math::cos(x)));
    EXPECT_TRUE(std::isnan(bass::math::tan(x)));
  }
  EXPECT_EQ(bass::math::sin(1e22), std::sin(1e22));
  EXPECT_EQ(bass::math::cos(1e22), std::cos(1e22));
  EXPECT_TRUE(std::signbit(bass::math::sin(-0.0)));
  EXPECT_EQ(bass::math::exp2(2000.0), inf);
  EXPECT_EQ(bass::math::exp2(-2000.0), 0.0);
  EXPECT_EQ(bass::math::exp2(0.0), 1.0);
  EXPECT_EQ(bass::math::exp2(-3.0), 0.125);
  EXPECT_EQ(bass::math::pow(0.0, 1.6), 0.0);
  EXPECT_EQ(bass::math::pow(1.0, 3.7), 1.0);
  EXPECT_EQ(bass::math::pow(7.0, 0.0), 1.0);
  EXPECT_EQ(bass::math::pow(2.0, 10.0), 1024.0);
  EXPECT_TRUE(std::isnan(bass::math::pow(-2.0, 0.5)));
  EXPECT_TRUE(std::isnan(bass::math::pow(nan, 2.0)));
  EXPECT_EQ(bass::math::pow(1e300, 4.0), inf);
}

TEST(MathFunctions, TanhInLanesGivesTheScalarBitsInEachLane) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Dense values across every branch, the branch points and their neighbours, and the specials.
  std::vector<double> xs = samples(-30.0, 30.0, 200000);
  for (double edge : {0x1p-27, 0.17328679513998632, 0.5, 1.0, 22.0}) {
    double x = edge;
    for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 16; ++i, x = std::nextafter(x, inf)) {
      xs.push_back(x);
      xs.push_back(-x);
    }
  }
  for (double special : {0.0, -0.0, inf, -inf, nan, 1e300, 4.9e-324}) xs.push_back(special);
  for (size_t i = 0; i < xs.size(); ++i) {
    const double other = xs[xs.size() - 1 - i];  // the lanes get different branches
    const bass::Lanes result = bass::math::tanh(bass::Lanes{xs[i], other});
    const double expected[2] = {bass::math::tanh(xs[i]), bass::math::tanh(other)};
    for (int lane = 0; lane < 2; ++lane) {
      const double got = result[lane];
      ASSERT_EQ(std::memcmp(&got, &expected[lane], sizeof got), 0)
          << "lane " << lane << " at " << (lane == 0 ? xs[i] : other) << ": " << got << " against " << expected[lane];
    }
  }
}

// The array forms against the scalar functions, bit for bit: the branch points of each scalar
// function and their neighbours, the specials and random values, shuffled so that every group of
// four mixes lanes from different branches and ranges, at every length from 1 to 9 and longer.
enum class ArrayForm { Sin, Cos, Tan, Exp2, Tanh, Pow };

// kOneKernel: the cosine's form for callers out of the long runs (the baseline form's sine takes
// it always).
template <bass::LaneForm kForm = bass::LaneForm::Shared, bool kOneKernel = false>
inline void callArrayForm(ArrayForm form, const double* x, const double* y, double* out, int n) {
  switch (form) {
    case ArrayForm::Sin: bass::math::sinEach<kForm>(x, out, n); break;
    case ArrayForm::Cos: bass::math::cosEach<kOneKernel>(x, out, n); break;
    case ArrayForm::Tan: bass::math::tanEach(x, out, n); break;
    case ArrayForm::Exp2: bass::math::exp2Each(x, out, n); break;
    case ArrayForm::Tanh: bass::math::tanhEach<kForm>(x, out, n); break;
    case ArrayForm::Pow: bass::math::powEach(x, y, out, n); break;
  }
}

void callArrayFormBaseline(ArrayForm form, const double* x, const double* y, double* out, int n) {
  callArrayForm(form, x, y, out, n);
}

// The forms for the baseline path's own callers, which take four values as two pairs.
void callArrayFormBaselineOnly(ArrayForm form, const double* x, const double* y, double* out, int n) {
  callArrayForm<bass::LaneForm::Baseline, true>(form, x, y, out, n);
}

#if VORNBASS_HAS_AVX2_PATH
// Compiled as the engine's AVX2 runs are: everything inlined, four lanes in one register.
[[gnu::target("arch=x86-64-v3"), gnu::flatten]] void callArrayFormAvx2(ArrayForm form, const double* x,
                                                                          const double* y, double* out, int n) {
  callArrayForm(form, x, y, out, n);
}

[[gnu::target("arch=x86-64-v3"), gnu::flatten]] void callArrayFormAvx2OneKernel(ArrayForm form, const double* x,
                                                                                const double* y, double* out,
                                                                                int n) {
  callArrayForm<bass::LaneForm::Shared, true>(form, x, y, out, n);
}
#endif

double scalarForm(ArrayForm form, double x, double y) {
  switch (form) {
    case ArrayForm::Sin: return bass::math::sin(x);
    case ArrayForm::Cos: return bass::math::cos(x);
    case ArrayForm::Tan: return bass::math::tan(x);
    case ArrayForm::Exp2: return bass::math::exp2(x);
    case ArrayForm::Tanh: return bass::math::tanh(x);
    case ArrayForm::Pow: return bass::math::pow(x, y);
  }
  return 0.0;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// value and its 4 neighbours on either side, of both signs.
void addNeighbours(std::vector<double>& xs, double value) {
  double x = value;
  for (int i = 0; i < 4; ++i) x = std::nextafter(x, -kInf);
  for (int i = 0; i < 9; ++i, x = std::nextafter(x, kInf)) {
    xs.push_back(x);
    xs.push_back(-x);
  }
}

const double kSpecials[] = {0.0,     -0.0,    kInf,     -kInf,    kNan,    -kNan,   4.9e-324, -4.9e-324, 0x1p-1022,
                            -0x1p-1022, 1e300, -1e300, 1.7976931348623157e308, -1.7976931348623157e308};

// The arguments of one array form: its edges, the specials, and random values over the range the
// engine uses, a wider one, and magnitudes spread logarithmically.
std::vector<double> arguments(ArrayForm form) {
  std::vector<double> xs(std::begin(kSpecials), std::end(kSpecials));
  std::vector<double> edges;
  double engineRange = 0.0;
  double wideRange = 0.0;
  switch (form) {
    case ArrayForm::Sin:
    case ArrayForm::Cos:
    case ArrayForm::Tan:
      // The tiny-argument cut-offs, the end of the fast range and the quadrant boundaries.
      edges = {0x1p-26, 0x1p-27, 8.0e5, 0x1p19 * 1.5707963267948966};
      for (int k = 1; k < 40; ++k) edges.push_back(k * 0.78539816339744831);
      for (int k = 1; k < 8; ++k) edges.push_back((std::ldexp(1.0, 2 * k) + 0.5) * 1.5707963267948966);
      engineRange = 40.0;
      wideRange = 1e6;
      break;
    case ArrayForm::Exp2:
      // The end of the fast range, rounding ties of the integer part, and results near the
      // subnormals and the overflow.
      edges = {1000.0, 999.5, 0.5, 1.5, 2.5, 1022.0, 1023.0, 1024.0, 1074.0, 1075.0};
      engineRange = 60.0;
      wideRange = 1100.0;
      break;
    case ArrayForm::Tanh:
      // tanh's cut-offs, and where expm1 leaves its series for the reduced form.
      edges = {0x1p-27, 0.17328679513998632, 0.34657359027997264, 0.5, 1.0, 22.0};
      engineRange = 30.0;
      wideRange = 1000.0;
      break;
    case ArrayForm::Pow:
      // Bases: the normal range's ends, 1, the mantissa's split at sqrt(2).
      edges = {0x1p-1022, 1.7976931348623157e308, 1.0, 1.4142135623730951, 2.8284271247461903, 0.70710678118654757};
      engineRange = 1e4;
      wideRange = 1e300;
      break;
  }
  for (double edge : edges) addNeighbours(xs, edge);
  std::mt19937_64 random(2025);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 2000; ++i) xs.push_back(engineRange * unit(random));
  for (int i = 0; i < 500; ++i) xs.push_back(wideRange * unit(random));
  for (int i = 0; i < 500; ++i) xs.push_back(std::copysign(std::pow(10.0, 320.0 * unit(random) - 10.0), unit(random)));
  if (form == ArrayForm::Pow) {
    // Mostly positive bases of the gain curves.
    for (int i = 0; i < 2000; ++i) xs.push_back(std::pow(10.0, 5.0 * unit(random) - 1.0));
  }
  std::shuffle(xs.begin(), xs.end(), random);
  return xs;
}

// The exponents for pow, one per base: its fast range's end, the exponents of the gain curves,
// those that take the result's exponent near 1000, and specials.
std::vector<double> exponents(const std::vector<double>& bases) {
  std::vector<double> ys;
  for (double edge : {64.0, 0.0, 1.0, 0.5}) addNeighbours(ys, edge);
  for (double special : kSpecials) ys.push_back(special);
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  while (ys.size() < bases.size()) {
    const size_t i = ys.size();
    const double base = bases[i];
    switch (i % 4) {
      case 0: ys.push_back(4.0 * unit(random)); break;
      case 1: ys.push_back(70.0 * unit(random)); break;
      case 2: {
        // A result 2^(+-1000) away, and a neighbour of it.
        const double y = std::copysign(1000.0, unit(random)) / std::log2(std::fabs(base));
        ys.push_back(unit(random) < 0.0 ? y : std::nextafter(y, kInf));
        break;
      }
      default: ys.push_back(unit(random)); break;
    }
  }
  ys.resize(bases.size());
  std::shuffle(ys.begin(), ys.end(), random);
  return ys;
}

const ArrayForm kArrayForms[] = {ArrayForm::Sin,  ArrayForm::Cos,  ArrayForm::Tan,
                                 ArrayForm::Exp2, ArrayForm::Tanh, ArrayForm::Pow};

using ArrayCall = void (*)(ArrayForm, const double*, const double*, double*, int);

// sorted: the arguments in ascending order, as a slowly turning phase gives them, so that most
// groups of four lie in one quadrant (where the one-kernel forms evaluate a single kernel).
void expectScalarBits(ArrayForm form, ArrayCall call, const char* path, bool sorted = false) {
  std::vector<double> xs = arguments(form);
  if (sorted) {
    // NaNs last, so that the order is a strict weak one.
    std::sort(xs.begin(), xs.end(), [](double a, double b) {
      return std::isnan(a) || std::isnan(b) ? std::isnan(b) && !std::isnan(a) : a < b;
    });
  }
  const std::vector<double> ys = form == ArrayForm::Pow ? exponents(xs) : xs;
  const size_t count = xs.size();
  std::vector<double> expected(count);
  for (size_t i = 0; i < count; ++i) expected[i] = scalarForm(form, xs[i], ys[i]);
  int mismatches = 0;
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 37, static_cast<int>(count)}) {
    for (bool inPlace : {false, true}) {
      std::vector<double> out(count, 12345.0);
      if (inPlace) out = xs;
      for (size_t start = 0; start < count; start += n) {
        const int length = static_cast<int>(std::min<size_t>(n, count - start));
        call(form, inPlace ? out.data() + start : xs.data() + start, ys.data() + start, out.data() + start, length);
      }
      for (size_t i = 0; i < count && mismatches < 10; ++i) {
        if (std::memcmp(&out[i], &expected[i], sizeof(double)) != 0) {
          ++mismatches;
          ADD_FAILURE() << path << " form " << static_cast<int>(form) << " n " << n << (inPlace ? " in place" : "")
                        << " at x " << xs[i] << " y " << ys[i] << ": " << out[i] << " against " << expected[i];
        }
      }
    }
  }
}

TEST(MathFunctions, ArrayFormsGiveTheScalarBitsForEveryInput) {
  for (ArrayForm form : kArrayForms) {
    expectScalarBits(form, callArrayFormBaseline, "baseline");
    expectScalarBits(form, callArrayFormBaselineOnly, "baseline form");
    expectScalarBits(form, callArrayFormBaselineOnly, "baseline form, sorted", true);
#if VORNBASS_HAS_AVX2_PATH
    if (bass::cpuRunsAvx2Path()) {
      expectScalarBits(form, callArrayFormAvx2, "avx2");
      expectScalarBits(form, callArrayFormAvx2OneKernel, "avx2 one kernel");
      expectScalarBits(form, callArrayFormAvx2OneKernel, "avx2 one kernel, sorted", true);
    }
#endif
  }
}

TEST(MathFunctions, ArrayFormsLeaveWhatFollowsTheirOutputAlone) {
  // Three values left over are computed in a padded group; nothing past n is written.
  const double xs[4] = {0.25, 0.5, 0.75, 1.0};
  for (int n = 1; n <= 3; ++n) {
    for (ArrayForm form : kArrayForms) {
      double out[4] = {7.0, 7.0, 7.0, 7.0};
      callArrayFormBaseline(form, xs, xs, out, n);
      for (int i = n; i < 4; ++i) EXPECT_EQ(out[i], 7.0) << static_cast<int>(form) << " n " << n;
    }
  }
}

void callSinCosGroupBaseline(const double* x, int sines, double* out, int n) {
  bass::math::sinCosGroup(x, sines, out, n);
}

#if VORNBASS_HAS_AVX2_PATH
[[gnu::target("arch=x86-64-v3"), gnu::flatten]] void callSinCosGroupAvx2(const double* x, int sines, double* out,
                                                                            int n) {
  bass::math::sinCosGroup(x, sines, out, n);
}
#endif

TEST(MathFunctions, SinCosGroupGivesTheScalarBitsInEveryLane) {
  // The sine's arguments (its tiny cut-offs, the fast range's end, the quadrant boundaries, the
  // specials), in groups of every size with every split between sines and cosines.
  const std::vector<double> xs = arguments(ArrayForm::Sin);
  using GroupCall = void (*)(const double*, int, double*, int);
  std::vector<std::pair<GroupCall, const char*>> calls = {{callSinCosGroupBaseline, "baseline"}};
#if VORNBASS_HAS_AVX2_PATH
  if (bass::cpuRunsAvx2Path()) calls.push_back({callSinCosGroupAvx2, "avx2"});
#endif
  int mismatches = 0;
  for (const auto& [call, path] : calls) {
    for (int n = 1; n <= 4; ++n) {
      for (int sines = 0; sines <= n; ++sines) {
        for (size_t start = 0; start + n <= xs.size() && mismatches < 10; start += n) {
          double out[4] = {7.0, 7.0, 7.0, 7.0};
          call(xs.data() + start, sines, out, n);
          for (int i = 0; i < 4; ++i) {
            const double x = xs[start + i % n];
            const double expected = i >= n ? 7.0 : i < sines ? bass::math::sin(x) : bass::math::cos(x);
            if (std::memcmp(&out[i], &expected, sizeof(double)) != 0) {
              ++mismatches;
              ADD_FAILURE() << path << " n " << n << " sines " << sines << " lane " << i << " at x " << x << ": "
                            << out[i] << " against " << expected;
            }
          }
        }
      }
    }
  }
}

void callPowGroupBaseline(const double* x, const double* y, double* out, int n) {
  bass::math::powGroup(x, y, out, n);
}

#if VORNBASS_HAS_AVX2_PATH
[[gnu::target("arch=x86-64-v3"), gnu::flatten]] void callPowGroupAvx2(const double* x, const double* y, double* out,
                                                                        int n) {
  bass::math::powGroup(x, y, out, n);
}
#endif

TEST(MathFunctions, PowGroupGivesTheScalarBitsInEveryLane) {
  // pow's bases and exponents (the fast range's ends, the mantissa's split, results near 2^1000,
  // the specials), in groups of every size.
  const std::vector<double> xs = arguments(ArrayForm::Pow);
  const std::vector<double> ys = exponents(xs);
  using GroupCall = void (*)(const double*, const double*, double*, int);
  std::vector<std::pair<GroupCall, const char*>> calls = {{callPowGroupBaseline, "baseline"}};
#if VORNBASS_HAS_AVX2_PATH
  if (bass::cpuRunsAvx2Path()) calls.push_back({callPowGroupAvx2, "avx2"});
#endif
  int mismatches = 0;
  for (const auto& [call, path] : calls) {
    for (int n = 1; n <= 4; ++n) {
      for (size_t start = 0; start + n <= xs.size() && mismatches < 10; start += n) {
        double out[4] = {7.0, 7.0, 7.0, 7.0};
        call(xs.data() + start, ys.data() + start, out, n);
        for (int i = 0; i < 4; ++i) {
          const double expected = i >= n ? 7.0 : bass::math::pow(xs[start + i], ys[start + i]);
          if (std::memcmp(&out[i], &expected, sizeof(double)) != 0) {
            ++mismatches;
            ADD_FAILURE() << path << " n " << n << " lane " << i << " at x " << xs[start + i] << " y "
                          << ys[start + i] << ": " << out[i] << " against " << expected;
          }
        }
      }
    }
  }
}

void callWobbleAnglesBaseline(const double* positions, double length, double* angles, int n) {
  bass::wobbleAngles(positions, length, angles, n);
}
#if VORNBASS_HAS_AVX2_PATH
[[gnu::target("arch=x86-64-v3"), gnu::flatten]] void callWobbleAnglesAvx2(const double* positions, double length,
                                                                          double* angles, int n) {
  bass::wobbleAngles(positions, length, angles, n);
}
#endif

TEST(MathFunctions, WobbleAnglesInLanesGiveThePhaseOfEachPositionAlone) {
  // The lanes' floor and wrap against wobblePhaseIn one position at a time, in runs of every
  // length: negative positions, values just below 0 and around whole cycles, exact multiples,
  // quotients near and past 2^52, huge and non-finite positions, and random ones over many octaves.
  std::vector<double> positions = {0.0,     -0.0,    1e-300,  -1e-300,  -4.9e-324, 0.5,      -0.5,
                                   1.0,     -1.0,    2.0,     -2.0,     3.0,       -3.0,     0.75,
                                   -0.75,   1.5,     -1.5,    0x1p51,   -0x1p51,   0x1p52,   -0x1p52,
                                   0x1p53,  0x1p60,  -0x1p60, 1e300,    -1e300,    HUGE_VAL, -HUGE_VAL,
                                   std::nan(""), std::numeric_limits<double>::max(), 0x1p52 - 0.5};
  for (double whole : {1.0, 4.0, 12.0, 1e6, 0x1p40}) {
    for (double sign : {1.0, -1.0}) {
      positions.push_back(sign * std::nextafter(whole, 0.0));
      positions.push_back(sign * std::nextafter(whole, 2 * whole));
    }
  }
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 4000; ++i) positions.push_back(unit(random) * std::exp2(60.0 * std::fabs(unit(random)) - 10.0));
  std::vector<std::pair<void (*)(const double*, double, double*, int), const char*>> calls = {
      {callWobbleAnglesBaseline, "baseline"}};
#if VORNBASS_HAS_AVX2_PATH
  if (bass::cpuRunsAvx2Path()) calls.push_back({callWobbleAnglesAvx2, "avx2"});
#endif
  int mismatches = 0;
  for (const auto& [call, path] : calls) {
    for (double length : {4.0, 1.0, 2.0 / 3.0, 0.1875, 1.0 / 24.0}) {
      size_t start = 0;
      for (int n = 1; start < positions.size() && mismatches < 10; n = n % 32 + 1) {
        n = static_cast<int>(std::min<size_t>(n, positions.size() - start));
        double angles[32];
        call(positions.data() + start, length, angles, n);
        for (int i = 0; i < n; ++i) {
          const double expected = bass::kTwoPi * bass::wobblePhaseIn(positions[start + i], length);
          if (std::memcmp(&angles[i], &expected, sizeof(double)) != 0) {
            ++mismatches;
            ADD_FAILURE() << path << " position " << std::hexfloat << positions[start + i] << " length " << length
                          << ": " << angles[i] << " against " << expected;
          }
        }
        start += n;
      }
    }
  }
}

}  // namespace
