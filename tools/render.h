// The render loop: plays a sequence through a plug-in instance block by block, with a playing
// transport and an optional sidechain signal, writes the main output to a stereo WAV file and
// measures its loudness.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pluginhost.h"
#include "sequence.h"
#include "sidechain.h"

namespace bass::render {

struct ParameterSetting {
  Steinberg::Vst::ParamID id = 0;
  double value = 0.0;  // normalized
};

struct RenderSettings {
  double sampleRate = 48000.0;
  int blockSize = 256;
  double seconds = 0.0;
  std::string outPath;
  int bits = 32;                               // 32 float, 24 or 16 dithered integers
  const SidechainSignal* sidechain = nullptr;  // from the first sample of playback; silence after
  bool showProgress = false;  // "\rrendering x / y s" on stderr
};

struct RenderReport {
  int64_t frames = 0;
  double pluginSeconds = 0.0;    // wall time in the plug-in's process calls during playback
  double loudnessSeconds = 0.0;  // wall time of the loudness and true-peak measurement
  double peak = 0.0;         // largest magnitude written
  int64_t nonFiniteSamples = 0;
  double integratedLufs = 0.0;  // -infinity for silence
  double truePeak = 0.0;        // linear
};

// `initial` is set on the controller and sent to the processor in the first block, as a host
// forwards a controller's edits; that block and a few more run before the transport starts, so
// the values have settled when the first note plays.
bool renderSequence(PluginInstance& plugin, const Sequence& sequence, const std::vector<ParameterSetting>& initial,
                    const RenderSettings& settings, RenderReport& report, std::string& error);

}  // namespace bass::render
