// The example files in the repository's examples/ folder: what the generator makes, and what a
// render of them needs (the bass line's notes and length, the kick's beats and silences).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examplefiles.h"
#include "midifile.h"
#include "sequence.h"

namespace bass::render {
namespace {

const std::string kExamples = std::string(VORNBASS_SOURCE_DIR) + "/examples/";

TEST(ExampleFiles, TheCommittedFilesAreWhatTheGeneratorMakes) {
  // scripts/make-examples.sh writes them; run it after changing the generator.
  std::ifstream midiIn(kExamples + "bassline.mid", std::ios::binary);
  const std::vector<uint8_t> midi((std::istreambuf_iterator<char>(midiIn)), std::istreambuf_iterator<char>());
  EXPECT_EQ(midi, exampleBassLine());

  SF_INFO info{};
  SNDFILE* file = sf_open((kExamples + "kick.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> stored(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_read_short(file, stored.data(), info.frames), info.frames);
  sf_close(file);
  EXPECT_EQ(info.samplerate, kExampleSampleRate);
  EXPECT_EQ(info.channels, 1);
  const std::vector<float> kick = exampleKickTrack();
  ASSERT_EQ(stored.size(), kick.size());
  // Within a step of the generator's rounding: another maths library may round a sample the
  // other way.
  int largest = 0;
  for (size_t i = 0; i < kick.size(); ++i)
    largest = std::max(largest, std::abs(stored[i] - static_cast<int>(std::lround(kick[i] * 32767.0))));
  EXPECT_LE(largest, 1);
}

TEST(ExampleFiles, TwoBarsOfSixteenthsAfterEachBeatAndAKickOnEveryBeat) {
  MidiFile midi;
  std::string error;
  ASSERT_TRUE(parseMidiFile(exampleBassLine(), midi, error)) << error;
  const Sequence sequence = sequenceFromMidi(midi, 120.0, false);  // the file's own tempo, not this one
  const double beat = 60.0 / kExampleTempo;
  EXPECT_NEAR(sequence.tempoAt(0.0), kExampleTempo, 1e-3);
  EXPECT_NEAR(sequence.lengthSeconds, 8 * beat, 1e-5);
  int notes = 0;
  for (const SequenceEvent& event : sequence.events) {
    if (event.kind != MidiMessage::kNoteOn) continue;
    ++notes;
    const double sixteenths = event.seconds / (beat / 4);
    EXPECT_NEAR(sixteenths, std::round(sixteenths), 1e-4);
    EXPECT_NE(static_cast<int>(std::round(sixteenths)) % 4, 0) << "the beats are the kick's";
  }
  EXPECT_EQ(notes, 24);

  // Each kick starts on its beat at about -1 dBFS and is silent well before the next.
  const std::vector<float> kick = exampleKickTrack();
  ASSERT_EQ(kick.size(), static_cast<size_t>(std::lround(8 * beat * kExampleSampleRate)));
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const size_t start = static_cast<size_t>(std::lround(k * beat * kExampleSampleRate));
    float loudest = 0.0f;
    for (size_t i = start; i < start + kExampleSampleRate / 20; ++i) loudest = std::max(loudest, std::fabs(kick[i]));
    EXPECT_NEAR(20.0 * std::log10(loudest), -1.0, 0.5);
    for (size_t i = start + static_cast<size_t>(0.36 * kExampleSampleRate);
         i < std::min(kick.size(), start + static_cast<size_t>(0.48 * kExampleSampleRate)); ++i)
      ASSERT_EQ(kick[i], 0.0f) << i;
  }
}

}  // namespace
}  // namespace bass::render
