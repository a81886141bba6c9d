// bass::Processor: the host-facing audio component. It turns parameter points, note events and
// the sidechain input into engine calls, one sample at a time, and reports meter and spectrum.
#pragma once

#include <array>
#include <atomic>

#include "engine/engine.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "sdk/audioeffect.h"

namespace bass {

struct SidechainInput;

class Processor : public Steinberg::Vst::AudioEffect {
 public:
  Processor();

  static Steinberg::FUnknown* createInstance(void* context);

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
  Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

  // Read access for tests and tools that drive the processor directly.
  const Engine& engineState() const { return engine; }

 private:
  void applyStoredParameters();
  void applyPoint(Steinberg::Vst::ParamID id, double value);
  void handleEvent(const Steinberg::Vst::Event& event);
  void writeOutputParameters(Steinberg::Vst::ProcessData& data);
  // Renders count frames from offset first into the output bus (when it can be written); returns
  // a bit per output channel that got a sample other than exactly zero.
  Steinberg::uint64 renderFrames(Steinberg::Vst::ProcessData& data, const SidechainInput& sidechain, Steinberg::int32 first,
                                 Steinberg::int32 count, bool canWrite);

  // Frames the processor hands to the engine at once.
  static constexpr Steinberg::int32 kRunFrames = 64;

  Engine engine;
  std::array<std::atomic<double>, kNumParams> paramMirror;
  std::atomic<bool> resetRequested{false};
  bool wasPlaying = false;
  // Channels of the sidechain bus arrangement the host set: 1 or 2.
  Steinberg::int32 sidechainChannels = 2;
};

}  // namespace bass
