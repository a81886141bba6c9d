// What the voice plays: the pitch of every waveform, the sub's octave, the stereo detune, the
// glide, silent layers and the oscillator frequency cap.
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
using enginetest::cents;
using enginetest::channel;
using enginetest::isolateLayerA;
using enginetest::renderFrames;
using enginetest::samplesIn;
using enginetest::setNow;
using enginetest::wholeCycles;
using enginetest::zeroCrossingFrequency;

std::unique_ptr<Engine> isolatedEngine(double rate) {
  auto engine = std::make_unique<Engine>();
  engine->prepare(rate);
  isolateLayerA(*engine);
  return engine;
}

// Pitch of the left channel over [0.2 s, 1.2 s) of a held note.
double playedPitch(Engine& engine, int key) {
  engine.noteOn(key, 1.0, 1);
  const double rate = engine.sampleRate;
  const auto left = channel(renderFrames(engine, samplesIn(1.2, rate)), 0);
  return zeroCrossingFrequency(left, static_cast<size_t>(samplesIn(0.2, rate)), left.size(), rate);
}

TEST(Voice, EveryWaveformPlaysTheKeysPitch) {
  const char* names[] = {"SINE", "SAW", "PULSE", "TRIANGLE", "FM"};
  for (int waveform = 0; waveform <= 4; ++waveform) {
    for (int key : {33, 45, 69}) {
      SCOPED_TRACE(testing::Message() << names[waveform] << " key " << key);
      auto engine = isolatedEngine(48000.0);
      setNow(*engine, kOscAWaveform, waveform);
      EXPECT_NEAR(cents(keyFrequency(key), playedPitch(*engine, key)), 0.0, 0.2);
    }
  }
}

TEST(Voice, EveryWaveformHasItsOwnHarmonics) {
  // Harmonic levels relative to the fundamental, from each waveform's ideal shape; key 33 at
  // 48 kHz keeps the band-limiting corrections out of the lowest harmonics.
  const auto fmHarmonic = [](int h) {
    double re = 0.0;
    double im = 0.0;
    const int n = 4096;
    for (int i = 0; i < n; ++i) {
      const double t = 2.0 * 3.14159265358979323846 * i / n;
      const double w = std::sin(t + 0.8 * std::sin(2.0 * t));
      re += w * std::cos(h * t);
      im += w * std::sin(h * t);
    }
    return std::hypot(re, im);
  };
  const struct {
    const char* name;
    double second;
    double third;
  } waveforms[] = {{"SINE", 0, 0},
                   {"SAW", 1.0 / 2, 1.0 / 3},
                   {"PULSE", 0, 1.0 / 3},
                   {"TRIANGLE", 0, 1.0 / 9},
                   {"FM", fmHarmonic(2) / fmHarmonic(1), fmHarmonic(3) / fmHarmonic(1)}};
  for (int waveform = 0; waveform <= 4; ++waveform) {
    SCOPED_TRACE(waveforms[waveform].name);
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kOscAWaveform, waveform);
    engine->noteOn(33, 1.0, 1);
    const auto left = channel(renderFrames(*engine, 48000), 0);
    const double h1 = amplitudeAt(left, 9600, 48000, 55.0, 48000.0);  // 44 whole cycles
    EXPECT_NEAR(amplitudeAt(left, 9600, 48000, 110.0, 48000.0) / h1, waveforms[waveform].second, 0.01);
    EXPECT_NEAR(amplitudeAt(left, 9600, 48000, 165.0, 48000.0) / h1, waveforms[waveform].third, 0.01);
  }
}

