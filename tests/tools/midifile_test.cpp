// The MIDI file reader and its timing: what a file plays, when, and which files are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midifile.h"
#include "sequence.h"
#include "support/render_smf.h"

namespace bass::render {
namespace {

using rendertest::Bytes;
using rendertest::chunk;
using rendertest::smfFile;
using rendertest::SmfTrack;

struct Expected {
  double seconds;
  MidiMessage::Kind kind;
  int data1;
  int value;
};

Sequence parseOk(const Bytes& bytes, double bpm = 124.0, bool overrideTempo = false) {
  MidiFile file;
  std::string error;
  EXPECT_TRUE(parseMidiFile(bytes, file, error)) << error;
  return sequenceFromMidi(file, bpm, overrideTempo);
}

void expectEvents(const Sequence& sequence, const std::vector<Expected>& expected) {
  ASSERT_EQ(sequence.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_NEAR(sequence.events[i].seconds, expected[i].seconds, 1e-9);
    EXPECT_EQ(sequence.events[i].kind, expected[i].kind);
    EXPECT_EQ(sequence.events[i].data1, expected[i].data1);
    EXPECT_EQ(sequence.events[i].value, expected[i].value);
  }
}

constexpr auto kOn = MidiMessage::kNoteOn;
constexpr auto kOff = MidiMessage::kNoteOff;

TEST(MidiFile, FormatZeroWithRunningStatusAndATempoChange) {
  // 480 ticks per quarter; 120 BPM, then 240 BPM from tick 960. A note-on with velocity 0 is a
  // note-off; running status carries across the tempo meta event.
  const Bytes file = smfFile(0, 480,
                             {SmfTrack()
                                  .tempo(0, 500000)
                                  .event(0, {0x90, 45, 100})
                                  .event(480, {45, 0})
                                  .event(0, {47, 90})
                                  .tempo(480, 250000)
                                  .event(240, {47, 0})
                                  .end(240)
                                  .chunk()});
  const Sequence sequence = parseOk(file);
  expectEvents(sequence, {{0.0, kOn, 45, 100}, {0.5, kOff, 45, 0}, {0.5, kOn, 47, 90}, {1.125, kOff, 47, 0}});
  EXPECT_NEAR(sequence.lengthSeconds, 1.25, 1e-9);
  // The musical position follows the tempo map: 2 quarters at 1 s, then 4 quarters per second.
  EXPECT_NEAR(sequence.quartersAt(0.5), 1.0, 1e-9);
  EXPECT_NEAR(sequence.quartersAt(1.25), 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(sequence.tempoAt(0.9), 120.0);
  EXPECT_DOUBLE_EQ(sequence.tempoAt(1.0), 240.0);
}

TEST(MidiFile, FormatOneMergesTracksKeepingFileOrderOnTies) {
  // A conductor track with the tempo, two note tracks whose events meet at tick 96.
  const Bytes file = smfFile(1, 96,
                             {SmfTrack().tempo(0, 1000000).end(0).chunk(),
                              SmfTrack().event(0, {0x91, 33, 80}).event(96, {0x81, 33, 0}).end(0).chunk(),
                              SmfTrack()
                                  .event(96, {0x92, 36, 81})
                                  .event(48, {0xB2, 64, 127})
                                  .event(0, {0xE2, 0x00, 0x60})
                                  .event(48, {0x82, 36, 0})
                                  .end(0)
                                  .chunk()});
  const Sequence sequence = parseOk(file);
  expectEvents(sequence, {{0.0, kOn, 33, 80},
                          {1.0, kOff, 33, 0},
                          {1.0, kOn, 36, 81},
                          {1.5, MidiMessage::kController, 64, 127},
                          {1.5, MidiMessage::kPitchBend, 0, 0x60 << 7},
                          {2.0, kOff, 36, 0}});
  EXPECT_EQ(sequence.events[1].channel, 1);
  EXPECT_EQ(sequence.events[2].channel, 2);
  EXPECT_NEAR(sequence.lengthSeconds, 2.0, 1e-9);
}

TEST(MidiFile, SkipsWhatItDoesNotPlayAndToleratesAMissingEndOfTrack) {
  // An unknown chunk, a system-exclusive message, a program change, a text meta event; the
  // track then stops at its chunk's end without an end-of-track event. No tempo: 120 BPM.
  const Bytes file = smfFile(0, 100,
                             {chunk("XFIH", {1, 2, 3}),
                              SmfTrack()
                                  .event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
                                  .event(0, {0xC0, 5})
                                  .event(0, {0xFF, 0x01, 0x02, 'h', 'i'})
                                  .event(50, {0x90, 40, 64})
                                  .event(150, {0x80, 40, 0})
                                  .chunk()});
  const Sequence sequence = parseOk(file);
  expectEvents(sequence, {{0.25, kOn, 40, 64}, {1.0, kOff, 40, 0}});
  EXPECT_NEAR(sequence.lengthSeconds, 1.0, 1e-9);
}

TEST(MidiFile, TimingFromSmpteFramesOrFromAGivenTempo) {
  // SMPTE: 25 frames of 40 ticks, 1000 ticks per second; the tempo only sets the position.
  const Bytes smpte = smfFile(0, 0xE728, {SmfTrack().event(500, {0x90, 45, 100}).end(250).chunk()});
  const Sequence fromFrames = parseOk(smpte, 150.0);
  expectEvents(fromFrames, {{0.5, kOn, 45, 100}});
  EXPECT_NEAR(fromFrames.lengthSeconds, 0.75, 1e-9);
  EXPECT_NEAR(fromFrames.quartersAt(0.5), 1.25, 1e-9);

  // A given tempo replaces the file's own map.
  const Bytes ticks = smfFile(0, 480, {SmfTrack().tempo(0, 250000).event(960, {0x90, 45, 100}).end(0).chunk()});
  expectEvents(parseOk(ticks, 60.0, true), {{2.0, kOn, 45, 100}});
  expectEvents(parseOk(ticks), {{0.5, kOn, 45, 100}});
}

TEST(MidiFile, RefusesBrokenFilesWithAReason) {
  const Bytes note = SmfTrack().event(0, {0x90, 45, 100}).end(10).chunk();
  Bytes shortHeader = smfFile(0, 96, {note});
  shortHeader[7] = 5;  // MThd length 5
  Bytes truncated = smfFile(0, 96, {note});
  truncated.resize(truncated.size() - 2);
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a Standard MIDI File"},
      {"not midi", Bytes(40, 'x'), "not a Standard MIDI File"},
      {"header length", shortHeader, "bad length"},
      {"format 2", smfFile(2, 96, {note}), "format 2"},
      {"division 0", smfFile(0, 0, {note}), "0 ticks per quarter"},
      {"bad SMPTE rate", smfFile(0, 0xE628, {note}), "SMPTE"},
      {"no track", smfFile(0, 96, {chunk("XFIH", {1})}), "no track"},
      {"truncated track", truncated, "track 1 is truncated"},
      {"no status", smfFile(0, 96, {SmfTrack().event(0, {45, 100}).chunk()}), "without a status byte"},
      {"cut event", smfFile(0, 96, {SmfTrack().event(0, {0x90, 45}).chunk()}), "ends inside an event"},
      {"long number", smfFile(0, 96, {chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 45, 100})}),
       "longer than 4 bytes"},
      {"stray status", smfFile(0, 96, {SmfTrack().event(0, {0xF4}).chunk()}), "unexpected status byte 0xF4"},
      {"status as data", smfFile(0, 96, {SmfTrack().event(0, {0x90, 45, 0x90}).chunk()}), "where a data byte"},
      {"meta too long", smfFile(0, 96, {SmfTrack().event(0, {0xFF, 0x01, 0x09, 'a'}).chunk()}),
       "ends inside a meta event"},
      {"bad second track", smfFile(1, 96, {note, SmfTrack().event(0, {0xF4}).chunk()}), "track 2 has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFile file;
    file.format = 7;
    std::string error;
    EXPECT_FALSE(parseMidiFile(c.bytes, file, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(file.format, 7);  // untouched on failure
  }
}

TEST(MidiFile, ReadingAMissingFileSaysWhy) {
  MidiFile file;
  std::string error;
  EXPECT_FALSE(readMidiFile("/nonexistent/song.mid", file, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace bass::render
