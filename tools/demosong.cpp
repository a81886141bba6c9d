#include "demosong.h"

#include <algorithm>
#include <iterator>

namespace bass::render {

namespace {

// One eighth-note step: a key (or a rest), accented or not, and whether it slides into the next
// note (held past the next note-on, so a legato patch glides instead of retriggering).
struct Step {
  int key;  // -1 rest
  bool accent;
  bool slide;
};

constexpr Step kRest{-1, false, false};
constexpr Step n(int key) { return {key, false, false}; }
constexpr Step accent(int key) { return {key, true, false}; }
constexpr Step slide(int key) { return {key, false, true}; }

// Am | F | G | Em, then again with a turnaround into the top.
constexpr Step kBars[][8] = {
    {accent(33), n(33), n(45), n(33), kRest, n(33), slide(43), n(45)},
    {accent(41), n(41), n(36), n(41), kRest, n(41), n(43), slide(45)},
    {accent(43), n(43), n(38), n(43), kRest, n(43), slide(40), n(38)},
    {accent(40), n(40), n(35), n(40), n(43), slide(44), accent(45), n(33)},
    {accent(33), n(33), n(45), n(33), kRest, n(33), slide(43), n(45)},
    {accent(41), n(41), n(36), n(41), kRest, n(41), n(43), slide(45)},
    {accent(43), n(43), n(38), n(43), kRest, slide(43), n(47), n(43)},
    {accent(45), n(43), n(40), slide(38), n(36), n(35), slide(33), n(45)},
};

constexpr double kGate = 0.55;          // of an eighth, for plain notes
constexpr double kSlideOverlap = 0.25;  // of an eighth past the next note-on
constexpr int kVelocity = 92;
constexpr int kAccentVelocity = 118;

}  // namespace

Sequence demoSequence(double bpm) {
  Sequence sequence;
  sequence.tempo.push_back({0.0, 0.0, bpm});
  const double eighth = 30.0 / bpm;  // seconds
  constexpr int kStepsPerBar = 8;
  const int barCount = static_cast<int>(std::size(kBars));

  for (int bar = 0; bar < barCount; ++bar) {
    for (int i = 0; i < kStepsPerBar; ++i) {
      const Step& step = kBars[bar][i];
      if (step.key < 0) continue;
      const double start = (bar * kStepsPerBar + i) * eighth;
      const double length = step.slide ? (1.0 + kSlideOverlap) * eighth : kGate * eighth;
      const int velocity = step.accent ? kAccentVelocity : kVelocity;
      sequence.events.push_back({start, MidiMessage::kNoteOn, 0, static_cast<uint8_t>(step.key), velocity});
      sequence.events.push_back({start + length, MidiMessage::kNoteOff, 0, static_cast<uint8_t>(step.key), 0});
    }
  }
  // A slide's note-off falls after the next note-on; no two events share a time.
  std::stable_sort(sequence.events.begin(), sequence.events.end(),
                   [](const SequenceEvent& a, const SequenceEvent& b) { return a.seconds < b.seconds; });
  sequence.lengthSeconds = barCount * kStepsPerBar * eighth;
  return sequence;
}

}  // namespace bass::render
