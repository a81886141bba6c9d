// The renderer's WAV file: the format chosen for a length, and the target replaced only by a
// complete file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "wavfile.h"

namespace bass::render {
namespace {

namespace fs = std::filesystem;

// Frames of stereo float whose file a RIFF header can still describe, with the headroom the
// writer keeps for its header chunks.
constexpr int64_t kPlainWavFrames = (0x100000007ll - 4096) / 8;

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

class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vornbass-wavfile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : fs::directory_iterator(dir)) result.insert(entry.path().filename().string());
    return result;
  }

  static std::string bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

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

  fs::path dir;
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
