// Standard MIDI File reader: formats 0 and 1, running status, tempo and time-signature meta
// events, note and controller messages. Everything else in a file is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bass::render {

// One channel message kept from a track, at its absolute tick.
struct MidiMessage {
  enum Kind : uint8_t { kNoteOn, kNoteOff, kController, kPitchBend };
  int64_t tick = 0;
  Kind kind = kNoteOn;
  uint8_t channel = 0;  // 0-15
  uint8_t data1 = 0;    // key or controller number; unused for pitch bend
  int value = 0;        // velocity 0-127, controller value 0-127, or pitch bend 0-16383 (8192 centre)
};

struct MidiTempoChange {
  int64_t tick = 0;
  int64_t microsecondsPerQuarter = 500000;
};

struct MidiFile {
  int format = 0;
  int trackCount = 0;  // track chunks actually read
  // Division: either ticks per quarter note, or SMPTE frames per second times ticks per frame.
  int ticksPerQuarter = 0;       // 0 when the file uses SMPTE time
  double smpteTicksPerSecond = 0.0;
  std::vector<MidiMessage> messages;     // merged from all tracks, by tick; file order kept on ties
  std::vector<MidiTempoChange> tempos;   // by tick
  int timeSigNumerator = 4;              // the first time signature in the file, if any
  int timeSigDenominator = 4;
  int64_t endTick = 0;                   // the latest end of any track
};

// Parses a whole file image. On failure returns false with an English reason in `error`.
bool parseMidiFile(const std::vector<uint8_t>& bytes, MidiFile& file, std::string& error);

// Reads and parses `path`; the reason names the file's problem, not the path.
bool readMidiFile(const std::string& path, MidiFile& file, std::string& error);

}  // namespace bass::render
