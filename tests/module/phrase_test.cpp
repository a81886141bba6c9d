// The same short phrase rendered through the loaded module on both platforms. The Linux run
// writes its frames to the build tree; the Windows run (under Wine) reads that file, named by
// VORNBASS_LINUX_PHRASE, and requires every sample to match within 1e-9.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "params/identifiers.h"
#include "params/paramtable.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#ifdef _WIN32
#include <cwchar>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::moduletest {
namespace {

constexpr double kRate = 48000.0;
constexpr double kTempo = 128.0;
constexpr int32 kFrames = 48000;
constexpr int32 kBlock = 256;
constexpr double kTolerance = 1e-9;

// A patch far from the defaults: drive, wobble on filter and amplitude, 4/4 pump, chorus, a
// ping-pong echo with feedback and reverb. Values are normalized literals (stepped ones k/steps),
// so both platforms send bit-identical values without computing them.
struct PatchPoint {
  ParamID id;
  double value;
};
const PatchPoint kPatch[] = {
    {kTransform, 0.3},
    {kFilterResonance, 0.45},
    {kGlide, 0.2},  // 100 ms: the legato slide is audible
    {kWobbleDepth, 0.6},
    {kWobbleTarget, 1.0},  // BOTH
    {kPumpMode, 0.5},      // 4/4 SYNC
    {kPumpDepth, 0.7},
    {kLowMidGain, 0.7},
    {kSaturationCharacter, 2.0 / 3.0},  // TUBE
    {kDrive, 0.5},
    {kDriveMix, 0.7},
    {kStereoWidth, 0.9},
    {kModulationEffect, 1.0 / 3.0},  // CHORUS
    {kModulationDepth, 0.5},
    {kModulationMix, 0.6},
    {kDelayDivision, 8.0 / 17.0},  // 1/8
    {kDelayFeedback, 0.6},
    {kDelayMix, 0.5},
    {kReverbSize, 0.7},
    {kReverbMix, 0.6},
};

// Notes at absolute frames: a note, a second key pressed while it is held (legato slide), its
// release, a fresh attack, and the last part of the second left to the echo and reverb tails.
struct NoteEvent {
  int32 frame;
  int16 pitch;
  float velocity;  // 0 for a note-off
};
const NoteEvent kNotes[] = {
    {0, 33, 0.9f}, {12000, 40, 0.8f}, {15000, 33, 0.0f}, {24000, 40, 0.0f}, {26400, 36, 1.0f}, {36000, 36, 0.0f},
};

class PhraseTest : public ProcessorModuleTest {
 protected:
  // Renders the phrase; the frames come back interleaved, left then right.
  void render(std::vector<double>& frames) {
    ProcessSetup setup{kRealtime, kSample64, kBlock, kRate};
    ASSERT_EQ(processor_->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component_->setActive(true), kResultOk);
    processor_->setProcessing(true);

    host::AudioBuffers sidechain(2, kBlock, kSample64);
    host::AudioBuffers output(2, kBlock, kSample64);
    host::ParameterChanges changes;
    host::ParameterChanges outputChanges;
    host::EventList events;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = kRate;
    context.tempo = kTempo;

    frames.assign(2 * static_cast<size_t>(kFrames), 0.0);
    for (int32 start = 0; start < kFrames; start += kBlock) {
      const int32 count = std::min(kBlock, kFrames - start);
      changes.clear();
      if (start == 0) {
        for (const PatchPoint& point : kPatch) ASSERT_TRUE(changes.addPoint(point.id, 0, point.value));
      }
      events.clear();
      for (const NoteEvent& note : kNotes) {
        if (note.frame < start || note.frame >= start + count) continue;
        const int32 offset = note.frame - start;
        ASSERT_TRUE(note.velocity > 0.0f ? events.noteOn(offset, note.pitch, note.velocity)
                                         : events.noteOff(offset, note.pitch));
      }
      sidechain.bus().silenceFlags = 0x3;
      output.fill(0.0);
      outputChanges.clear();
      context.projectTimeSamples = start;
      context.projectTimeMusic = start * kTempo / (60.0 * kRate);

      ASSERT_EQ(processBuses(kSample64, count, sidechain.bus(), output.bus(), &changes, &outputChanges, &events,
                             &context),
                kResultOk);
      for (int32 i = 0; i < count; ++i) {
        frames[2 * static_cast<size_t>(start + i)] = output.sample(0, i);
        frames[2 * static_cast<size_t>(start + i) + 1] = output.sample(1, i);
      }
    }
    processor_->setProcessing(false);
    EXPECT_EQ(component_->setActive(false), kResultOk);
  }
};

// Finite, bounded by the output stage, and audible both while the notes play and in the tail.
void expectSane(const std::vector<double>& frames) {
  double peak = 0.0;
  double tailPeak = 0.0;
  size_t bad = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const double v = frames[i];
    if (!std::isfinite(v) || std::fabs(v) > 1.0) {
      ++bad;
      continue;
    }
    peak = std::max(peak, std::fabs(v));
    if (i >= 2 * static_cast<size_t>(40000)) tailPeak = std::max(tailPeak, std::fabs(v));
  }
  EXPECT_EQ(bad, 0u) << "samples not finite or above 1 in magnitude";
  EXPECT_GT(peak, 0.05);
  EXPECT_GT(tailPeak, 1e-4) << "no echo or reverb tail after the last note-off";
}

