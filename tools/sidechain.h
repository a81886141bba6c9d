// The sidechain signal for the "Kick Sidechain" input: a mono or stereo WAV or FLAC file read
// through libsndfile, at the render's sample rate, as far as the render plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bass::render {

struct SidechainSignal {
  std::vector<float> left;
  std::vector<float> right;  // a mono file's one channel on both
  int sampleRate = 0;

  int64_t frames() const { return static_cast<int64_t>(left.size()); }
};

// Reads at most `framesNeeded` frames, in blocks, keeping only what was decoded: the length a
// file's header states is not trusted for memory. Fails with a message for a file that is
// missing, unreadable, not audio, at another rate than `sampleRate`, with more than two
// channels, that ends before its header says (when the render needs those frames), or that does
// not fit in memory.
bool readSidechain(const std::string& path, int sampleRate, int64_t framesNeeded, SidechainSignal& signal,
                   std::string& error);

}  // namespace bass::render
