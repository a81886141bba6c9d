// The render's WAV file: stereo 32-bit float, plain WAV while the file fits the 4 GiB that a
// RIFF header can state, RF64 beyond; written through OutputFile, so it replaces the target only
// when complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "outputfile.h"

namespace bass::render {

// The libsndfile format for a stereo float file of `frames` frames: SF_FORMAT_WAV, as always for
// files that fit, so their bytes do not change; SF_FORMAT_RF64 for longer ones.
int wavFileFormat(int64_t frames);

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { discard(); }

  // `frames` is how many frames will be written; it chooses the format.
  bool open(const std::string& path, int sampleRate, int64_t frames, std::string& error);
  bool write(const float* interleaved, int frames, std::string& error);
  // Completes the header and puts the file in place of the target.
  bool finish(std::string& error);
  // Drops what was written; the target stays as it was.
  void discard();

 private:
  SNDFILE* file_ = nullptr;
  OutputFile output_;
};

}  // namespace bass::render
