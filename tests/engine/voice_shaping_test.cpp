// How the voice is shaped: the amp, sub and filter envelopes, the filter's response in its three
// modes with the cutoff modulation, the drive stage, and extreme settings at every rate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "engine/engine.h"
#include "engine/notetable.h"
#include "support/engine_probe.h"

namespace bass {
namespace {

using enginetest::amplitudeAt;
using enginetest::channel;
using enginetest::isolateLayerA;
using enginetest::renderFrames;
using enginetest::samplesIn;
using enginetest::setNow;

constexpr double kPi = 3.14159265358979323846;

// Callers apply their own settings to the engine this returns, so a later setNow overrides what
// isolateLayerA chose. Each call builds a new engine, so no phase, envelope or filter state
// carries over from one measurement to the next.
std::unique_ptr<Engine> isolatedEngine(double rate) {
  auto engine = std::make_unique<Engine>();
  engine->prepare(rate);
  isolateLayerA(*engine);
  return engine;
}

// ---- Envelopes ----

TEST(VoiceEnvelopes, FirstSampleAfterANoteOnTakesOneAttackStep) {
  const struct {
    double rate;
    double ampAttack;
    double subAttack;
  } cases[] = {{48000, 5, 5}, {44100, 1, 500}, {96000, 2000, 1}, {8000, 1, 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, attack " << c.ampAttack << " / " << c.subAttack);
    auto engine = isolatedEngine(c.rate);
    setNow(*engine, kAmpAttack, c.ampAttack);
    setNow(*engine, kSubAttack, c.subAttack);
    engine->noteOn(40, 1.0, 1);
    engine->renderSample(0.0);
    // A single sample has been rendered, so the level must be one whole step and not 0: 5 ms at
    // 48000 Hz is 240 samples, which makes the expected level 1/240. The sub envelope takes its
    // step from its own attack time.
    EXPECT_NEAR(engine->voice.ampLevel, 1.0 / (c.ampAttack * 0.001 * c.rate), 1e-12);
    EXPECT_NEAR(engine->voice.subEnvLevel, 1.0 / (c.subAttack * 0.001 * c.rate), 1e-12);

    // The linear attack lasts its time, then the decay begins from full level.
    int samples = 1;
    while (engine->voice.ampStage == kAttack && samples < 400000) engine->renderSample(0.0), ++samples;
    // The count starts at 1 because the sample rendered above already took a step. The limit of
    // 400000 lies beyond the longest attack here, 2000 ms at 96000 Hz or 192000 samples, so it
    // only stops a voice that never leaves the attack. The tolerance of one sample is needed
    // because the time need not be a whole number of samples: 1 ms at 44100 Hz is 44.1.
    EXPECT_NEAR(samples, c.ampAttack * 0.001 * c.rate, 1.0);
    EXPECT_EQ(engine->voice.ampLevel, 1.0);
  }
}

// Each case renders exactly the segment's nominal time and then reads the share of the way still
// to go, which must be 0.001. The segments are exponential, so the share is taken relative to the
// level the segment started from and the one it heads for.
TEST(VoiceEnvelopes, DecaysAndReleasesCover99Point9PercentInTheirTime) {
  enum Segment { kAmpDecaySegment, kAmpReleaseSegment, kSubReleaseSegment, kFilterDecaySegment };
  const struct {
    const char* what;
    Segment segment;
    double ms;
    double sustain;
  } cases[] = {{"amp decay to 50 %", kAmpDecaySegment, 350, 50}, {"amp decay to 0 %", kAmpDecaySegment, 40, 0},
               {"amp release", kAmpReleaseSegment, 180, 80},      {"sub release", kSubReleaseSegment, 130, 80},
               {"filter decay", kFilterDecaySegment, 900, 80}};
  for (double rate : {44100.0, 96000.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << rate);
      auto engine = isolatedEngine(rate);
      setNow(*engine, kAmpAttack, 1);
      setNow(*engine, kSubAttack, 1);
      setNow(*engine, kAmpSustain, c.sustain);
      // A segment that is not under test gets a time that keeps it out of the way. The 10 ms decay
      // is long over when the note is released at 0.2 s, and the long releases differ clearly from
      // the one measured, so a mix-up of the amp and sub times would show.
      setNow(*engine, kAmpDecay, c.segment == kAmpDecaySegment ? c.ms : 10);
      setNow(*engine, kAmpRelease, c.segment == kAmpReleaseSegment ? c.ms : 4000);
      setNow(*engine, kSubRelease, c.segment == kSubReleaseSegment ? c.ms : 2000);
      setNow(*engine, kFilterDecay, c.ms);
      engine->noteOn(40, 1.0, 1);
      const int n = samplesIn(c.ms * 0.001, rate);
      const double s = c.sustain / 100.0;
      switch (c.segment) {
        case kAmpDecaySegment:
          while (engine->voice.ampStage == kAttack) engine->renderSample(0.0);
          // The loop above leaves the level at its peak of 1, so these n samples are all decay.
          // With a sustain of 50 % the level should then be 0.5 + 0.001 * 0.5 = 0.5005, and the
          // formula below turns that back into 0.001.
          renderFrames(*engine, n);
          EXPECT_NEAR((engine->voice.ampLevel - s) / (1.0 - s), 0.001, 0.0001);
          break;
        case kAmpReleaseSegment:
        case kSubReleaseSegment: {
          renderFrames(*engine, samplesIn(0.2, rate));
          engine->noteOff(40, 1);
          // Both levels are read before another sample is rendered, so they are the starting
          // points of the releases, and the ratios below do not depend on the sustain setting.
          const double amp = engine->voice.ampLevel;
          const double sub = engine->voice.subEnvLevel;
          EXPECT_EQ(sub, 1.0);  // the sub holds full level whatever the amp sustain
          renderFrames(*engine, n);
          if (c.segment == kAmpReleaseSegment) {
            EXPECT_NEAR(engine->voice.ampLevel / amp, 0.001, 0.0001);
          } else {
            EXPECT_NEAR(engine->voice.subEnvLevel / sub, 0.001, 0.0001);
            // After the 130 ms of the sub release, a 4 s amp release has come down only to
            // 0.001^(0.13 / 4), about 0.80 of its start. Had the amp used the sub's time, the
            // ratio would be near 0.001.
            EXPECT_GT(engine->voice.ampLevel / amp, 0.75);  // the amp release (4 s) is its own
          }
          break;
        }
        case kFilterDecaySegment:
          // The note-on itself sets the filter envelope to full, before any sample is rendered, so
          // its decay time counts from here and not from the end of the amp attack.
          EXPECT_EQ(engine->voice.filterEnvelope, 1.0);
          renderFrames(*engine, n);
          EXPECT_NEAR(engine->voice.filterEnvelope, 0.001, 0.0001);
          break;
      }
    }
  }
}

TEST(VoiceEnvelopes, ZeroSustainHoldsSilenceUntilReleaseAndTheReleaseEndsIdle) {
  auto engine = isolatedEngine(48000.0);
  setNow(*engine, kAmpSustain, 0);
  setNow(*engine, kAmpDecay, 20);
  setNow(*engine, kAmpRelease, 5);
  setNow(*engine, kSubRelease, 5);
  engine->noteOn(40, 1.0, 1);
  while (engine->voice.ampStage != kSustain) {
    // Stopping on any other stage also keeps the loop from running forever if the voice went idle
    // without passing through the sustain.
    ASSERT_TRUE(engine->voice.ampStage == kAttack || engine->voice.ampStage == kDecay);
    if (engine->voice.ampStage == kDecay) {
      // Together with the check after the loop this pins the level at which the decay hands over
      // to the sustain: never below 0.0001 while decaying, below it once sustaining. A decay that
      // reaches 0.001 in 20 ms reaches 0.0001 after about 26.7 ms, or 1280 samples.
      ASSERT_GE(engine->voice.ampLevel, 0.0001);
    }
    engine->renderSample(0.0);
  }
  EXPECT_LT(engine->voice.ampLevel, 0.0001);
  renderFrames(*engine, 100);
  // The amp must be exactly 0 here, not merely small, yet the voice is not idle: the sub still
  // holds its full level until the note is released.
  EXPECT_EQ(engine->voice.ampLevel, 0.0);
  EXPECT_EQ(engine->voice.subEnvLevel, 1.0);
  EXPECT_EQ(engine->voice.subStage, kSustain);

  engine->noteOff(40, 1);
  // The 50 ms are ten times the release time. An exponential alone would only approach 0, so the
  // exact zeros below require the stages to end and clear their levels.
  renderFrames(*engine, samplesIn(0.05, 48000.0));
  EXPECT_EQ(engine->voice.ampStage, kIdle);
  EXPECT_EQ(engine->voice.subStage, kIdle);
  EXPECT_EQ(engine->voice.ampLevel, 0.0);
  EXPECT_EQ(engine->voice.subEnvLevel, 0.0);
}

// ---- Filter ----

// Response of the filter at `frequency` for a cutoff, from its analog prototype through the
// bilinear transform prewarped at the cutoff (the filter runs at twice the sample rate).
std::complex<double> filterResponse(int mode, double resonancePercent, double cutoff, double frequency,
                                    double sampleRate) {
  // The filter runs at 2 * sampleRate, hence the divisor. Holding the cutoff at 0.8 of the sample
  // rate keeps the tangent's argument at or below 0.4 pi, short of the pole at pi / 2.
  const double g = std::tan(kPi * std::min(cutoff, 0.8 * sampleRate) / (2.0 * sampleRate));
  // The damping falls from 1.414 at no resonance to 0.164 at full resonance. At the cutoff the
  // low-pass and high-pass have a gain of 1 / k, so about 0.71 and 6.1.
  const double k = 1.414 - 1.25 * resonancePercent / 100.0;
  // Frequency relative to the cutoff, both warped alike, so s is exactly i when they are equal.
  // Then d is i * k, and the band-pass, whose numerator carries the factor k, has a gain of 1 at
  // any resonance.
  const std::complex<double> s(0.0, std::tan(kPi * frequency / (2.0 * sampleRate)) / g);
  const std::complex<double> d = s * s + k * s + 1.0;
  if (mode == 0) return 1.0 / d;
  if (mode == 1) return k * s / d;
  return s * s / d;
}

TEST(VoiceFilter, ResponseOfEachModeFollowsTheModulatedCutoff) {
  // The tone is key 69, 440 Hz, and effectiveCutoff is where the modulation should put the cutoff.
  // Full key tracking multiplies it by the pitch over 55 Hz, so 55 becomes 55 * 8 = 440, and half
  // tracking multiplies by the square root of 8. The Transform cutoff counts octaves: 50 % of -2
  // takes 880 down one octave to 440.
  const struct {
    const char* what;
    int mode;
    double resonance;
    double cutoff;
    double keyTracking;
    double transform;
    double transformCutoff;
    double envelope;
    double effectiveCutoff;
    double bend = 0.0;  // semitones; the measured tone moves with it
  } cases[] = {
      {"low-pass at its corner", 0, 0, 440, 0, 0, 0, 0, 440},
      {"band-pass at its centre", 1, 0, 440, 0, 0, 0, 0, 440},
      {"high-pass at its corner", 2, 0, 440, 0, 0, 0, 0, 440},
      {"resonant low-pass", 0, 100, 440, 0, 0, 0, 0, 440},
      {"narrow band-pass, unity peak", 1, 100, 440, 0, 0, 0, 0, 440},
      {"resonant high-pass", 2, 100, 440, 0, 0, 0, 0, 440},
      {"low-pass two octaves below", 0, 18, 110, 0, 0, 0, 0, 110},
      {"high-pass two octaves above", 2, 0, 1760, 0, 0, 0, 0, 1760},
      {"band-pass an octave off", 1, 50, 880, 0, 0, 0, 0, 880},
      {"full key tracking", 0, 0, 55, 100, 0, 0, 0, 440},
      {"half key tracking", 0, 0, 220, 50, 0, 0, 0, 220 * std::sqrt(8.0)},
      {"Transform cutoff", 0, 0, 55, 0, 100, 3, 0, 440},
      {"half Transform, downwards", 2, 0, 880, 0, 50, -2, 0, 440},
      {"envelope below the 15 Hz floor", 0, 0, 30, 0, 0, 0, -5, 15},
      {"high-pass with its cutoff held at 0.8 of the rate", 2, 0, 18000, 0, 0, 0, 7, 0.8 * 44100},
      {"key tracking follows the pitch bend", 0, 0, 55, 100, 0, 0, 0, 440 * std::pow(2.0, 2.0 / 12), 2},
  };
  const double rate = 44100.0;
  const auto measure = [&](double bend, const auto& configure) {
    auto engine = isolatedEngine(rate);
    // A quiet tone leaves room for the resonant cases, which raise it about six times, before the
    // output's tanh would bend it.
    setNow(*engine, kOscALevel, -40);
    setNow(*engine, kTransformWobble, 0);
    // The slow decay leaves the filter envelope at 0.001^(0.5 / 3), about 0.32, when the
    // measurement ends near 0.5 s. The two envelope cases can then stay at their limits for the
    // whole window; a short decay would let the cutoff move during it.
    setNow(*engine, kFilterDecay, 3000);
    setNow(*engine, kPitchBend, bend);
    // Runs after the common settings so that a case can replace them, and before the note so that
    // the note starts with them.
    configure(*engine);
    engine->noteOn(69, 1.0, 1);
    const double f = 440.0 * std::pow(2.0, bend / 12);
    // The first 0.3 s are left out to let the envelopes and the filter settle. The window then
    // spans whole cycles of the measured tone, so the amplitude is not skewed by a partial cycle.
    const size_t from = static_cast<size_t>(samplesIn(0.3, rate));
    const size_t to = from + enginetest::wholeCycles(f, rate, 0.2);
    return amplitudeAt(channel(renderFrames(*engine, static_cast<int>(to)), 0), from, to, f, rate);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double f = 440.0 * std::pow(2.0, c.bend / 12);
    const double open = measure(c.bend, [](Engine&) {});
    const double level = measure(c.bend, [&](Engine& e) {
      setNow(e, kFilterMode, c.mode);
      setNow(e, kFilterResonance, c.resonance);
      setNow(e, kFilterCutoff, c.cutoff);
      setNow(e, kFilterKeyTracking, c.keyTracking);
      setNow(e, kTransform, c.transform);
      setNow(e, kTransformCutoff, c.transformCutoff);
      setNow(e, kFilterEnvelope, c.envelope);
    });
    // The reference render still passes through the filter, as a low-pass at 18000 Hz without
    // resonance, so its own response is divided out. Level, envelope and output gain are the same
    // in both renders and cancel.
    const double expected = std::abs(filterResponse(c.mode, c.resonance, c.effectiveCutoff, f, rate)) /
                            std::abs(filterResponse(0, 0, 18000, f, rate));
    EXPECT_NEAR(level / open, expected, 0.01 * expected);
  }
}

// ---- Drive ----

TEST(VoiceDrive, NoMixPassesTheFilterOutputWhateverTheDrive) {
  const struct {
    int character;
    double drive;
    double warmth;
    int compensation;
    double transform;
    double transformDrive;
  } cases[] = {{3, 30, 100, 1, 0, 0}, {2, 30, 0, 0, 0, 0}, {1, 12, 50, 1, 0, 0}, {0, 30, 35, 0, 100, 18}};
  // The Transform amount goes to both renders, since it may change more than the drive. Only the
  // drive settings then differ between them, and neither render sets the mix, which stays as
  // isolatedEngine leaves it.
  const auto render = [](double transform, const auto& configure) {
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kOscAWaveform, 1);
    setNow(*engine, kOscALevel, -6);
    setNow(*engine, kFilterResonance, 60);
    setNow(*engine, kFilterCutoff, 900);
    setNow(*engine, kTransform, transform);
    setNow(*engine, kDrive, 0);
    setNow(*engine, kWarmth, 0);
    setNow(*engine, kDriveCompensation, 0);
    setNow(*engine, kTransformDrive, 0);
    configure(*engine);
    engine->noteOn(40, 1.0, 1);
    return channel(renderFrames(*engine, 9600), 0);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "character " << c.character << " drive " << c.drive);
    const auto reference = render(c.transform, [](Engine&) {});
    const auto driven = render(c.transform, [&](Engine& e) {
      setNow(e, kSaturationCharacter, c.character);
      setNow(e, kDrive, c.drive);
      setNow(e, kWarmth, c.warmth);
      setNow(e, kDriveCompensation, c.compensation);
      setNow(e, kTransformDrive, c.transformDrive);
    });
    // All 9600 samples are compared without a tolerance, so even a rounding difference from the
    // drive stage would fail.
    EXPECT_EQ(driven, reference);
  }
}