#ifndef _WIN32

// Raw little-endian doubles, the bytes spelled out so the file does not depend on the host's order.
std::vector<unsigned char> encode(const std::vector<double>& frames) {
  std::vector<unsigned char> bytes(frames.size() * 8);
  for (size_t i = 0; i < frames.size(); ++i) {
    uint64_t bits = 0;
    std::memcpy(&bits, &frames[i], 8);
    for (int b = 0; b < 8; ++b) bytes[8 * i + static_cast<size_t>(b)] = static_cast<unsigned char>(bits >> (8 * b));
  }
  return bytes;
}

TEST_F(PhraseTest, RendersTheReferencePhrase) {
  std::vector<double> frames;
  ASSERT_NO_FATAL_FAILURE(render(frames));
  expectSane(frames);

  const std::string path = std::string(VORNBASS_BINARY_DIR) + "/phrase-linux.f64";
  const std::vector<unsigned char> bytes = encode(frames);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << "cannot write " << path;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  ASSERT_EQ(std::fclose(file), 0);
  ASSERT_EQ(written, bytes.size());
  std::printf("phrase: wrote %d frames to %s\n", kFrames, path.c_str());
}

#else

// The reference file: raw little-endian doubles, as the Linux run wrote them.
std::vector<double> decode(const std::vector<unsigned char>& bytes) {
  std::vector<double> frames(bytes.size() / 8);
  for (size_t i = 0; i < frames.size(); ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(bytes[8 * i + static_cast<size_t>(b)]) << (8 * b);
    std::memcpy(&frames[i], &bits, 8);
  }
  return frames;
}

// A Unix absolute path as the Linux build names it, reached through drive Z:, which Wine maps
// to the Unix root; forward slashes become backslashes.
std::wstring windowsPath(std::wstring path) {
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

TEST_F(PhraseTest, MatchesTheLinuxRendering) {
  const wchar_t* variable = _wgetenv(L"VORNBASS_LINUX_PHRASE");
  if (variable == nullptr || *variable == L'\0') {
    std::printf("phrase: VORNBASS_LINUX_PHRASE is not set, no comparison\n");
    GTEST_SKIP() << "VORNBASS_LINUX_PHRASE is not set: no Linux rendering to compare with";
  }
  const std::wstring path = windowsPath(variable);
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) {
    std::printf("phrase: %ls is missing, no comparison\n", path.c_str());
    GTEST_SKIP() << "the Linux rendering named by VORNBASS_LINUX_PHRASE is missing";
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  const std::vector<double> reference = decode(bytes);
  ASSERT_EQ(bytes.size(), reference.size() * 8);
  ASSERT_EQ(reference.size(), 2 * static_cast<size_t>(kFrames)) << "the reference holds another phrase";

  std::vector<double> frames;
  ASSERT_NO_FATAL_FAILURE(render(frames));
  expectSane(frames);

  double maxDiff = 0.0;
  size_t at = 0;
  size_t firstOver = frames.size();
  size_t identical = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const double diff = std::fabs(frames[i] - reference[i]);
    if (!(diff <= maxDiff)) {  // a NaN difference is kept as the worst
      maxDiff = diff;
      at = i;
    }
    if (diff > kTolerance && firstOver == frames.size()) firstOver = i;
    if (frames[i] == reference[i]) ++identical;
  }
  std::printf("phrase: max |windows - linux| = %.3e at frame %zu (%s), %zu of %zu samples identical\n", maxDiff,
              at / 2, at % 2 == 0 ? "left" : "right", identical, frames.size());
  EXPECT_LE(maxDiff, kTolerance) << "first difference above " << kTolerance << " at frame " << firstOver / 2;
}

#endif

}  // namespace
}  // namespace bass::moduletest
