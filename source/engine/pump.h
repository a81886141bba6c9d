// Pump ducker: a gain target from the quarter-note grid or from the sidechain detector.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/codepath.h"
#include "engine/dsp.h"
#include "engine/mathfunctions.h"

namespace bass {

enum PumpMode { kPumpOff = 0, kPumpSync = 1, kPumpExternal = 2 };

struct PumpSettings {
  int mode;
  double depthPercent;
  double recoveryPercent;
  double curve;
  double thresholdDb;
  double attackMs;
  double releaseMs;
};

// Detector coefficients kept from the previous sample; valid for one sample rate.
struct PumpCache {
  Memo2 recovery;  // the recovery curve, which rests at 1 for the rest of each beat
  Memo attack;
  Memo release;
  Memo threshold;
};

// Where the recovery curve of "4/4 SYNC" stands at a song position: the part of the quarter note
// gone, relative to the recovery's length, up to 1 (the rest of the beat). The curve is its power
// of "Pump curve".
inline double pumpRecoveryBase(const PumpSettings& p, double songPosition) {
  const double f = songPosition - std::floor(songPosition);
  return std::min(f / (p.recoveryPercent / 100.0), 1.0);
}

// The gain target of "4/4 SYNC" for a value x of the recovery curve.
inline double pumpSyncTarget(const PumpSettings& p, double x) { return 1.0 - (p.depthPercent / 100.0) * (1.0 - x); }

// Gain target of this sample; updates the sidechain envelope in "EXTERNAL SC" mode only.
inline double pumpTarget(const PumpSettings& p, double songPosition, double sidechainLevel,
                         double& sidechainEnvelope, double sampleRate, PumpCache& cache) {
  if (p.mode == kPumpSync) {
    const double x = cache.recovery(pumpRecoveryBase(p, songPosition), p.curve,
                                    [](double base, double curve) { return math::pow(base, curve); });
    return pumpSyncTarget(p, x);
  }
  if (p.mode == kPumpExternal) {
    const auto coefficient = [sampleRate](double t) { return std::exp(-1.0 / (t * 0.001 * sampleRate)); };
    const double c = sidechainLevel > sidechainEnvelope ? cache.attack(p.attackMs, coefficient)
                                                        : cache.release(p.releaseMs, coefficient);
    sidechainEnvelope = (1.0 - c) * sidechainLevel + c * sidechainEnvelope;
    double r = sidechainEnvelope / cache.threshold(p.thresholdDb, [](double db) { return std::pow(10.0, db / 20.0); });
    r = std::max(0.0, std::min(1.0, r));
    return 1.0 - (p.depthPercent / 100.0) * r;
  }
  return 1.0;
}

struct Pump;
// The "4/4 SYNC" gain over a run whose output nobody reads, kept out of the runs and compiled once
// for each code path (defined below).
using PumpSyncRun = void (*)(Pump& pump, const PumpSettings& p, const double* songPositions, int n);

// The pump: its detector's envelope, the smoothed gain, the coefficients of its parameters and
// those of its rate.
struct Pump {
  double sidechainEnvelope = 0.0;
  double gain = 1.0;
  PumpCache cache;
  double smoothing = 0.0;  // one pole of 1 ms for the gain
  double sampleRate = 48000.0;
  PumpSyncRun syncRun = &Pump::syncRunBaseline;  // for the engine's code path

  void prepare(double rate) {
    sampleRate = rate;
    cache = PumpCache{};
    smoothing = onePoleCoefficient(0.001, rate);
    reset();
  }

  void reset() {
    sidechainEnvelope = 0.0;
    gain = 1.0;
  }