TEST(VoiceDrive, EveryCurveKeepsSilenceSilent) {
  for (int character = 0; character <= 3; ++character) {
    SCOPED_TRACE(character);
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kOscALevel, -60);
    setNow(*engine, kSaturationCharacter, character);
    setNow(*engine, kDrive, 30);
    setNow(*engine, kDriveMix, 100);
    setNow(*engine, kWarmth, 50);
    engine->noteOn(40, 1.0, 1);
    double loudest = 0.0;
    for (const Frame& f : renderFrames(*engine, 4800)) loudest = std::max(loudest, std::fabs(f.left));
    // A curve with an offset is the risk here: tanh(y + 0.2) without its constant subtracted would
    // give 0.9 * tanh(0.2), about 0.18, for silent input.
    EXPECT_LT(loudest, 1e-12);
  }
}

// The driven level of a quiet sine, relative to the undriven voice.
double drivenGain(double drive, double transform, double transformDrive, bool compensation) {
  // The two levels differ only in the mix, so dividing them removes oscillator level, filter and
  // output gain and leaves the gain of the drive stage.
  const auto level = [&](double mix) {
    auto engine = isolatedEngine(48000.0);
    // At -50 dB the sine has an amplitude of about 0.0032. Even after 18 dB of drive it is near
    // 0.025, where tanh lowers the fundamental by less than 0.02 %, well inside the caller's
    // tolerance.
    setNow(*engine, kOscALevel, -50);
    setNow(*engine, kOutput, -36);  // keeps the output's tanh out of the comparison
    // Transform would otherwise also move the cutoff and the wobble; with both at 0 only its share
    // of the drive is left.
    setNow(*engine, kTransformCutoff, 0);
    setNow(*engine, kTransformWobble, 0);
    setNow(*engine, kTransform, transform);
    setNow(*engine, kTransformDrive, transformDrive);
    setNow(*engine, kDrive, drive);
    setNow(*engine, kDriveCompensation, compensation ? 1 : 0);
    setNow(*engine, kWarmth, 0);
    setNow(*engine, kDriveMix, mix);
    engine->noteOn(45, 1.0, 1);
    const auto left = channel(renderFrames(*engine, 24000), 0);
    return amplitudeAt(left, 4800, 24000, 110.0, 48000.0);  // 44 whole cycles
  };
  return level(100) / level(0);
}

