// Change detector across the engine's branches: each patch picks other waveforms, filter modes,
// saturation curves, wobble shapes, pump modes and effects, at another sample rate, and its
// rendered bits are hashed. Work the engine saves by computing a value once must leave every
// hash as recorded; a change meant to alter the sound records the new values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "host/patches.h"
#include "support/bithash.h"

namespace bass {
namespace {

struct GoldenPatch {
  const char* name;
  double sampleRate;
  std::vector<testing::PatchSetting> settings;
  bool sidechainKicks;
  uint64_t hash;  // recorded with g++ and glibc on x86-64 Linux
};

using testing::fnv1a;

// One second: three notes (a legato overlap, a release into the tail), a filter sweep and a
// pitch-bend move written between samples, and optionally a kick on the sidechain every beat.
// The engine renders the samples between two such writes in runs of up to runLength frames.
uint64_t renderPatch(const GoldenPatch& patch, int runLength) {
  Engine engine;
  engine.prepare(patch.sampleRate);
  engine.tempo = 126.0;
  for (const testing::PatchSetting& s : patch.settings) engine.setParameter(s.id, toNormalized(s.id, s.plain));
  const int length = static_cast<int>(patch.sampleRate);
  const int beat = static_cast<int>(patch.sampleRate * 60.0 / 126.0);
  const auto writesAt = [length](int k) {
    return k == 10 || k == length / 4 || k == length / 3 || k == length / 2 || k == 2 * length / 3 ||
           k == 5 * length / 6 || k % 997 == 0 || k == length / 5;
  };
  uint64_t hash = testing::kFnv1aBasis;
  std::vector<double> sidechain(static_cast<size_t>(runLength));
  std::vector<double> left(static_cast<size_t>(runLength));
  std::vector<double> right(static_cast<size_t>(runLength));
  for (int k = 0; k < length;) {
    if (k == 10) engine.noteOn(33, 0.8, 1);
    if (k == length / 4) engine.noteOn(45, 1.0, 2);
    if (k == length / 3) engine.noteOff(33, 1);
    if (k == length / 2) engine.noteOff(45, 2);
    if (k == 2 * length / 3) engine.noteOn(40, 0.6, 3);
    if (k == 5 * length / 6) engine.noteOff(40, 3);
    if (k % 997 == 0) engine.setParameter(kFilterCutoff, 0.3 + 0.4 * std::sin(k * 0.0007));
    if (k == length / 5) engine.setParameter(kPitchBend, 0.9);
    int n = 1;
    while (n < runLength && k + n < length && !writesAt(k + n)) ++n;
    for (int i = 0; i < n; ++i) {
      const int j = k + i;
      sidechain[i] = patch.sidechainKicks ? std::exp(-static_cast<double>(j % beat) / (0.03 * patch.sampleRate)) : 0.0;
    }
    engine.renderBlock(n, sidechain.data(), left.data(), right.data());
    for (int i = 0; i < n; ++i) hash = fnv1a(fnv1a(hash, left[i]), right[i]);
    k += n;
  }
  return hash;
}

const GoldenPatch kPatches[] = {
    {"default", 48000.0, {}, false, 0x9ddc5924e593de03ull},
    {"motion", 44100.0,
     {{kTransform, 70}, {kOscAWaveform, 3}, {kOscBWaveform, 4}, {kSubShape, 1}, {kSubOctave, 2},
      {kFilterMode, 1}, {kFilterResonance, 80}, {kSaturationCharacter, 2}, {kDriveCompensation, 0},
      {kWarmth, 80}, {kWobbleDepth, 60}, {kWobbleShape, 0}, {kWobbleDivision, 8}, {kPumpMode, 2},
      {kPumpDepth, 70}, {kModulationEffect, 2}, {kModulationMix, 40}, {kModulationDepth, 70},
      {kDelayMode, 1}, {kDelayFeedback, 70}, {kDelayMix, 40}, {kReverbSize, 100}, {kReverbDamping, 0},
      {kReverbMix, 40}},
     true, 0xb17de19502858bc5ull},
    {"flanger", 96000.0,
     {{kOscAWaveform, 0}, {kOscBWaveform, 2}, {kOscBTune, 7}, {kFilterMode, 2}, {kSaturationCharacter, 1},
      {kWobbleShape, 3}, {kWobbleTarget, 1}, {kWobbleDepth, 80}, {kWobbleAffectsSub, 1}, {kPumpMode, 0},
      {kModulationEffect, 3}, {kModulationMix, 60}, {kModulationDepth, 100}, {kModulationSpeed, 3},
      {kEqEnabled, 0}, {kStereoWidth, 150}, {kMonoBelow, 300}, {kOutput, 6}, {kCompressorRatio, 12},
      {kCompressorThreshold, -40}, {kCompressorMix, 100}},
     false, 0x64bea067798114adull},
    {"ramp", 8000.0,
     {{kWobbleShape, 2}, {kWobbleTarget, 2}, {kWobbleDivision, 12}, {kWobbleDepth, 50}, {kLegato, 0},
      {kGlide, 0}, {kOscATune, -12}, {kStereoDetune, 35}, {kFilterCutoff, 18000}, {kDrive, 30},
      {kTransformDrive, 18}, {kTransform, 100}, {kSaturationCharacter, 3}, {kDelayDivision, 0},
      {kDelayMix, 60}, {kLowShelfGain, 12}, {kHighShelfFrequency, 16000}, {kHighShelfGain, -12}},
     true, 0xc57257f8fa4def76ull},
};

TEST(GoldenPatches, EveryBranchRendersTheRecordedBits) {
  for (const GoldenPatch& patch : kPatches) {
    const uint64_t hash = renderPatch(patch, 1);
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(hash, patch.hash) << patch.name << ": actual 0x" << std::hex << hash;
#endif
    // Runs rendered stage by stage give the bits of single frames, on every platform.
    for (int runLength : {7, 64}) EXPECT_EQ(renderPatch(patch, runLength), hash) << patch.name << ", runs of " << runLength;
  }
}

}  // namespace
}  // namespace bass