  // The pump's gain for each frame of a run, smoothed toward the targets; the sidechain levels
  // are read in "EXTERNAL SC" mode only. The cache is used
  // where it is kept, as it seldom changes. In "4/4 SYNC" the recovery curve's powers of the whole
  // run are evaluated at once: those of the frames whose base differs from the frame before (as
  // the cache would), the others repeat the value before.
  // The control tick at frame tick (0: none) flushes the sidechain envelope there.
  void gains(const PumpSettings& settings, const double* songPositions, const double* sidechainLevels, double* out,
             int n, int tick = 0) {
    // Outside "EXTERNAL SC" the envelope stands still through the run.
    if (tick > 0 && tick < n && settings.mode != kPumpExternal) flushQuiet();
    const PumpSettings p = settings;  // a local, which the stores into out cannot alias
    const double k = smoothing;
    double g = gain;
    if (p.mode == kPumpSync) {
      double curve[kMaxRun];
      syncCurve(p, songPositions, curve, n);
      for (int i = 0; i < n; ++i) {
        g += k * (pumpSyncTarget(p, curve[i]) - g);
        out[i] = g;
      }
      gain = g;
      return;
    }
    if (p.mode != kPumpExternal) {
      // Off: the target is 1 and no sidechain level is read.
      for (int i = 0; i < n; ++i) {
        g += k * (1.0 - g);
        out[i] = g;
      }
      gain = g;
      return;
    }
    const double rate = sampleRate;
    double envelope = sidechainEnvelope;
    runAcrossTick(
        n, tick,
        [&](int i) {
          const double target = pumpTarget(p, songPositions[i], sidechainLevels[i], envelope, rate, cache);
          g += k * (target - g);
          out[i] = g;
        },
        [&envelope] {
          if (std::fabs(envelope) < kSilentLevel) envelope = 0.0;
        });
    sidechainEnvelope = envelope;
    gain = g;
  }

  // The sidechain envelope becomes exact zero once below kSilentLevel: the gain target is then
  // exactly 1 either way (the threshold is at least -60 dB).
  void flushQuiet() {
    if (std::fabs(sidechainEnvelope) < kSilentLevel) sidechainEnvelope = 0.0;
  }

  // What gains changes over a run whose output nobody reads. A gain that a step toward a
  // constant target no longer moves stays as it is: without a grid or a sidechain the target is
  // 1, and on the grid it is the same for every frame of a run past the recovery of its beat.
  void advance(const PumpSettings& p, const double* songPositions, const double* sidechainLevels, int n) {
    if (p.mode != kPumpSync && p.mode != kPumpExternal && gain + smoothing * (1.0 - gain) == gain) return;
    if (p.mode == kPumpSync && pastRecovery(p, songPositions, n)) {
      double envelope = sidechainEnvelope;
      const double target = pumpTarget(p, songPositions[0], 0.0, envelope, sampleRate, cache);
      if (gain + smoothing * (target - gain) == gain) return;
    }
    if (p.mode == kPumpSync) {
      syncRun(*this, p, songPositions, n);
      return;
    }
    double unused[kMaxRun];
    gains(p, songPositions, sidechainLevels, unused, n);
  }

  // What gains changes in "4/4 SYNC", with the bits of gains: the recovery curve's bases four at
  // a time (a floor in lanes), the powers of the frames whose base differs from the one before in
  // one array call, and the smoothing. The cache's step is written apart from syncCurve's on
  // purpose: either form shared by both measured dearer, this one inside the playing runs and
  // syncCurve's here.
  void advanceSync(const PumpSettings& p, const double* songPositions, int n) {
    if (n < 1 || n > kMaxRun) __builtin_unreachable();  // a run's length
    double bases[kMaxRun];
    const double share = p.recoveryPercent / 100.0;
    int i = 0;
    if (share > 0.0) {
      // f / share is then no NaN, and min(x, 1) is x where x - 1 is negative.
      for (; i + 4 <= n; i += 4) {
        Quad position;
        std::memcpy(&position, songPositions + i, sizeof position);
        const Quad x = (position - math::floorInLanes(position)) / share;
        const QuadMask below1 = QuadMask{} - shiftRightLogical(laneBits(x - 1.0), 63);
        const Quad base = lanesFromBits((laneBits(x) & below1) | (~below1 & laneBits(broadcastQuad(1.0))));
        std::memcpy(bases + i, &base, sizeof base);
        if (!allSigned(belowInSign(magnitude(position), 0x1p52))) {
          for (int lane = 0; lane < 4; ++lane) bases[i + lane] = pumpRecoveryBase(p, songPositions[i + lane]);
        }
      }
    }
    for (; i < n; ++i) bases[i] = pumpRecoveryBase(p, songPositions[i]);

    Memo2& memo = cache.recovery;
    double curve[kMaxRun];
    double exponents[kMaxRun];
    for (int j = 0; j < n; ++j) exponents[j] = p.curve;
    // A frame needs a power where its base differs from the one before (the memo's before the
    // first, with the memo's exponent).
    int fresh = !(bases[0] == memo.first && p.curve == memo.second) ? 1 : 0;
    for (int j = 1; j < n; ++j) fresh += !(bases[j] == bases[j - 1]) ? 1 : 0;
    if (fresh == n) {
      math::powEach(bases, exponents, curve, n);
    } else {
      double changed[kMaxRun];
      int index[kMaxRun];
      int m = 0;
      double previous = memo.first;
      bool same = p.curve == memo.second;
      for (int j = 0; j < n; ++j) {
        if (!(same && bases[j] == previous)) {
          changed[m] = bases[j];
          index[m++] = j;
        }
        previous = bases[j];
        same = true;
      }
      double powers[kMaxRun];
      if (m > 0) math::powEach(changed, exponents, powers, m);
      double last = memo.output;
      for (int j = 0, k = 0; j < n; ++j) {
        if (k < m && index[k] == j) last = powers[k++];
        curve[j] = last;
      }
    }
    memo.first = bases[n - 1];
    memo.second = p.curve;
    memo.output = curve[n - 1];

    const double depth = p.depthPercent / 100.0;
    for (int j = 0; j < n; ++j) curve[j] = 1.0 - depth * (1.0 - curve[j]);
    const double k = smoothing;
    double g = gain;
#pragma GCC unroll 4
    for (int j = 0; j < n; ++j) g += k * (curve[j] - g);
    gain = g;
  }