TEST(VoiceDrive, GainSumsDriveAndTransformDriveAndCompensationDividesByItsRoot) {
  const struct {
    double drive;
    double transform;
    double transformDrive;
  } cases[] = {{18, 0, 0}, {0, 100, 18}, {9, 50, 18}, {18, 0, 18}};  // the last: Transform at 0 adds nothing
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drive << " dB + " << c.transform << " % of " << c.transformDrive << " dB");
    // Every case adds up to 18 dB, for example 9 + 0.5 * 18, so they must all give the same gain
    // of about 7.94.
    const double totalDb = c.drive + c.transform / 100.0 * c.transformDrive;
    const double uncompensated = drivenGain(c.drive, c.transform, c.transformDrive, false);
    EXPECT_NEAR(uncompensated, std::pow(10.0, totalDb / 20.0), 2e-3 * uncompensated);  // quiet: tanh is linear
    const double compensated = drivenGain(c.drive, c.transform, c.transformDrive, true);
    // Compensation takes back half of the decibels: 18 dB of drive is followed by -9 dB, a factor
    // of about 0.355. The tolerance is much tighter than above because the curve's slight bend is
    // the same in both measurements and cancels.
    EXPECT_NEAR(compensated / uncompensated, std::pow(10.0, -totalDb / 40.0), 1e-6);
  }
}

