// Note handling on the engine's key table: last-note priority, legato and retrigger, the
// sustain pedal, the audition key, note identifiers and velocities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/notetable.h"
#include "support/engine_probe.h"

namespace bass {
namespace {

using enginetest::channel;
using enginetest::isolateLayerA;
using enginetest::renderFrames;
using enginetest::rmsOf;
using enginetest::samplesIn;
using enginetest::setNow;

std::unique_ptr<Engine> preparedEngine() {
  auto engine = std::make_unique<Engine>();
  engine->prepare(48000.0);
  return engine;
}

// Plays a script of events, 10 ms apart: "+k" presses key k (note id k), "-k" releases it,
// "P" / "p" put the sustain pedal down / up, "A" starts an audition.
void play(Engine& engine, const std::string& script) {
  std::istringstream tokens(script);
  std::string token;
  bool first = true;
  while (tokens >> token) {
    if (!first) renderFrames(engine, 480);
    first = false;
    if (token == "P") {
      engine.setParameter(kSustainPedal, 1.0);
    } else if (token == "p") {
      engine.setParameter(kSustainPedal, 0.0);
      engine.releaseSustainedKeys();
    } else if (token == "A") {
      engine.startAudition();
    } else {
      const int key = std::stoi(token.substr(1));
      if (token[0] == '+') engine.noteOn(key, 1.0, key);
      else engine.noteOff(key, key);
    }
  }
}

TEST(Notes, LastNotePrioritySustainAndAuditionDecideKeyAndAttack) {
  const struct {
    const char* script;
    bool legato;
    int expectedNote;  // -1: the voice is released
    bool lastEventAttacks;
  } cases[] = {
      {"+40", true, 40, true},
      {"+40 +43", true, 43, false},
      {"+40 +43", false, 43, true},
      {"+40 +43 -43", true, 40, false},
      {"+40 +43 -43", false, 40, false},  // falling back never retriggers
      {"+40 +43 +47 -43", true, 47, false},
      {"+40 +43 +47 -47 -43", false, 40, false},
      {"+40 +43 -40 -43", true, -1, false},
      {"+40 +43 +40", false, 40, true},  // pressing an older key again makes it the newest
      {"+40 +43 +40 -40", true, 43, false},
      {"P +40 -40", true, 40, false},
      {"P +40 -40 +43 -43", true, 43, false},
      {"P +40 -40 +43 -43 p", true, -1, false},
      {"P +40 +43 -43 p", false, 40, false},
      {"+40 P -40 p", true, -1, false},
      {"P +40 -40 +40 p", true, 40, false},
      {"P +40 -40 p P +43", true, 43, true},
      {"+40 p", true, 40, false},
      {"A", true, 33, true},
      {"+40 A", true, 33, false},
      {"+40 A", false, 33, true},
      {"+40 A -33", true, 40, false},  // any note-off for key 33 ends the audition early
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.script << "\" legato " << c.legato);
    auto engine = preparedEngine();
    setNow(*engine, kLegato, c.legato ? 1 : 0);
    play(*engine, c.script);
    EXPECT_EQ(engine->notes.current, c.expectedNote);
    EXPECT_EQ(engine->voice.ampStage == kAttack, c.lastEventAttacks);
    if (c.expectedNote >= 0) {
      EXPECT_DOUBLE_EQ(engine->voice.targetFrequency, keyFrequency(c.expectedNote));
    } else {
      EXPECT_EQ(engine->voice.ampStage, kRelease);
      EXPECT_EQ(engine->voice.subStage, kRelease);
    }
  }
}

TEST(Notes, ANoteFromSilenceStartsAtItsPitchWithAFreshAttack) {
  for (double glide : {0.0, 35.0, 500.0}) {
    for (int legato : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "glide " << glide << " legato " << legato);
      auto engine = preparedEngine();
      setNow(*engine, kGlide, glide);
      setNow(*engine, kLegato, legato);
      play(*engine, "+30 -30");
      renderFrames(*engine, 4800);
      const double tail = engine->voice.ampLevel;
      engine->noteOn(60, 0.8, 5);
      EXPECT_EQ(engine->voice.currentFrequency, keyFrequency(60));
      EXPECT_EQ(engine->voice.ampStage, kAttack);
      EXPECT_EQ(engine->voice.subStage, kAttack);
      EXPECT_EQ(engine->voice.filterEnvelope, 1.0);
      EXPECT_EQ(engine->voice.ampLevel, tail);  // the attack starts where the release stands
    }
  }
}