TEST(Voice, TuneBendAndLayerBMoveThePitch) {
  const struct {
    const char* what;
    int key;
    uint32_t id;
    double plain;
    double expectedHz;
  } cases[] = {
      {"Osc A tune +12", 33, kOscATune, 12, 110.0},
      {"Osc A tune -7", 69, kOscATune, -7, 440.0 * std::pow(2.0, -7.0 / 12)},
      {"pitch bend +2", 69, kPitchBend, 2, 440.0 * std::pow(2.0, 2.0 / 12)},
      {"pitch bend -2", 45, kPitchBend, -2, 110.0 * std::pow(2.0, -2.0 / 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = isolatedEngine(44100.0);
    // The bend is smoothed like any continuous control; the measurement starts after 200 ms.
    engine->setParameter(c.id, toNormalized(c.id, c.plain));
    EXPECT_NEAR(cents(c.expectedHz, playedPitch(*engine, c.key)), 0.0, 0.2);
  }

  // Layer B alone, tuned +24, on its own waveform.
  auto engine = isolatedEngine(48000.0);
  setNow(*engine, kOscALevel, -60);
  setNow(*engine, kOscBLevel, -20);
  setNow(*engine, kOscBWaveform, 1);
  setNow(*engine, kOscBTune, 24);
  EXPECT_NEAR(cents(220.0, playedPitch(*engine, 33)), 0.0, 0.2);
}

TEST(Voice, SubSoundsItsOctaveCentredAndOutsideFilterAndDrive) {
  for (int shape : {0, 1}) {
    for (int octave : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " octave " << octave);
      auto engine = isolatedEngine(48000.0);
      setNow(*engine, kOscALevel, -60);
      setNow(*engine, kSubLevel, -6);
      setNow(*engine, kSubShape, shape);
      setNow(*engine, kSubOctave, octave);
      EXPECT_NEAR(cents(27.5 * std::pow(2.0, octave), playedPitch(*engine, 33)), 0.0, 0.2);
    }
  }

  // "SOFT TRI" is a rounded triangle: odd harmonics at 1/9 and 1/25; "SINE" has none.
  for (int shape : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "harmonics of shape " << shape);
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kOscALevel, -60);
    setNow(*engine, kSubLevel, -20);
    setNow(*engine, kSubShape, shape);
    engine->noteOn(33, 1.0, 1);
    const auto left = channel(renderFrames(*engine, 48000), 0);
    const double h1 = amplitudeAt(left, 9600, 48000, 55.0, 48000.0);
    EXPECT_NEAR(amplitudeAt(left, 9600, 48000, 165.0, 48000.0) / h1, shape ? 1.0 / 9 : 0.0, 1e-3);
    EXPECT_NEAR(amplitudeAt(left, 9600, 48000, 275.0, 48000.0) / h1, shape ? 1.0 / 25 : 0.0, 1e-3);
    EXPECT_NEAR(amplitudeAt(left, 9600, 48000, 110.0, 48000.0) / h1, 0.0, 1e-3);
  }

  // The same sub through a closed high-pass, heavy drive and a wide stereo detune is unchanged,
  // and identical in both channels.
  const auto renderSub = [](bool coloured) {
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kOscALevel, -60);
    setNow(*engine, kSubLevel, 0);
    if (coloured) {
      setNow(*engine, kFilterMode, 2);
      setNow(*engine, kFilterCutoff, 18000);
      setNow(*engine, kFilterResonance, 100);
      setNow(*engine, kDrive, 30);
      setNow(*engine, kDriveMix, 100);
      setNow(*engine, kSaturationCharacter, 3);
      setNow(*engine, kWarmth, 100);
      setNow(*engine, kStereoDetune, 35);
      setNow(*engine, kStereoWidth, 150);
    }
    engine->noteOn(33, 1.0, 1);
    return renderFrames(*engine, 9600);
  };
  const auto plain = renderSub(false);
  const auto coloured = renderSub(true);
  for (size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(plain[i].left, coloured[i].left) << i;
    ASSERT_EQ(coloured[i].left, coloured[i].right) << i;
  }
}

