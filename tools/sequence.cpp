#include "sequence.h"

#include <algorithm>

namespace bass::render {

namespace {

const TempoSegment& segmentAt(const std::vector<TempoSegment>& tempo, double seconds) {
  auto after = std::upper_bound(tempo.begin(), tempo.end(), seconds,
                                [](double s, const TempoSegment& segment) { return s < segment.seconds; });
  return after == tempo.begin() ? tempo.front() : *(after - 1);
}

// Converts ticks to seconds along the file's tempo changes (or one fixed tempo).
class TickClock {
 public:
  TickClock(const MidiFile& file, double bpm, bool overrideTempo) : file_(file) {
    if (file.ticksPerQuarter == 0) return;
    if (overrideTempo) {
      points_.push_back({0, 0.0, 60.0 / bpm});
      return;
    }
    points_.push_back({0, 0.0, 0.5});
    for (const MidiTempoChange& change : file.tempos) {
      const double secondsPerQuarter = change.microsecondsPerQuarter * 1e-6;
      Point& last = points_.back();
      if (change.tick == last.tick) {
        last.secondsPerQuarter = secondsPerQuarter;  // a later change at the same tick wins
        continue;
      }
      points_.push_back({change.tick, seconds(change.tick), secondsPerQuarter});
    }
  }

  double seconds(int64_t tick) const {
    if (file_.ticksPerQuarter == 0) return tick / file_.smpteTicksPerSecond;
    auto after = std::upper_bound(points_.begin(), points_.end(), tick,
                                  [](int64_t t, const Point& point) { return t < point.tick; });
    const Point& point = after == points_.begin() ? points_.front() : *(after - 1);
    return point.seconds + (tick - point.tick) * point.secondsPerQuarter / file_.ticksPerQuarter;
  }

  // The tempo map in seconds and quarter notes.
  std::vector<TempoSegment> segments(double bpm) const {
    std::vector<TempoSegment> result;
    if (points_.empty()) {
      result.push_back({0.0, 0.0, bpm});
      return result;
    }
    for (const Point& point : points_) {
      result.push_back({point.seconds, static_cast<double>(point.tick) / file_.ticksPerQuarter,
                        60.0 / point.secondsPerQuarter});
    }
    return result;
  }

 private:
  struct Point {
    int64_t tick;
    double seconds;
    double secondsPerQuarter;
  };
  const MidiFile& file_;
  std::vector<Point> points_;
};

}  // namespace

double Sequence::quartersAt(double seconds) const {
  const TempoSegment& segment = segmentAt(tempo, seconds);
  return segment.quarters + (seconds - segment.seconds) * segment.bpm / 60.0;
}

double Sequence::tempoAt(double seconds) const { return segmentAt(tempo, seconds).bpm; }

Sequence sequenceFromMidi(const MidiFile& file, double bpm, bool overrideTempo) {
  const TickClock clock(file, bpm, overrideTempo);
  Sequence sequence;
  sequence.tempo = clock.segments(bpm);
  sequence.timeSigNumerator = file.timeSigNumerator;
  sequence.timeSigDenominator = file.timeSigDenominator;
  sequence.events.reserve(file.messages.size());
  for (const MidiMessage& message : file.messages) {
    sequence.events.push_back(
        {clock.seconds(message.tick), message.kind, message.channel, message.data1, message.value});
  }
  sequence.lengthSeconds = clock.seconds(file.endTick);
  if (!sequence.events.empty()) sequence.lengthSeconds = std::max(sequence.lengthSeconds, sequence.events.back().seconds);
  return sequence;
}

}  // namespace bass::render
