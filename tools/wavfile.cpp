#include "wavfile.h"

#include <cstdint>

namespace bass::render {

namespace {

constexpr int kChannels = 2;
constexpr int64_t kBytesPerFrame = kChannels * sizeof(float);
// A RIFF header states the file's length less 8 bytes in 32 bits. The header chunks libsndfile
// writes before the samples (format, fact, peak, software name) take 144 bytes; this leaves room
// to spare.
constexpr int64_t kLargestPlainWavFile = 0xFFFFFFFFll + 8;
constexpr int64_t kHeaderAllowance = 4096;

}  // namespace

int wavFileFormat(int64_t frames) {
  const bool fits = frames <= (kLargestPlainWavFile - kHeaderAllowance) / kBytesPerFrame;
  return (fits ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_FLOAT;
}

bool WavWriter::open(const std::string& path, int sampleRate, int64_t frames, std::string& error) {
  discard();
  if (!output_.create(path, error)) return false;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = kChannels;
  info.format = wavFileFormat(frames);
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
  if (sf_writef_float(file_, interleaved, frames) != frames) {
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
