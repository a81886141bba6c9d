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
  int64_t size = 0;  // data.size(), kept so that a read or write does not work it out again
  int64_t writeIndex = 0;
  // 0 until the write index first wraps after a clear, then the size: the indices below the
  // larger of the two were written since the clear, the rest hold stale values.
  int64_t wrappedEnd = 0;
};

inline void resizeDelayLine(DelayLine& line, size_t size) {
  line.data.assign(size, 0.0);
  line.size = static_cast<int64_t>(size);
  line.writeIndex = 0;
  line.wrappedEnd = 0;
}

inline void clearDelayLine(DelayLine& line) {
  line.writeIndex = 0;
  line.wrappedEnd = 0;
}

inline int64_t delayLineSize(const DelayLine& line) { return line.size; }

// The end of the indices written since the last clear.
inline int64_t delayLineWrittenEnd(const DelayLine& line) { return std::max(line.writeIndex, line.wrappedEnd); }

// The value at index i, silence where nothing was written since the last clear.
inline double delayLineAt(const DelayLine& line, size_t i) {
  const double value = line.data.data()[i];
  return static_cast<int64_t>(i) < delayLineWrittenEnd(line) ? value : 0.0;
}

// Where a read `delay` samples behind the write index falls: the index at or before it, the one
// after (wrapping at the size) and the fraction between them.
struct DelayPosition {
  int64_t index;
  int64_t next;
  double fraction;
};

inline DelayPosition delayPosition(const DelayLine& line, double delay) {
  const int64_t size = line.size;
  double r = static_cast<double>(line.writeIndex) - delay;
  while (r < 0.0) r += static_cast<double>(size);
  // The position is at or above 0 now, where truncation is floor.
  int64_t i = static_cast<int64_t>(r);
  const double floorR = static_cast<double>(i);
  // A position a hair below 0 can round up to the size itself: that is position 0.
  if (i >= size) i -= size;
  return {i, i + 1 == size ? 0 : i + 1, r - floorR};
}

// Reads `delay` samples behind the write index, linearly interpolated; a delay of 1 to size - 2.
inline double readDelayLine(const DelayLine& line, double delay) {
  const DelayPosition p = delayPosition(line, delay);
  const double* const values = line.data.data();
  // Once the write index has wrapped, every index was written since the clear.
  if (line.wrappedEnd != 0) return values[p.index] + p.fraction * (values[p.next] - values[p.index]);
  const int64_t written = line.writeIndex;
  const double here = p.index < written ? values[p.index] : 0.0;
  const double after = p.next < written ? values[p.next] : 0.0;
  return here + p.fraction * (after - here);
}

// Writes one value at the write index and advances it, wrapping at the line size.
inline void writeDelayLine(DelayLine& line, double value) {
  line.data.data()[line.writeIndex] = value;
  if (++line.writeIndex >= line.size) {
    line.writeIndex = 0;
    line.wrappedEnd = line.size;
  }
}

// Two lines that are always sized, cleared and written together, so that they share their size,
// write index and written end, read `delay` samples behind: the position is worked out once,
// and each line gives what readDelayLine would.
inline void readDelayLinePair(const DelayLine lines[2], double delay, double out[2]) {
  const DelayLine& line = lines[0];
  const DelayPosition p = delayPosition(line, delay);
  const int64_t i = p.index;
  const int64_t next = p.next;
  const double fraction = p.fraction;
  if (line.wrappedEnd != 0) {  // every index was written since the clear
    for (int c = 0; c < 2; ++c) {
      const double* const values = lines[c].data.data();
      out[c] = values[i] + fraction * (values[next] - values[i]);
    }
    return;
  }
  const int64_t written = line.writeIndex;
  for (int c = 0; c < 2; ++c) {
    const double* const values = lines[c].data.data();
    const double here = i < written ? values[i] : 0.0;
    const double after = next < written ? values[next] : 0.0;
    out[c] = here + fraction * (after - here);
  }
}

// Writes one value into each line of such a pair and advances their shared write index.
inline void writeDelayLinePair(DelayLine lines[2], double first, double second) {
  const int64_t w = lines[0].writeIndex;
  lines[0].data.data()[w] = first;
  lines[1].data.data()[w] = second;
  int64_t next = w + 1;
  if (next >= lines[0].size) {
    next = 0;
    lines[0].wrappedEnd = lines[1].wrappedEnd = lines[0].size;
  }
  lines[0].writeIndex = lines[1].writeIndex = next;
}

// The values a run of n frames reads at a whole `delay` behind the write index while it writes
// one value per frame (writeDelayLineRun): with a delay of n to size - 1 no frame reads what an
// earlier frame of the run wrote, so all n are read before the run, as delayLineAt would.
inline void readDelayLineRun(const DelayLine& line, int64_t delay, double* out, int n) {
  const int64_t size = line.size;
  const int64_t written = delayLineWrittenEnd(line);
  const double* const values = line.data.data();
  int64_t index = line.writeIndex - delay;
  if (index < 0) index += size;
  if (n == 1) {  // a run of one frame, without the loops' set-up
    out[0] = index < written ? values[index] : 0.0;
    return;
  }
  // Up to the end of the buffer, then on from its start.
  const int first = static_cast<int>(std::min<int64_t>(n, size - index));
  if (line.wrappedEnd != 0) {  // every index was written since the clear
    for (int j = 0; j < first; ++j) out[j] = values[index + j];
    for (int j = first; j < n; ++j) out[j] = values[j - first];
    return;
  }
  for (int j = 0; j < first; ++j) out[j] = index + j < written ? values[index + j] : 0.0;
  for (int j = first; j < n; ++j) out[j] = j - first < written ? values[j - first] : 0.0;
}

// Writes n values from the write index on, as n calls of writeDelayLine would.
inline void writeDelayLineRun(DelayLine& line, const double* in, int n) {
  if (n == 1) {
    writeDelayLine(line, in[0]);
    return;
  }
  double* const values = line.data.data();
  const int64_t w = line.writeIndex;
  const int first = static_cast<int>(std::min<int64_t>(n, line.size - w));
  for (int j = 0; j < first; ++j) values[w + j] = in[j];
  if (first == n && w + n < line.size) {
    line.writeIndex = w + n;
    return;
  }
  line.wrappedEnd = line.size;
  for (int j = first; j < n; ++j) values[j - first] = in[j];
  line.writeIndex = n - first;
}

}  // namespace bass
