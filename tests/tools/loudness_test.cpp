// The loudness the renderer prints, against a reference signal of EBU Tech 3341.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "loudness.h"

namespace bass::render {
namespace {

TEST(Loudness, ASineAtMinus23DbfsInBothChannelsReadsMinus23Lufs) {
  // EBU Tech 3341, case 1: 1 kHz, -23 dBFS peak in both channels, 20 s.
  const int rate = 48000;
  LoudnessMeter meter(rate, 2);
  ASSERT_TRUE(meter.valid());
  const double amplitude = std::pow(10.0, -23.0 / 20.0);
  std::vector<float> block(2 * 4800);
  for (int done = 0; done < 20 * rate; done += 4800) {
    for (int k = 0; k < 4800; ++k) {
      const float sample = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * (done + k) / rate));
      block[2 * static_cast<size_t>(k)] = block[2 * static_cast<size_t>(k) + 1] = sample;
    }
    meter.add(block.data(), 4800);
  }
  EXPECT_NEAR(meter.integratedLufs(), -23.0, 0.1);
  EXPECT_NEAR(20.0 * std::log10(meter.truePeak()), -23.0, 0.1);
  EXPECT_EQ(loudnessSummary(meter.integratedLufs(), meter.truePeak(), amplitude),
            "integrated -23.0 LUFS, true peak -23.0 dBTP, sample peak -23.0 dBFS");
}

TEST(Loudness, SilenceReadsSilent) {
  LoudnessMeter meter(44100, 2);
  const std::vector<float> silence(2 * 44100, 0.0f);
  meter.add(silence.data(), 44100);
  EXPECT_EQ(loudnessSummary(meter.integratedLufs(), meter.truePeak(), 0.0),
            "integrated silent, true peak silent, sample peak silent");
}

}  // namespace
}  // namespace bass::render