TEST(Notes, LegatoMovesGlideBothWaysWithoutANewAttack) {
  auto engine = preparedEngine();
  setNow(*engine, kGlide, 35);
  play(*engine, "+40");
  renderFrames(*engine, 4800);
  const int32_t stage = engine->voice.ampStage;
  const double envelope = engine->voice.filterEnvelope;
  engine->noteOn(43, 1.0, 43);
  EXPECT_EQ(engine->voice.ampStage, stage);
  EXPECT_EQ(engine->voice.filterEnvelope, envelope);
  EXPECT_EQ(engine->voice.currentFrequency, keyFrequency(40));
  renderFrames(*engine, samplesIn(0.5, 48000.0));
  EXPECT_NEAR(engine->voice.currentFrequency, keyFrequency(43), 0.01);

  engine->noteOff(43, 43);
  EXPECT_EQ(engine->notes.current, 40);
  EXPECT_NE(engine->voice.ampStage, kAttack);
  renderFrames(*engine, samplesIn(0.035, 48000.0));
  const double expected = keyFrequency(40) + (keyFrequency(43) - keyFrequency(40)) * std::exp(-1.0);
  EXPECT_NEAR(engine->voice.currentFrequency, expected, 0.05);

  engine->noteOff(40, 40);
  EXPECT_EQ(engine->voice.ampStage, kRelease);
  EXPECT_EQ(engine->voice.subStage, kRelease);
  EXPECT_EQ(engine->voice.targetFrequency, keyFrequency(40));  // the tail keeps its pitch
}

TEST(Notes, WithoutGlideAFallBackJumpsAtTheNextSample) {
  auto engine = preparedEngine();
  setNow(*engine, kGlide, 0);
  play(*engine, "+40 +43");
  EXPECT_EQ(engine->voice.currentFrequency, keyFrequency(43));
  engine->noteOff(43, 43);
  engine->renderSample(0.0);
  EXPECT_EQ(engine->voice.currentFrequency, keyFrequency(40));
}

TEST(Notes, AuditionOverAHeldKeyGlidesThereAndFallsBack) {
  auto engine = preparedEngine();
  play(*engine, "+40");
  renderFrames(*engine, 4800);
  engine->startAudition();
  EXPECT_EQ(engine->notes.current, 33);
  EXPECT_EQ(engine->notes.ids[33], kAuditionNoteId);
  EXPECT_EQ(engine->voice.noteVelocity, kAuditionVelocity);
  EXPECT_NE(engine->voice.ampStage, kAttack);
  EXPECT_EQ(engine->voice.currentFrequency, keyFrequency(40));
  renderFrames(*engine, samplesIn(1.5, 48000.0));
  EXPECT_EQ(engine->notes.current, 40);
  EXPECT_NE(engine->voice.ampStage, kAttack);
  EXPECT_NE(engine->voice.ampStage, kRelease);
  EXPECT_EQ(engine->voice.targetFrequency, keyFrequency(40));
}

TEST(Notes, NoteOffForAnotherPressOfTheKeyIsIgnored) {
  const struct {
    int32_t onId;
    int32_t offId;
    bool releases;
  } cases[] = {{7, 9, false}, {7, 7, true}, {7, -1, true}, {-1, 9, true}, {0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.onId << " off " << c.offId);
    auto engine = preparedEngine();
    engine->noteOn(40, 1.0, c.onId);
    engine->noteOff(40, c.offId);
    EXPECT_EQ(engine->notes.held[40] == 0, c.releases);
    EXPECT_EQ(engine->notes.current, c.releases ? -1 : 40);
  }
}

TEST(Notes, InvalidNoteEventsChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int key;
    double velocity;
  } noteOns[] = {{40, 0.0}, {40, -0.5}, {40, nan}, {40, inf}, {-1, 1.0}, {128, 1.0}, {1000, 0.5}};
  for (const auto& n : noteOns) {
    SCOPED_TRACE(testing::Message() << "key " << n.key << " velocity " << n.velocity);
    auto engine = preparedEngine();
    play(*engine, "+50");
    const auto before = std::make_unique<Engine>(*engine);
    engine->noteOn(n.key, n.velocity, 3);
    engine->noteOff(n.key < 0 || n.key > 127 ? n.key : 128, -1);
    EXPECT_EQ(engine->notes.counter, before->notes.counter);
    EXPECT_EQ(engine->notes.current, 50);
    EXPECT_EQ(engine->voice.noteVelocity, before->voice.noteVelocity);
    EXPECT_EQ(engine->voice.ampStage, before->voice.ampStage);
    EXPECT_EQ(engine->voice.filterEnvelope, before->voice.filterEnvelope);
    for (int key = 0; key < kNumKeys; ++key) {
      ASSERT_EQ(engine->notes.held[key], before->notes.held[key]) << key;
      ASSERT_EQ(engine->notes.ids[key], before->notes.ids[key]) << key;
    }
  }
}