TEST(Voice, LayerAndSubReachTheOutputAtTheirLevels) {
  // Expected output level of a quiet sine: its level, the filter (wide open), the fixed
  // anti-alias low-pass and the mean of the two sub-steps at the doubled rate (layers only;
  // the sub is only averaged), then the output's 8 Hz DC blocker.
  constexpr double pi = 3.14159265358979323846;
  const auto expectedLevel = [&](double rate, double f, bool sub) {
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * f / (2.0 * rate));
    const double mean = std::abs((1.0 + step) / 2.0);
    const double ca = std::exp(-0.35 * pi);
    const double antiAlias = std::abs((1.0 - ca) / (1.0 - ca * step));
    const double g = std::tan(pi * std::min(18000.0, 0.8 * rate) / (2.0 * rate));
    const std::complex<double> s(0.0, std::tan(pi * f / (2.0 * rate)) / g);
    const double filter = std::abs(1.0 / (s * s + 1.414 * s + 1.0));
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / rate);
    const double dc = std::abs((1.0 - z1) / (1.0 - std::exp(-2.0 * pi * 8.0 / rate) * z1));
    return 0.01 * mean * dc * (sub ? 1.0 : antiAlias * filter);
  };
  const struct {
    double rate;
    int key;
    bool sub;
  } cases[] = {{44100, 117, false}, {88200, 117, false}, {8000, 88, false}, {48000, 33, false},
               {384000, 117, false}, {44100, 105, true}, {8000, 81, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sub ? "sub" : "layer A") << ", key " << c.key << " at " << c.rate);
    auto engine = isolatedEngine(c.rate);
    setNow(*engine, kOscALevel, c.sub ? -60 : -40);
    setNow(*engine, kSubLevel, c.sub ? -40 : -60);
    setNow(*engine, kSubOctave, 1);
    engine->noteOn(c.key, 1.0, 1);
    const double f = keyFrequency(c.key);
    const size_t from = static_cast<size_t>(samplesIn(0.3, c.rate));
    const size_t to = from + wholeCycles(f, c.rate, 0.2);
    const auto left = channel(renderFrames(*engine, static_cast<int>(to)), 0);
    const double expected = expectedLevel(c.rate, f, c.sub);
    EXPECT_NEAR(amplitudeAt(left, from, to, f, c.rate), expected, 1e-3 * expected);
  }
}

TEST(Voice, StereoDetuneSplitsTheChannelsAroundTheKey) {
  const struct {
    double detune;
    double transform;
    double expectedCents;
  } cases[] = {{7, 0, 7}, {7, 100, 10.5}, {35, 50, 43.75}, {20, 100, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detune << " cent at Transform " << c.transform);
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kStereoDetune, c.detune);
    setNow(*engine, kTransform, c.transform);
    setNow(*engine, kTransformCutoff, 0);  // keep Transform to the detune
    setNow(*engine, kTransformWobble, 0);
    engine->noteOn(69, 1.0, 1);
    const auto frames = renderFrames(*engine, samplesIn(2.2, 48000.0));
    const size_t from = static_cast<size_t>(samplesIn(0.2, 48000.0));
    const double left = zeroCrossingFrequency(channel(frames, 0), from, frames.size(), 48000.0);
    const double right = zeroCrossingFrequency(channel(frames, 1), from, frames.size(), 48000.0);
    EXPECT_NEAR(cents(left, right), c.expectedCents, 0.2);
    EXPECT_NEAR(cents(440.0, right), c.expectedCents / 2, 0.2);
    EXPECT_NEAR(cents(left, 440.0), c.expectedCents / 2, 0.2);
  }

  // Without detune the synth layers are mono, whatever the waveforms.
  auto engine = isolatedEngine(48000.0);
  setNow(*engine, kOscBLevel, -6);
  setNow(*engine, kOscBWaveform, 4);
  setNow(*engine, kOscAWaveform, 2);
  setNow(*engine, kTransform, 100);
  setNow(*engine, kStereoWidth, 150);
  engine->noteOn(40, 1.0, 1);
  for (const Frame& f : renderFrames(*engine, 9600)) ASSERT_EQ(f.left, f.right);
}