  [[gnu::noinline]] static void syncRunBaseline(Pump& pump, const PumpSettings& p, const double* songPositions,
                                                int n) {
    pump.advanceSync(p, songPositions, n);
  }
#if VORNBASS_HAS_AVX2_PATH
  [[gnu::noinline, gnu::target("arch=x86-64-v3"), gnu::flatten]] static void syncRunAvx2(
      Pump& pump, const PumpSettings& p, const double* songPositions, int n) {
    pump.advanceSync(p, songPositions, n);
  }
#endif

 private:
  // The recovery curve of each frame of a run, through the cache of its last value.
  void syncCurve(const PumpSettings& p, const double* songPositions, double* out, int n) {
    Memo2& memo = cache.recovery;
    double bases[kMaxRun];
    double exponents[kMaxRun];
    int fresh[kMaxRun];  // the frames whose base needs a power of its own
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const double base = pumpRecoveryBase(p, songPositions[i]);
      if (!(base == memo.first && p.curve == memo.second)) {
        memo.first = base;
        memo.second = p.curve;
        bases[m] = base;
        exponents[m] = p.curve;
        fresh[m++] = i;
      }
    }
    if (m == n && n > 0) {  // the recovery moves every frame
      math::powEach(bases, exponents, out, n);
      memo.output = out[n - 1];
      return;
    }
    double powers[kMaxRun];
    if (m > 0) math::powEach(bases, exponents, powers, m);
    double last = memo.output;
    for (int i = 0, j = 0; i < n; ++i) {
      if (j < m && fresh[j] == i) last = powers[j++];
      out[i] = last;
    }
    memo.output = last;
  }

  // True when every frame of a run lies past the recovery of its beat, as pumpTarget finds it.
  static bool pastRecovery(const PumpSettings& p, const double* songPositions, int n) {
    for (int i = 0; i < n; ++i) {
      if (!(pumpRecoveryBase(p, songPositions[i]) == 1.0)) return false;
    }
    return true;
  }
};

// A frame of "4/4 SYNC" in two parts, so that its power can share a group with another stage's:
// the recovery curve's base, and whether the cache needs its power (else the curve is the cached
// value) ...
inline bool pumpFrameBase(Pump& pump, const PumpSettings& p, double songPosition, double& base) {
  Memo2& memo = pump.cache.recovery;
  base = pumpRecoveryBase(p, songPosition);
  if (base == memo.first && p.curve == memo.second) return false;
  memo.first = base;
  memo.second = p.curve;
  return true;
}

// ... then the frame's gain from the curve's value, the power of the base when it was needed: as
// gains gives it for a run of one.
inline double pumpFrameGain(Pump& pump, const PumpSettings& p, bool fresh, double power) {
  Memo2& memo = pump.cache.recovery;
  if (fresh) memo.output = power;
  pump.gain += pump.smoothing * (pumpSyncTarget(p, memo.output) - pump.gain);
  return pump.gain;
}

inline PumpSyncRun pumpSyncRunFor(CodePath path) {
#if VORNBASS_HAS_AVX2_PATH
  if (path == CodePath::Avx2) return &Pump::syncRunAvx2;
#endif
  (void)path;
  return &Pump::syncRunBaseline;
}

}  // namespace bass
