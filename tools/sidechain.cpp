#include "sidechain.h"

#include <sndfile.h>

#include <filesystem>
#include <system_error>

namespace bass::render {

namespace {
// An hour of stereo at 384 kHz; anything longer is no kick track.
constexpr sf_count_t kMaxFrames = sf_count_t{3600} * 384000;
}  // namespace

bool readSidechain(const std::string& path, int sampleRate, SidechainSignal& signal, std::string& error) {
  const std::string subject = "sidechain file " + path;
  std::error_code code;
  if (!std::filesystem::exists(path, code)) {
    error = subject + " does not exist";
    return false;
  }
  if (std::filesystem::is_directory(path, code)) {
    error = subject + " is a folder";
    return false;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    error = "cannot read " + subject + ": " + sf_strerror(nullptr);
    return false;
  }
  const auto fail = [&](const std::string& message) {
    sf_close(file);
    error = message;
    return false;
  };
  if (info.channels < 1 || info.channels > 2)
    return fail(subject + " has " + std::to_string(info.channels) + " channels; it must be mono or stereo");
  if (info.samplerate != sampleRate)
    return fail(subject + " is at " + std::to_string(info.samplerate) + " Hz but the render is at " +
                std::to_string(sampleRate) + " Hz: render with --rate " + std::to_string(info.samplerate) +
                " or resample the file");
  if (info.frames > kMaxFrames) return fail(subject + " is longer than an hour");
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
  if (read != info.frames) return fail("reading " + subject + " failed: " + sf_strerror(file));
  sf_close(file);
  signal.sampleRate = info.samplerate;
  signal.left.resize(static_cast<size_t>(read));
  signal.right.resize(static_cast<size_t>(read));
  for (sf_count_t i = 0; i < read; ++i) {
    signal.left[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * info.channels)];
    signal.right[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * info.channels + info.channels - 1)];
  }
  return true;
}

}  // namespace bass::render
