// What the renderer plays: note and controller events on a time line in seconds, and the tempo
// map that gives the host's musical position (quarter notes) and tempo at any moment.
#pragma once

#include <cstdint>
#include <vector>

#include "midifile.h"

namespace bass::render {

struct SequenceEvent {
  double seconds = 0.0;
  MidiMessage::Kind kind = MidiMessage::kNoteOn;
  uint8_t channel = 0;
  uint8_t data1 = 0;  // key or controller number
  int value = 0;      // as in MidiMessage
};

// From `seconds` on, the tempo is `bpm`, and at `seconds` the song stands at `quarters`.
struct TempoSegment {
  double seconds = 0.0;
  double quarters = 0.0;
  double bpm = 120.0;
};

struct Sequence {
  std::vector<SequenceEvent> events;  // by time
  std::vector<TempoSegment> tempo;    // never empty; the first segment starts at 0 s
  double lengthSeconds = 0.0;
  int timeSigNumerator = 4;
  int timeSigDenominator = 4;

  double quartersAt(double seconds) const;
  double tempoAt(double seconds) const;
};

// A file with ticks per quarter note follows its own tempo map (120 BPM until its first tempo
// event) unless `overrideTempo` is set, in which case every tick is timed at `bpm`. A file in
// SMPTE time is timed by its frames; `bpm` then only sets the musical position.
Sequence sequenceFromMidi(const MidiFile& file, double bpm, bool overrideTempo);

}  // namespace bass::render