TEST(VoiceDrive, SaturationCurvesShapeTheHarmonics) {
  // A full-scale sine through each curve at unity drive. Expected harmonics from the curve
  // itself; the output stage is turned down so that its own tanh stays linear.
  const auto curve = [](int character, double y) {
    switch (character) {
      case 1: return 1.1 * std::tanh(0.8 * y);
      case 2: return 0.9 * (std::tanh(y + 0.2) - std::tanh(0.2));
      case 3: return y / (1.0 + std::fabs(y));
      default: return std::tanh(y);
    }
  };
  // Amplitude of harmonic h, found by correlating one period of the shaped sine with a rotating
  // phasor. Only ratios to the first harmonic are used, so the output gain of the rendered voice
  // does not matter.
  const auto harmonic = [&](int character, int h) {
    std::complex<double> sum = 0.0;
    const int n = 4096;
    for (int i = 0; i < n; ++i) {
      const double theta = 2.0 * kPi * i / n;
      sum += curve(character, std::sin(theta)) * std::polar(1.0, -h * theta);
    }
    return 2.0 * std::abs(sum) / n;
  };
  for (int character = 0; character <= 3; ++character) {
    SCOPED_TRACE(testing::Message() << "character " << character);
    auto engine = isolatedEngine(48000.0);
    // The curves are not linear, so the harmonics depend on the level: the sine must reach the
    // curve with amplitude 1, as it does in harmonic().
    setNow(*engine, kOscALevel, 0);
    setNow(*engine, kOutput, -36);
    setNow(*engine, kSaturationCharacter, character);
    setNow(*engine, kDrive, 0);
    setNow(*engine, kDriveCompensation, 0);
    setNow(*engine, kWarmth, 0);
    setNow(*engine, kDriveMix, 100);
    engine->noteOn(33, 1.0, 1);
    const auto left = channel(renderFrames(*engine, 48000), 0);
    // Key 33 is 55 Hz. The window of 0.8 s holds 44, 88 and 132 whole cycles of the three
    // harmonics, so none of them leaks into another's measurement.
    const double h1 = amplitudeAt(left, 9600, 48000, 55.0, 48000.0);
    const double h2 = amplitudeAt(left, 9600, 48000, 110.0, 48000.0);
    const double h3 = amplitudeAt(left, 9600, 48000, 165.0, 48000.0);
    const double expected2 = harmonic(character, 2) / harmonic(character, 1);
    const double expected3 = harmonic(character, 3) / harmonic(character, 1);
    // The symmetric curves have an expected second harmonic of practically 0, which would leave a
    // purely relative tolerance with no width; the 1e-5 gives them room.
    EXPECT_NEAR(h2 / h1, expected2, 0.02 * expected2 + 1e-5);
    EXPECT_NEAR(h3 / h1, expected3, 0.02 * expected3);
    if (character == 2) {
      EXPECT_GT(h2 / h1, 0.01);  // only the asymmetric curve makes even harmonics
    }
  }
}

