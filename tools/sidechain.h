// The sidechain signal for the "Kick Sidechain" input: a mono or stereo WAV or FLAC file read
// whole through libsndfile, at the render's sample rate.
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

// Fails with a message for a file that is missing, unreadable, not audio, at another rate than
// `sampleRate`, or with more than two channels.
bool readSidechain(const std::string& path, int sampleRate, SidechainSignal& signal, std::string& error);

}  // namespace bass::render
