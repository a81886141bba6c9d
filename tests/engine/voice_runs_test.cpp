// The voice gives the same bits whatever the length of its runs: its math over a run (the memos'
// functions evaluated only where their input changed, the sines and the drive's curve gathered
// over the run) must give what runs of one frame give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/parametervalues.h"
#include "engine/voice.h"

namespace bass {
namespace {

struct VoiceCase {
  const char* name;
  std::vector<std::pair<uint32_t, double>> plain;
};

// Every waveform, sub shape, curve and wobble shape; a wobble on the cutoff, pitch and key
// tracking, so that the cutoff's and the bend's values change in some samples of a run only.
const VoiceCase kCases[] = {
    {"defaults", {}},
    {"sine and triangle, soft triangle sub, tape",
     {{kOscAWaveform, 0}, {kOscBWaveform, 3}, {kSubShape, 1}, {kSaturationCharacter, 1}, {kFilterEnvelope, 0}}},
    {"FM and saw, tube, sine wobble on everything",
     {{kOscAWaveform, 4}, {kOscBWaveform, 1}, {kSaturationCharacter, 2}, {kWobbleDepth, 80}, {kWobbleTarget, 2},
      {kWobbleAffectsSub, 1}, {kWobbleDivision, 11}, {kDriveCompensation, 0}}},
    {"pulse and FM, hard, square wobble on the cutoff, full key tracking",
     {{kOscAWaveform, 2}, {kOscBWaveform, 4}, {kSaturationCharacter, 3}, {kWobbleDepth, 100}, {kWobbleShape, 3},
      {kWobbleDivision, 14}, {kFilterEnvelope, 0}, {kFilterKeyTracking, 100}, {kDrive, 30}}},
    {"triangle layers, triangle wobble, band pass",
     {{kOscAWaveform, 3}, {kOscBWaveform, 3}, {kWobbleDepth, 50}, {kWobbleShape, 1}, {kFilterMode, 1},
      {kFilterDecay, 10}}},
};

struct VoiceRun {
  Voice voice;
  ParameterValues params;

  explicit VoiceRun(const VoiceCase& c) {
    setDefaultValues(params);
    prepareValues(params, 48000.0);
    for (const auto& [id, value] : c.plain) params.target[id] = params.current[id] = value;
    // A bend that settles within a few samples, then a glide to the next key.
    params.current[kPitchBend] = 0.5 - 1e-12;
    params.target[kPitchBend] = 0.5;
    prepareVoice(voice, 48000.0);
    resetVoice(voice);
    updateVoiceSettings(voice, params.current.data());
    voice.targetFrequency = 55.0;
    startVoice(voice, params.current.data(), true);
  }
};

// Renders `frames` samples in runs of the given lengths, in turn: a third of them on a key, a
// legato move to its octave, and the release. The song position moves at 124 beats per minute.
std::vector<double> render(VoiceRun& run, const std::vector<int>& lengths, int frames) {
  std::vector<double> out(2 * static_cast<size_t>(frames));
  double left[kMaxRun];
  double right[kMaxRun];
  double positions[kMaxRun];
  int done = 0;
  for (size_t r = 0; done < frames; ++r) {
    if (done >= frames / 3 && run.voice.targetFrequency == 55.0) {
      run.voice.targetFrequency = 110.0;
      startVoice(run.voice, run.params.current.data(), false);
    }
    if (done >= 2 * frames / 3 && run.voice.ampStage != kRelease && run.voice.ampStage != kIdle)
      releaseVoice(run.voice);
    // Runs end at the note's events, which come between runs as they do in the engine.
    const int nextEvent = done < frames / 3 ? frames / 3 : done < 2 * frames / 3 ? 2 * frames / 3 : frames;
    const int n = std::min(lengths[r % lengths.size()], nextEvent - done);
    for (int i = 0; i < n; ++i) positions[i] = (done + i) * (124.0 / 60.0 / 48000.0);
    renderVoice(run.voice, run.params, positions, left, right, n);
    for (int i = 0; i < n; ++i) {
      out[2 * static_cast<size_t>(done + i)] = left[i];
      out[2 * static_cast<size_t>(done + i) + 1] = right[i];
    }
    done += n;
  }
  return out;
}

TEST(VoiceRuns, AnyRunLengthRendersTheBitsOfOneFrameRuns) {
  constexpr int kFrames = 24000;
  for (const VoiceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    VoiceRun single(c);
    VoiceRun runs(c);
    const std::vector<double> reference = render(single, {1}, kFrames);
    const std::vector<double> batched = render(runs, {kMaxRun, 7, 1, 3, kMaxRun, 16, 2, 31}, kFrames);
    size_t firstDifference = reference.size();
    for (size_t i = 0; i < reference.size() && firstDifference == reference.size(); ++i) {
      if (std::memcmp(&reference[i], &batched[i], sizeof(double)) != 0) firstDifference = i;
    }
    EXPECT_EQ(firstDifference, reference.size()) << "first differing value at frame " << firstDifference / 2;
    // The voice sounded, so the comparison covers real signal.
    double peak = 0.0;
    for (double x : reference) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01);
  }
}

}  // namespace
}  // namespace bass
