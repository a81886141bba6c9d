// A delay buffer with a write index; sized only when the engine is prepared for a rate. A clear
// only forgets what was written: values not written since then read as silence, so a reset on
// the audio thread costs the same however long the line (an echo line holds 8.1 s).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bass {

struct DelayLine {
  std::vector<double> data;
  int64_t writeIndex = 0;
  // 0 until the write index first wraps after a clear, then the size: the indices below the
  // larger of the two were written since the clear, the rest hold stale values.
  int64_t wrappedEnd = 0;
};

inline void resizeDelayLine(DelayLine& line, size_t size) {
  line.data.assign(size, 0.0);
  line.writeIndex = 0;
  line.wrappedEnd = 0;
}

inline void clearDelayLine(DelayLine& line) {
  line.writeIndex = 0;
  line.wrappedEnd = 0;
}

inline int64_t delayLineSize(const DelayLine& line) { return static_cast<int64_t>(line.data.size()); }

// The end of the indices written since the last clear.
inline int64_t delayLineWrittenEnd(const DelayLine& line) { return std::max(line.writeIndex, line.wrappedEnd); }

// The value at index i, silence where nothing was written since the last clear.
inline double delayLineAt(const DelayLine& line, size_t i) {
  const double value = line.data[i];
  return static_cast<int64_t>(i) < delayLineWrittenEnd(line) ? value : 0.0;
}

// Reads `delay` samples behind the write index, linearly interpolated.
inline double readDelayLine(const DelayLine& line, double delay) {
  const double size = static_cast<double>(line.data.size());
  double r = static_cast<double>(line.writeIndex) - delay;
  while (r < 0.0) r += size;
  // For a position at or above 0, truncation is floor.
  const double floorR = r >= 0.0 ? static_cast<double>(static_cast<int64_t>(r)) : std::floor(r);
  size_t i = static_cast<size_t>(floorR);
  // A position a hair below 0 can round up to the size itself: that is position 0.
  if (i >= line.data.size()) i -= line.data.size();
  const size_t next = i + 1 == line.data.size() ? 0 : i + 1;
  const double here = delayLineAt(line, i);
  const double after = delayLineAt(line, next);
  return here + (r - floorR) * (after - here);
}

// Writes one value at the write index and advances it, wrapping at the line size.
inline void writeDelayLine(DelayLine& line, double value) {
  line.data[static_cast<size_t>(line.writeIndex)] = value;
  if (++line.writeIndex >= delayLineSize(line)) {
    line.writeIndex = 0;
    line.wrappedEnd = delayLineSize(line);
  }
}

}  // namespace bass
