#include "sidechain.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

namespace bass::render {

namespace {
// An hour of stereo at 384 kHz; anything longer is no kick track.
constexpr sf_count_t kMaxFrames = sf_count_t{3600} * 384000;
// Frames decoded per read: small enough that a header's claim never decides an allocation.
constexpr sf_count_t kReadFrames = 65536;

std::string secondsText(sf_count_t frames, int sampleRate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / sampleRate);
  return text;
}
}  // namespace

bool readSidechain(const std::string& path, int sampleRate, int64_t framesNeeded, SidechainSignal& signal,
                   std::string& error) {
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
    signal = SidechainSignal{};
    error = message;
    return false;
  };
  if (info.channels < 1 || info.channels > 2)
    return fail(subject + " has " + std::to_string(info.channels) + " channels; it must be mono or stereo");
  if (info.samplerate != sampleRate)
    return fail(subject + " is at " + std::to_string(info.samplerate) + " Hz but the render is at " +
                std::to_string(sampleRate) + " Hz: render with --rate " + std::to_string(info.samplerate) +
                " or resample the file");
  // A FLAC stream that does not state its length says SF_COUNT_MAX; it is read to its end.
  const bool lengthKnown = info.frames != SF_COUNT_MAX;
  if (lengthKnown && info.frames > kMaxFrames) return fail(subject + " is longer than an hour");

  const sf_count_t wanted = std::max<sf_count_t>(0, std::min<sf_count_t>(info.frames, framesNeeded));
  signal = SidechainSignal{};
  signal.sampleRate = info.samplerate;
  try {
    std::vector<float> interleaved(static_cast<size_t>(kReadFrames) * static_cast<size_t>(info.channels));
    while (signal.frames() < wanted) {
      const sf_count_t read =
          sf_readf_float(file, interleaved.data(), std::min<sf_count_t>(kReadFrames, wanted - signal.frames()));
      if (read <= 0) break;
      for (sf_count_t i = 0; i < read; ++i) {
        signal.left.push_back(interleaved[static_cast<size_t>(i * info.channels)]);
        signal.right.push_back(interleaved[static_cast<size_t>(i * info.channels + info.channels - 1)]);
      }
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to read " + subject + " (" + secondsText(signal.frames(), sampleRate) +
                " read)");
  }
  if (sf_error(file) != SF_ERR_NO_ERROR)
    return fail("reading " + subject + " failed: " + sf_strerror(file));
  if (lengthKnown && signal.frames() < wanted)
    return fail("reading " + subject + " failed: it ends after " + secondsText(signal.frames(), sampleRate) +
                " but its header says " + secondsText(info.frames, sampleRate) + "; the file is cut short or damaged");
  sf_close(file);
  return true;
}

}  // namespace bass::render
