#include "wavfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bass::render {

namespace {

constexpr int kChannels = 2;
// A RIFF header states the file's length less 8 bytes in 32 bits. The header chunks libsndfile
// writes before the samples (format, fact, peak, software name) take 144 bytes; this leaves room
// to spare.
constexpr int64_t kLargestPlainWavFile = 0xFFFFFFFFll + 8;
constexpr int64_t kHeaderAllowance = 4096;

}  // namespace

int wavFileFormat(int64_t frames, int bits) {
  const int64_t bytesPerFrame = kChannels * bits / 8;
  const bool fits = frames <= (kLargestPlainWavFile - kHeaderAllowance) / bytesPerFrame;
  const int encoding = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
  return (fits ? SF_FORMAT_WAV : SF_FORMAT_RF64) | encoding;
}

double DitheredQuantizer::uniform() {
  // xorshift64*: fast, and the same sequence on every machine.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

void DitheredQuantizer::quantize(const float* input, int32_t* output, int count) {
  const double steps = std::ldexp(1.0, bits_ - 1);  // steps per unit of full scale
  const double lowest = -steps;
  const double highest = steps - 1.0;
  const int shift = 32 - bits_;
  for (int i = 0; i < count; ++i) {
    const double dither = uniform() - uniform();  // triangular, -1 to 1 step
    const double sample = std::isfinite(input[i]) ? static_cast<double>(input[i]) : 0.0;
    silentRun_ = sample == 0.0 ? std::min(silentRun_ + 1, kSilentRunBeforeStop) : 0;
    if (silentRun_ == kSilentRunBeforeStop) {
      output[i] = 0;
      continue;
    }
    const double level = std::clamp(std::floor(sample * steps + dither + 0.5), lowest, highest);
    output[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(level)) << shift);
  }
}

bool WavWriter::open(const std::string& path, int sampleRate, int64_t frames, std::string& error, int bits) {
  discard();
  bits_ = bits;
  quantizer_ = DitheredQuantizer(bits == 32 ? 24 : bits);
  if (!output_.create(path, error)) return false;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = kChannels;
  info.format = wavFileFormat(frames, bits);
  file_ = sf_open_fd(output_.descriptor(), SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    output_.discard();
    return false;
  }
  // Should the file end up small enough for a RIFF header after all, it gets one.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  sf_set_string(file_, SF_STR_SOFTWARE, "vornbass-render");
  return true;
}

bool WavWriter::write(const float* interleaved, int frames, std::string& error) {
  sf_count_t written = 0;
  if (bits_ == 32) {
    written = sf_writef_float(file_, interleaved, frames);
  } else {
    integers_.resize(static_cast<size_t>(frames) * kChannels);
    quantizer_.quantize(interleaved, integers_.data(), frames * kChannels);
    written = sf_writef_int(file_, integers_.data(), frames);
  }
  if (written != frames) {
    error = std::string("writing the WAV file failed: ") + sf_strerror(file_);
    return false;
  }
  return true;
}

bool WavWriter::finish(std::string& error) {
  if (file_ == nullptr) {
    error = "the WAV file is not open";
    return false;
  }
  // The header is completed at close; a failure there fails the render too.
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) {
    error = std::string("closing the WAV file failed: ") + sf_error_number(closed);
    output_.discard();
    return false;
  }
  return output_.commit(error);
}

void WavWriter::discard() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  output_.discard();
}

}  // namespace bass::render