TEST(VoiceDrive, WarmthBlendsInALowPassThatFollowsTheSetting) {
  const struct {
    double rate;
    double warmth;
    int key;
  } cases[] = {{44100, 100, 102}, {44100, 50, 102}, {44100, 25, 105}, {8000, 50, 81}, {8000, 100, 81}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "warmth " << c.warmth << " at " << c.rate);
    const double f = keyFrequency(c.key);
    const auto level = [&](double warmth) {
      auto engine = isolatedEngine(c.rate);
      // Quiet enough for the curve to act as a plain gain, so that the ratio to warmth 0 shows the
      // low-pass alone.
      setNow(*engine, kOscALevel, -50);
      setNow(*engine, kDrive, 0);
      setNow(*engine, kDriveCompensation, 0);
      setNow(*engine, kDriveMix, 100);
      setNow(*engine, kWarmth, warmth);
      engine->noteOn(c.key, 1.0, 1);
      const auto left = channel(renderFrames(*engine, samplesIn(0.5, c.rate)), 0);
      return amplitudeAt(left, static_cast<size_t>(samplesIn(0.1, c.rate)), left.size(), f, c.rate);
    };
    // The corner falls as warmth rises: 9500 Hz at 50 and 3000 Hz at 100. At a rate of 8000 Hz the
    // limit is 3200 Hz, so warmth 50 is held there while warmth 100 still gets its 3000 Hz.
    const double fw = std::min(16000.0 - 130.0 * c.warmth, 0.4 * c.rate);
    // Coefficient of a one-pole low-pass that runs at twice the sample rate, like the filter.
    // Using c.rate alone here would put the expected corner in the wrong place.
    const double cw = std::exp(-2.0 * kPi * fw / (2.0 * c.rate));
    const std::complex<double> lowPass = (1.0 - cw) / (1.0 - cw * std::polar(1.0, -2.0 * kPi * f / (2.0 * c.rate)));
    const double amount = c.warmth / 100.0;
    // The dry and low-passed parts are added as complex numbers before taking the magnitude,
    // because the low-pass also shifts the phase; adding the magnitudes would give too high a
    // level.
    const double expected = std::abs((1.0 - amount) + amount * lowPass);
    EXPECT_NEAR(level(c.warmth) / level(0), expected, 0.005 * expected);
  }
}

