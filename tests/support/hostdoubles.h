// Small host-side objects for driving the processor and controller through the SDK interfaces:
// parameter change queues, an event list, output parameter changes, a process block with its
// buffers, and a component handler that records edits.
#pragma once

#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace bass::testing {

// Objects here live on the test's stack or in its fixtures: reference counting is a no-op.
#define VORNBASS_NO_REFCOUNT                                            \
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }         \
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

class ValueQueue : public Steinberg::Vst::IParamValueQueue {
 public:
  explicit ValueQueue(Steinberg::Vst::ParamID id) : id(id) {}
  struct Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue value;
  };

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  VORNBASS_NO_REFCOUNT

  Steinberg::Vst::ParamID id;
  std::vector<Point> points;
  int failFromIndex = -1;  // getPoint fails from this index on, when not -1
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
 public:
  ParameterChanges() { queues.reserve(256); }
  // Adds a point to the queue of `id`, creating the queue at the end of the list if needed.
  void add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value);
  ValueQueue* find(Steinberg::Vst::ParamID id);

  Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(queues.size()); }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  VORNBASS_NO_REFCOUNT

  std::vector<ValueQueue> queues;
  bool refuseAdd = false;
};

class EventList : public Steinberg::Vst::IEventList {
 public:
  void noteOn(Steinberg::int32 offset, Steinberg::int16 pitch, float velocity, Steinberg::int32 noteId = -1,
              Steinberg::int32 bus = 0);
  void noteOff(Steinberg::int32 offset, Steinberg::int16 pitch, Steinberg::int32 noteId = -1,
               Steinberg::int32 bus = 0);

  Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  VORNBASS_NO_REFCOUNT

  std::vector<Steinberg::Vst::Event> events;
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
  EventList events;
  Steinberg::Vst::ProcessContext context{};
  Steinberg::Vst::ProcessData processData{};
};

// Records every edit call a controller makes towards the host.
class ComponentHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
 public:
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API startGroupEdit() override;
  Steinberg::tresult PLUGIN_API finishGroupEdit() override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  VORNBASS_NO_REFCOUNT

  std::vector<std::string> calls;  // "begin 5", "perform 5", "end 5", "group", "finish", "dirty 1"
  int performCount() const;
};

}  // namespace bass::testing
