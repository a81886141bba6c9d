#include "examplefiles.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>

namespace bass::render {

namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int kBeatsPerBar = 4;
constexpr int kTicksPerSixteenth = kTicksPerQuarter / 4;
constexpr int kNoteTicks = 90;  // three quarters of a sixteenth: short, separate notes

// Keys for the three sixteenths after each beat of the two bars, and their velocities.
constexpr uint8_t kLine[kExampleBars * kBeatsPerBar][3] = {
    {33, 33, 45}, {33, 33, 36}, {33, 33, 45}, {31, 33, 40},
    {33, 33, 45}, {33, 36, 38}, {33, 33, 45}, {40, 38, 36},
};
constexpr uint8_t kVelocities[3] = {110, 84, 96};

void appendVariableLength(std::vector<uint8_t>& bytes, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) bytes.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  bytes.push_back(groups[0]);
}

void appendBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// The kick's shape, t seconds after it starts.
constexpr double kKickLength = 0.35;
constexpr double kKickFade = 0.02;  // a raised-cosine fade to zero at its end
constexpr double kKickPeak = 0.891;  // -1 dBFS
constexpr double kKickDecay = 0.1;   // time constant of its level
constexpr double kSweepStart = 160.0;
constexpr double kSweepEnd = 48.0;
constexpr double kSweepTime = 0.025;  // time constant of its pitch

double kickSample(double t) {
  if (t < 0.0 || t >= kKickLength) return 0.0;
  // The phase is the integral of the sweeping frequency, so the pitch glides without a jump.
  const double sweep = (kSweepStart - kSweepEnd) * kSweepTime * (1.0 - std::exp(-t / kSweepTime));
  const double phase = 2.0 * M_PI * (kSweepEnd * t + sweep);
  double level = kKickPeak * std::exp(-t / kKickDecay);
  const double fadeStart = kKickLength - kKickFade;
  if (t > fadeStart) level *= 0.5 + 0.5 * std::cos(M_PI * (t - fadeStart) / kKickFade);
  return level * std::sin(phase);
}

}  // namespace

std::vector<uint8_t> exampleBassLine() {
  std::vector<uint8_t> track;
  // Tempo (microseconds per quarter note) and time signature 4/4, at tick 0.
  const uint32_t microseconds = static_cast<uint32_t>(std::lround(60.0e6 / kExampleTempo));
  track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
  appendBigEndian(track, microseconds, 3);
  track.insert(track.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
  const std::string name = "Vorn Bass example bass line";
  track.insert(track.end(), {0x00, 0xFF, 0x03, static_cast<uint8_t>(name.size())});
  track.insert(track.end(), name.begin(), name.end());

  uint32_t now = 0;
  for (int beat = 0; beat < kExampleBars * kBeatsPerBar; ++beat) {
    for (int sixteenth = 1; sixteenth <= 3; ++sixteenth) {
      const uint32_t on = static_cast<uint32_t>(beat * kTicksPerQuarter + sixteenth * kTicksPerSixteenth);
      const uint8_t key = kLine[beat][sixteenth - 1];
      appendVariableLength(track, on - now);
      track.insert(track.end(), {0x90, key, kVelocities[sixteenth - 1]});
      appendVariableLength(track, kNoteTicks);
      track.insert(track.end(), {0x80, key, 0x40});
      now = on + kNoteTicks;
    }
  }
  // The track ends with the second bar.
  appendVariableLength(track, static_cast<uint32_t>(kExampleBars * kBeatsPerBar * kTicksPerQuarter) - now);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
  appendBigEndian(file, kTicksPerQuarter, 2);
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  appendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

std::vector<float> exampleKickTrack() {
  const double beatSeconds = 60.0 / kExampleTempo;
  const int beats = kExampleBars * kBeatsPerBar;
  const size_t frames = static_cast<size_t>(std::lround(beats * beatSeconds * kExampleSampleRate));
  std::vector<float> samples(frames, 0.0f);
  for (int beat = 0; beat < beats; ++beat) {
    const size_t start = static_cast<size_t>(std::lround(beat * beatSeconds * kExampleSampleRate));
    for (size_t k = 0; start + k < frames && k < static_cast<size_t>(kKickLength * kExampleSampleRate); ++k)
      samples[start + k] = static_cast<float>(kickSample(static_cast<double>(k) / kExampleSampleRate));
  }
  return samples;
}

bool writeExampleFiles(const std::string& folder, std::string& error) {
  const std::string midiPath = folder + "/bassline.mid";
  const std::vector<uint8_t> midi = exampleBassLine();
  std::ofstream out(midiPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
  out.close();
  if (!out) {
    error = "cannot write " + midiPath;
    return false;
  }

  const std::string kickPath = folder + "/kick.flac";
  const std::vector<float> kick = exampleKickTrack();
  SF_INFO info{};
  info.samplerate = kExampleSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(kickPath.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = "cannot write " + kickPath + ": " + sf_strerror(nullptr);
    return false;
  }
  double strongest = 1.0;
  sf_command(file, SFC_SET_COMPRESSION_LEVEL, &strongest, sizeof strongest);
  // Plain rounding to 16 bits: the kick is loud, and its silences stay exact zeros.
  std::vector<short> integers(kick.size());
  for (size_t i = 0; i < kick.size(); ++i) integers[i] = static_cast<short>(std::lround(kick[i] * 32767.0));
  const bool written = sf_write_short(file, integers.data(), static_cast<sf_count_t>(integers.size())) ==
                       static_cast<sf_count_t>(integers.size());
  if (sf_close(file) != 0 || !written) {
    error = "cannot write " + kickPath;
    return false;
  }
  return true;
}

}  // namespace bass::render