// ---- Extremes ----

TEST(VoiceExtremes, EverySampleStaysFiniteAndWithinFullScale) {
  for (double rate : {8000.0, 44100.0, 384000.0}) {
    for (int mode = 0; mode <= 2; ++mode) {
      for (int waveform = 0; waveform <= 4; ++waveform) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, filter mode " << mode << ", waveform " << waveform);
        // Built without isolateLayerA, so both layers, the sub and the rest of the engine sound
        // together.
        auto engine = std::make_unique<Engine>();
        engine->prepare(rate);
        // The waveform index also varies the compensation, the curve and layer B, which covers
        // more combinations without more loops. Waveform 4, for example, gets no compensation,
        // curve 0 and waveform 1 on layer B.
        const struct {
          uint32_t id;
          double plain;
        } settings[] = {{kFilterCutoff, 18000}, {kFilterResonance, 100}, {kFilterMode, static_cast<double>(mode)},
                        {kFilterEnvelope, 7},   {kFilterKeyTracking, 100}, {kTransform, 100},
                        {kTransformCutoff, 5},  {kTransformDrive, 18},  {kDrive, 30},
                        {kDriveMix, 100},       {kDriveCompensation, static_cast<double>(waveform % 2)},
                        {kSaturationCharacter, static_cast<double>(waveform % 4)},
                        {kOscAWaveform, static_cast<double>(waveform)},
                        {kOscBWaveform, static_cast<double>((waveform + 2) % 5)},
                        {kOscALevel, 0},        {kOscBLevel, 0},        {kOscATune, 24},
                        {kOscBTune, 24},        {kSubLevel, 0},         {kSubOctave, 2},
                        {kStereoDetune, 35},    {kWobbleDepth, 100},    {kWobbleTarget, 2},
                        {kWobbleDivision, 17},  {kWobbleShape, 3},      {kGlide, 0},
                        {kAmpAttack, 1},        {kOutput, 6}};
        for (const auto& s : settings) setNow(*engine, s.id, s.plain);
        engine->setParameter(kPitchBend, 1.0);
        // The highest key is about 12544 Hz, more than the whole sample rate at 8000 Hz, so the
        // oscillators may advance by more than a cycle per sample.
        engine->noteOn(127, 1.0, 1);
        bool ok = true;
        // The flag is shared by all the calls and stops the rendering at the first bad sample, so
        // a failing combination is reported once instead of for every sample after it.
        const auto check = [&](int n) {
          for (int i = 0; i < n && ok; ++i) {
            const Frame f = engine->renderSample(0.0);
            ok = std::isfinite(f.left) && std::isfinite(f.right) && std::fabs(f.left) <= 1.0 &&
                 std::fabs(f.right) <= 1.0;
          }
        };
        check(samplesIn(0.05, rate));
        // The lowest key arrives while the highest is still held and the glide is 0, which makes
        // the pitch jump across the entire key range in a sounding voice.
        engine->noteOn(0, 1.0, 2);
        check(samplesIn(0.05, rate));
        engine->noteOff(0, 2);
        engine->noteOff(127, 1);
        // With both keys released, this covers the start of the release as well.
        check(samplesIn(0.03, rate));
        EXPECT_TRUE(ok);
      }
    }
  }
}

}  // namespace
}  // namespace bass
