// The render's WAV file: stereo 32-bit float, or 16 or 24-bit integer with TPDF dither; plain WAV
// while the file fits the 4 GiB that a RIFF header can state, RF64 beyond; written through
// OutputFile, so it replaces the target only when complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outputfile.h"

namespace bass::render {

// Bits per sample: 32 is float, 16 and 24 are integers.
// The libsndfile format for a stereo file of `frames` frames: SF_FORMAT_WAV, as always for files
// that fit, so their bytes do not change; SF_FORMAT_RF64 for longer ones.
int wavFileFormat(int64_t frames, int bits = 32);

// Turns float samples into integers of `bits` (16 or 24) bits, left-aligned in 32 as libsndfile
// takes them: each gets triangular (TPDF) dither of one step peak either side before rounding,
// then is clipped to the format's range. Digital silence stays silent: once the input has been
// exactly zero for a short run, zeros are written without dither until a sound comes, so a render
// ends in zeros after its tail as it does in float. The dither's generator has a fixed start and
// advances on every sample, so the same samples give the same file.
class DitheredQuantizer {
 public:
  // Exact zeros in a row (interleaved samples) after which the dither stops.
  static constexpr int kSilentRunBeforeStop = 64;

  explicit DitheredQuantizer(int bits) : bits_(bits) {}
  void quantize(const float* input, int32_t* output, int count);

 private:
  double uniform();  // 0 <= u < 1
  int bits_;
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
  int silentRun_ = 0;  // exact zeros just before the next sample, up to kSilentRunBeforeStop
};

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { discard(); }

  // `frames` is how many frames will be written; it chooses the format with `bits`.
  bool open(const std::string& path, int sampleRate, int64_t frames, std::string& error, int bits = 32);
  bool write(const float* interleaved, int frames, std::string& error);
  // Completes the header and puts the file in place of the target.
  bool finish(std::string& error);
  // Drops what was written; the target stays as it was.
  void discard();

 private:
  SNDFILE* file_ = nullptr;
  OutputFile output_;
  int bits_ = 32;
  DitheredQuantizer quantizer_{24};
  std::vector<int32_t> integers_;
};

}  // namespace bass::render