TEST(Notes, VelocityIsShapedAndScalesTheVoice) {
  const struct {
    double velocity;
    double gain;
  } cases[] = {{1.5, 1.0}, {1.0, 1.0}, {0.5, std::pow(0.5, 0.8)}, {0.01, std::pow(0.01, 0.8)}};
  const auto level = [](double velocity) {
    auto engine = preparedEngine();
    isolateLayerA(*engine);
    setNow(*engine, kOscALevel, -40);  // far below the output's tanh
    setNow(*engine, kSubLevel, -40);
    engine->noteOn(45, velocity, 1);
    EXPECT_EQ(engine->notes.velocities[45], engine->voice.noteVelocity);
    const auto left = channel(renderFrames(*engine, samplesIn(0.5, 48000.0)), 0);
    return std::make_pair(engine->voice.noteVelocity, rmsOf(left, 14400, left.size()));
  };
  const double full = level(1.0).second;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.velocity);
    const auto [gain, rms] = level(c.velocity);
    EXPECT_DOUBLE_EQ(gain, c.gain);
    EXPECT_NEAR(rms / full, c.gain, 1e-3 * c.gain);
  }
}

// The largest second difference of the left output within 10 ms either side of a change of key
// played with `second` velocity over a key held at `first` (default patch, legato).
double largestBendAroundKeyChange(double first, double second, bool legato) {
  auto engine = preparedEngine();
  setNow(*engine, kLegato, legato ? 1 : 0);
  engine->noteOn(40, first, 1);
  renderFrames(*engine, samplesIn(0.3, 48000.0) - 480);
  std::vector<double> left = channel(renderFrames(*engine, 480), 0);
  engine->noteOn(43, second, 2);
  const std::vector<double> after = channel(renderFrames(*engine, 480), 0);
  left.insert(left.end(), after.begin(), after.end());
  double largest = 0.0;
  for (size_t i = 1; i + 1 < left.size(); ++i)
    largest = std::max(largest, std::fabs(left[i + 1] - 2.0 * left[i] + left[i - 1]));
  return largest;
}

// A new velocity on a note change glides in with the parameters' 8 ms smoothing, so it bends
// the waveform no more than the same note change does at either velocity alone; a legato move
// and a retrigger alike, softer and louder.
TEST(Notes, ANewVelocityOnANoteChangeDoesNotClick) {
  const double first = 120.0 / 127.0;
  for (bool legato : {true, false}) {
    SCOPED_TRACE(legato ? "legato" : "retrigger");
    for (double second : {60.0 / 127.0, 1.0}) {
      const double equal = std::max(largestBendAroundKeyChange(first, first, legato),
                                    largestBendAroundKeyChange(second, second, legato));
      EXPECT_LE(largestBendAroundKeyChange(first, second, legato), equal)
          << "velocity " << second * 127.0 << " after 120";
    }
  }
}

// The output gain glides toward each new velocity, but a note that finds both envelopes idle,
// and every reset, set it at once: a note from silence starts at its own level.
TEST(Notes, TheOutputGainGlidesToANewVelocityExceptFromSilence) {
  const double quiet = std::pow(0.3, 0.8);
  const int eightMs = samplesIn(0.008, 48000.0);
  {
    SCOPED_TRACE("from silence, after a loud note has died away");
    auto engine = preparedEngine();
    engine->noteOn(40, 1.0, 1);
    renderFrames(*engine, 4800);
    engine->noteOff(40, 1);
    for (int i = 0; i < 20 && engine->voice.ampStage != kIdle; ++i) renderFrames(*engine, 48000);
    ASSERT_EQ(engine->voice.ampStage, kIdle);
    ASSERT_EQ(engine->voice.subStage, kIdle);
    engine->noteOn(45, 0.3, 2);
    EXPECT_EQ(engine->voice.velocityGain, quiet);
    engine->startAudition();  // over a sounding note: a glide
    renderFrames(*engine, 1);
    EXPECT_LT(engine->voice.velocityGain, 0.5 * (quiet + kAuditionVelocity));
  }
  {
    SCOPED_TRACE("a retrigger during the release tail glides over 8 ms");
    auto engine = preparedEngine();
    engine->noteOn(40, 1.0, 1);
    renderFrames(*engine, 4800);
    engine->noteOff(40, 1);
    renderFrames(*engine, 480);
    ASSERT_EQ(engine->voice.ampStage, kRelease);
    engine->noteOn(45, 0.3, 2);
    EXPECT_EQ(engine->voice.velocityGain, 1.0);
    renderFrames(*engine, eightMs);
    // One time constant: 63 % of the way.
    EXPECT_NEAR(engine->voice.velocityGain, 1.0 - (1.0 - quiet) * (1.0 - std::exp(-1.0)), 1e-3);
    renderFrames(*engine, 5 * eightMs);
    EXPECT_NEAR(engine->voice.velocityGain, quiet, 1e-2 * (1.0 - quiet));
  }
  {
    SCOPED_TRACE("a reset sets the gain to the velocity");
    auto engine = preparedEngine();
    engine->noteOn(40, 1.0, 1);
    renderFrames(*engine, 480);
    engine->noteOn(43, 0.3, 2);
    renderFrames(*engine, 10);
    engine->reset();
    EXPECT_EQ(engine->voice.velocityGain, quiet);
  }
}

}  // namespace
}  // namespace bass
