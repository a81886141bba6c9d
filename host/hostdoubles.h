// Host-side objects for driving the processor and controller through the SDK interfaces: the
// shared host objects with the knobs tests need, a process block with its buffers, and a
// component handler that records edits.
#pragma once

#include <string>
#include <vector>

#include "host/hostobjects.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace bass::testing {

using ValueQueue = host::ParamValueQueue;

// Parameter changes whose points stay as the test wrote them.
class ParameterChanges : public host::ParameterChanges {
 public:
  // Adds a point to the queue of id, creating the queue at the end of the list if needed. A test
  // that outgrows the storage is broken, so that stops the run.
  void add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value);
};

// One process call's data with owned stereo output (and optional sidechain) buffers.
struct Block {
  explicit Block(int numSamples, bool use64 = false);
  // Adds a sidechain input bus with `channels` channels filled with `value`.
  void addSidechain(int channels, double value);
  Steinberg::Vst::ProcessData& data();
  float left32(int i) const { return out32[0][i]; }
  double left(int i) const { return use64 ? out64[0][i] : out32[0][i]; }
  double right(int i) const { return use64 ? out64[1][i] : out32[1][i]; }

  int numSamples;
  bool use64;
  std::vector<float> out32[2];
  std::vector<double> out64[2];
  std::vector<float> in32[2];
  std::vector<double> in64[2];
  float* outPtr32[2];
  double* outPtr64[2];
  float* inPtr32[2];
  double* inPtr64[2];
  Steinberg::Vst::AudioBusBuffers outputBus{};
  Steinberg::Vst::AudioBusBuffers inputBus{};
  bool hasInput = false;
  ParameterChanges inChanges;
  ParameterChanges outChanges;
  host::EventList events;
  Steinberg::Vst::ProcessContext context{};
  Steinberg::Vst::ProcessData processData{};
};

// Records every edit call a controller makes towards the host, and its restart requests.
class ComponentHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
 public:
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API startGroupEdit() override;
  Steinberg::tresult PLUGIN_API finishGroupEdit() override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  // Lives on the test's stack: reference counting is a no-op.
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  std::vector<std::string> calls;  // "begin 5", "perform 5", "end 5", "group", "finish", "dirty 1"
  std::vector<Steinberg::int32> restarts;  // the flags of each restartComponent call
  int performCount() const;
};

}  // namespace bass::testing