TEST(Voice, GlideApproachesTheNewPitchExponentiallyInHertz) {
  auto engine = isolatedEngine(48000.0);
  setNow(*engine, kGlide, 35);
  engine->noteOn(33, 1.0, 1);
  EXPECT_EQ(engine->voice.currentFrequency, 55.0);  // the first note starts at its own pitch
  renderFrames(*engine, 480);
  engine->noteOn(45, 1.0, 2);
  EXPECT_EQ(engine->voice.currentFrequency, 55.0);
  EXPECT_EQ(engine->voice.targetFrequency, 110.0);
  renderFrames(*engine, samplesIn(0.035, 48000.0));
  EXPECT_NEAR(engine->voice.currentFrequency, 89.77, 0.02);
  renderFrames(*engine, samplesIn(0.5, 48000.0));
  EXPECT_NEAR(engine->voice.currentFrequency, 110.0, 1e-3);

  // A glide under 0.01 ms jumps.
  setNow(*engine, kGlide, 0);
  engine->noteOn(57, 1.0, 3);
  EXPECT_EQ(engine->voice.currentFrequency, 220.0);
}

TEST(Voice, OscillatorsRunFreelyAcrossNotes) {
  auto engine = isolatedEngine(48000.0);
  setNow(*engine, kGlide, 0);
  engine->noteOn(45, 1.0, 1);
  renderFrames(*engine, 1000);
  engine->noteOff(45, 1);
  renderFrames(*engine, 100);
  const double before = engine->voice.oscillatorPhases[0][0];
  engine->noteOn(45, 1.0, 2);
  engine->renderSample(0.0);
  EXPECT_NEAR(engine->voice.oscillatorPhases[0][0], std::fmod(before + 110.0 / 48000.0, 1.0), 1e-12);
}

TEST(Voice, LevelsAtTheFloorAreExactlySilent) {
  const struct {
    double level;
    bool silent;
  } levels[] = {{-60, true}, {-59.995, true}, {-59.98, false}};
  const uint32_t sources[] = {kOscALevel, kOscBLevel, kSubLevel};
  for (uint32_t source : sources) {
    for (const auto& l : levels) {
      SCOPED_TRACE(testing::Message() << "id " << source << " at " << l.level << " dB");
      auto engine = isolatedEngine(48000.0);
      setNow(*engine, kOscALevel, -60);
      setNow(*engine, kOscAWaveform, 1);
      setNow(*engine, kOscBWaveform, 2);
      setNow(*engine, source, l.level);
      engine->noteOn(40, 1.0, 1);
      double loudest = 0.0;
      for (const Frame& f : renderFrames(*engine, 4800)) loudest = std::max({loudest, std::fabs(f.left), std::fabs(f.right)});
      if (l.silent) {
        EXPECT_EQ(loudest, 0.0);
      } else {
        EXPECT_GT(loudest, 1e-4);
      }
    }
  }

  // A silent layer leaves the other untouched, whatever its own waveform.
  const auto renderWith = [](int silentWaveform) {
    auto engine = isolatedEngine(48000.0);
    setNow(*engine, kOscAWaveform, silentWaveform);
    setNow(*engine, kOscALevel, -60);
    setNow(*engine, kOscBLevel, -12);
    setNow(*engine, kOscBWaveform, 1);
    engine->noteOn(40, 1.0, 1);
    return channel(renderFrames(*engine, 4800), 0);
  };
  EXPECT_EQ(renderWith(0), renderWith(4));
}

TEST(Voice, OscillatorsHoldAt18PercentOfTheSampleRate) {
  const struct {
    double rate;
    int key;
    int tune;
    bool sub;
    double expectedHz;
  } cases[] = {
      {44100, 127, 24, false, 7938},  {44100, 127, 0, false, 7938}, {48000, 127, 24, false, 8640},
      {8000, 96, 0, false, 1440},     {44100, 127, 0, true, 7938},
      {384000, 127, 24, false, keyFrequency(127) * 4.0},  // far below the cap: not held
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, key " << c.key << (c.sub ? " sub +1 oct" : ""));
    auto engine = isolatedEngine(c.rate);
    setNow(*engine, kOscATune, c.tune);
    if (c.sub) {
      setNow(*engine, kOscALevel, -60);
      setNow(*engine, kSubLevel, -6);
      setNow(*engine, kSubOctave, 2);
    }
    EXPECT_NEAR(playedPitch(*engine, c.key) / c.expectedHz, 1.0, 1e-3);
  }
}

}  // namespace
}  // namespace bass
