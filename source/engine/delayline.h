// A delay buffer with a write index; sized only when the engine is prepared for a rate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bass {

struct DelayLine {
  std::vector<double> data;
  int64_t writeIndex = 0;
};

inline void resizeDelayLine(DelayLine& line, size_t size) {
  line.data.assign(size, 0.0);
  line.writeIndex = 0;
}

inline void clearDelayLine(DelayLine& line) {
  std::fill(line.data.begin(), line.data.end(), 0.0);
  line.writeIndex = 0;
}

inline int64_t delayLineSize(const DelayLine& line) { return static_cast<int64_t>(line.data.size()); }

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
  return line.data[i] + (r - floorR) * (line.data[next] - line.data[i]);
}

// Writes one value at the write index and advances it, wrapping at the line size.
inline void writeDelayLine(DelayLine& line, double value) {
  line.data[static_cast<size_t>(line.writeIndex)] = value;
  if (++line.writeIndex >= delayLineSize(line)) line.writeIndex = 0;
}

}  // namespace bass
