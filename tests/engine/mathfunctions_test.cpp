// The engine's own transcendental functions against long double references: the largest error in
// units in the last place over dense samples of the ranges the engine uses, and the standard
// answers for the inputs that leave those ranges.
#include "engine/mathfunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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

}  // namespace
