// The renderer's WAV file: the format chosen for a length, and the target replaced only by a
// complete file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "wavfile.h"

namespace bass::render {
namespace {

namespace fs = std::filesystem;

// Frames of stereo float whose file a RIFF header can still describe, with the headroom the
// writer keeps for its header chunks.
constexpr int64_t kPlainWavFrames = (0x100000007ll - 4096) / 8;

TEST(WavFileFormat, IntegerFilesAreSmallerSoTheyStayPlainWavLonger) {
  constexpr int64_t kPlain16Frames = (0x100000007ll - 4096) / 4;  // 4 bytes a frame
  EXPECT_EQ(wavFileFormat(kPlainWavFrames + 1, 24), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(wavFileFormat(kPlain16Frames, 16), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(wavFileFormat(kPlain16Frames + 1, 16), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
}

TEST(DitheredQuantizer, TriangularDitherOfOneStepKeepsTheMeanAndClipsAtFullScale) {
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const double step = std::ldexp(1.0, 1 - bits);
    const int shift = 32 - bits;
    // A level a third of a step above zero: without dither it would round to silence.
    const int count = 200000;
    const std::vector<float> input(count, static_cast<float>(step / 3.0));
    std::vector<int32_t> output(count);
    DitheredQuantizer quantizer(bits);
    quantizer.quantize(input.data(), output.data(), count);
    double sum = 0.0;
    double square = 0.0;
    int32_t lowest = 0;
    int32_t highest = 0;
    for (const int32_t value : output) {
      EXPECT_EQ(value % (1 << shift), 0) << "samples are left-aligned in 32 bits";
      const int32_t level = value / (1 << shift);
      lowest = std::min(lowest, level);
      highest = std::max(highest, level);
      sum += level;
      square += static_cast<double>(level) * level;
    }
    const double mean = sum / count;
    EXPECT_NEAR(mean, 1.0 / 3.0, 0.01) << "the dither keeps levels below one step";
    // TPDF dither of one step peak adds a noise power of 1/6 step^2 to the rounding's 1/12.
    EXPECT_NEAR(square / count - mean * mean, 0.25, 0.02);
    EXPECT_GE(lowest, -1);
    EXPECT_LE(highest, 2);

    // The same samples give the same file; full scale and beyond clip instead of wrapping.
    DitheredQuantizer again(bits);
    std::vector<int32_t> repeated(count);
    again.quantize(input.data(), repeated.data(), count);
    EXPECT_EQ(repeated, output);
    const float extremes[] = {1.0f, 4.0f, -1.0f, -4.0f, NAN};
    int32_t clipped[5];
    again.quantize(extremes, clipped, 5);
    const int32_t top = static_cast<int32_t>(((int64_t{1} << (bits - 1)) - 1) << shift);
    EXPECT_EQ(clipped[0], top);
    EXPECT_EQ(clipped[1], top);
    EXPECT_LE(clipped[2], -top);
    EXPECT_EQ(clipped[3], INT32_MIN);
    EXPECT_LE(std::abs(clipped[4] / (1 << shift)), 1) << "a non-finite sample becomes dithered silence";
  }
}

TEST(DitheredQuantizer, DigitalSilenceStaysSilentAfterAShortRunAndTheDitherResumesWithSound) {
  // A quiet level, a stretch of exact zeros, the quiet level again, split over several calls as
  // the render's blocks split it.
  const int run = DitheredQuantizer::kSilentRunBeforeStop;
  const float quiet = static_cast<float>(std::ldexp(1.0, 1 - 16) / 3.0);
  std::vector<float> input(1000, quiet);
  input.resize(3000, 0.0f);
  input.resize(4000, quiet);
  std::vector<int32_t> output(input.size());
  DitheredQuantizer quantizer(16);
  for (size_t start = 0; start < input.size(); start += 300)
    quantizer.quantize(input.data() + start, output.data() + start,
                       static_cast<int>(std::min<size_t>(300, input.size() - start)));

  const auto nonZero = [&](size_t from, size_t to) {
    return std::count_if(output.begin() + static_cast<std::ptrdiff_t>(from),
                         output.begin() + static_cast<std::ptrdiff_t>(to), [](int32_t v) { return v != 0; });
  };
  EXPECT_GT(nonZero(1000, 1000 + run - 1), 0) << "a few zeros, as at a zero crossing, are still dithered";
  EXPECT_EQ(nonZero(1000 + run - 1, 3000), 0) << "then the silence is written as exact zeros";
  EXPECT_GT(nonZero(3000, 3100), 10) << "the dither comes back with the sound";

  // The generator advanced through the silence: the sound after it is dithered as if the zeros
  // had been dithered too, so where the gate acts does not change the later samples.
  DitheredQuantizer ungated(16);
  std::vector<int32_t> reference(input.size());
  std::vector<float> noSilence = input;
  std::fill(noSilence.begin() + 1000, noSilence.begin() + 3000, quiet);
  ungated.quantize(noSilence.data(), reference.data(), static_cast<int>(noSilence.size()));
  EXPECT_TRUE(std::equal(output.begin() + 3000, output.end(), reference.begin() + 3000));
}

TEST(WavFileFormat, PlainWavWhileARiffHeaderCanStateTheLengthRf64Beyond) {
  const struct {
    const char* name;
    int64_t frames;
    int format;
  } cases[] = {
      {"empty", 0, SF_FORMAT_WAV},
      {"a minute at 48 kHz", 60 * 48000, SF_FORMAT_WAV},
      {"the longest plain file", kPlainWavFrames, SF_FORMAT_WAV},
      {"one frame more", kPlainWavFrames + 1, SF_FORMAT_RF64},
      {"exactly 4 GiB of samples", int64_t{1} << 29, SF_FORMAT_RF64},
      {"1500 s at 384 kHz", int64_t{1500} * 384000, SF_FORMAT_RF64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wavFileFormat(c.frames), c.format | SF_FORMAT_FLOAT);
  }
}

class WavWriterTest : public testfiles::ScratchFolderTest {
 protected:
  // Writes `frames` frames of a ramp, announcing `announced` frames.
  static void writeRamp(WavWriter& writer, const std::string& file, int frames, int64_t announced) {
    std::string error;
    ASSERT_TRUE(writer.open(file, 48000, announced, error)) << error;
    std::vector<float> samples(2 * static_cast<size_t>(frames));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / samples.size();
    ASSERT_TRUE(writer.write(samples.data(), frames, error)) << error;
  }

  static sf_count_t framesIn(const std::string& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (sound == nullptr) return -1;
    sf_close(sound);
    return info.frames;
  }
};

TEST_F(WavWriterTest, AnUnfinishedFileLeavesTheEarlierOneAndNoTemporaryFile) {
  // The renderer's early returns (a failed write, a failed process call) end this way.
  const std::string target = path("take.wav");
  std::ofstream(target, std::ios::binary) << "the earlier take";
  {
    WavWriter writer;
    writeRamp(writer, target, 1000, 2000);
  }
  EXPECT_EQ(bytes(target), "the earlier take");
  EXPECT_EQ(names(), std::set<std::string>{"take.wav"});
}

TEST_F(WavWriterTest, AFinishedFileReplacesTheTargetKeepingItsPermissionsAndLinks) {
  const std::string target = path("take.wav");
  std::ofstream(target, std::ios::binary) << "the earlier take";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("take.wav", path("link.wav"));

  for (const char* name : {"take.wav", "link.wav"}) {
    SCOPED_TRACE(name);
    WavWriter writer;
    writeRamp(writer, path(name), 1000, 1000);
    std::string error;
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(framesIn(target), 1000);
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(path("link.wav")));
    EXPECT_EQ(names(), (std::set<std::string>{"link.wav", "take.wav"}));
  }
}

TEST_F(WavWriterTest, ALongRenderIsWrittenAsRf64ThatDowngradesWhenItFits) {
  // Announced one frame over the plain limit, the file is begun as RF64; written short, it is
  // closed as the RIFF form of RF64's layout (a JUNK chunk where the ds64 chunk would go),
  // which only the automatic downgrade writes.
  const std::string target = path("long.wav");
  WavWriter writer;
  writeRamp(writer, target, 1000, kPlainWavFrames + 1);
  std::string error;
  ASSERT_TRUE(writer.finish(error)) << error;
  const std::string header = bytes(target).substr(0, 16);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(header.substr(8, 8), "WAVEJUNK");
  EXPECT_EQ(framesIn(target), 1000);
}

}  // namespace
}  // namespace bass::render
