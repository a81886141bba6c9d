// A plug-in instance driven through the module's factory as a host drives it: the processor's
// buses and controller pairing, the controller's parameters, audio from a note, and the state
// travelling from processor to processor and to the controller.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "params/identifiers.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::moduletest {
namespace {

class PluginTest : public ProcessorModuleTest {
 protected:
  void TearDown() override {
    if (controller_) controller_->terminate();
    controller_ = static_cast<IEditController*>(nullptr);
    ProcessorModuleTest::TearDown();
  }

  // The controller the processor names, created through the same factory and initialized.
  void createController() {
    TUID cid{};
    ASSERT_EQ(component_->getControllerClassId(cid), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(factory_->createInstance(cid, IEditController::iid, &obj), kResultOk);
    controller_ = owned(static_cast<IEditController*>(obj));
    ASSERT_EQ(controller_->initialize(&host_), kResultOk);
  }

  void startProcessing(double sampleRate) {
    ProcessSetup setup{kRealtime, kSample32, kMaxBlock, sampleRate};
    ASSERT_EQ(processor_->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component_->setActive(true), kResultOk);
    processor_->setProcessing(true);  // the SDK's AudioEffect answers kNotImplemented; hosts go on
  }

  // One block of numSamples with the given input parameter changes and events, the transport
  // playing at 120 BPM. The sidechain input is present but flagged silent, as hosts pass an
  // inactive bus.
  void processBlock(int32 numSamples, host::ParameterChanges* changes = nullptr,
                    host::EventList* events = nullptr) {
    context_.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context_.sampleRate = 44100.0;
    context_.tempo = 120.0;
    sidechain_.bus().silenceFlags = 0x3;
    output_.fill(0.0);
    outputChanges_.clear();

    ASSERT_EQ(processBuses(kSample32, numSamples, sidechain_.bus(), output_.bus(),
                           changes != nullptr ? changes : &noChanges_, &outputChanges_,
                           events != nullptr ? events : &noEvents_, &context_),
              kResultOk);
    context_.projectTimeMusic += numSamples / 44100.0 * 2.0;
    context_.projectTimeSamples += numSamples;
  }

  std::vector<char> saveProcessorState(IComponent* component) {
    MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), kResultOk);
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
  }

  static constexpr int32 kMaxBlock = 256;

  IPtr<IEditController> controller_;

  host::ParameterChanges noChanges_;
  host::ParameterChanges outputChanges_;
  host::EventList noEvents_;
  host::AudioBuffers sidechain_{2, kMaxBlock};
  host::AudioBuffers output_{2, kMaxBlock};
  ProcessContext context_{};
};

TEST_F(PluginTest, ProcessorNamesTheControllerClass) {
  TUID cid{};
  ASSERT_EQ(component_->getControllerClassId(cid), kResultOk);
  EXPECT_TRUE(FUID::fromTUID(cid) ==
              FUID(kControllerUid[0], kControllerUid[1], kControllerUid[2], kControllerUid[3]));
}

TEST_F(PluginTest, ProcessorBuses) {
  struct ExpectedBus {
    MediaType media;
    BusDirection direction;
    const char* name;
    int32 channels;
    BusType type;
    uint32 flags;
  };
  const ExpectedBus expected[] = {
      {kEvent, kInput, "MIDI In", 16, kMain, BusInfo::kDefaultActive},
      {kAudio, kInput, "Kick Sidechain", 2, kAux, 0},
      {kAudio, kOutput, "Stereo Out", 2, kMain, BusInfo::kDefaultActive},
  };
  for (const ExpectedBus& want : expected) {
    SCOPED_TRACE(want.name);
    ASSERT_EQ(component_->getBusCount(want.media, want.direction), 1);
    BusInfo info{};
    ASSERT_EQ(component_->getBusInfo(want.media, want.direction, 0, info), kResultOk);
    EXPECT_EQ(info.mediaType, want.media);
    EXPECT_EQ(info.direction, want.direction);
    EXPECT_EQ(host::narrow(info.name), want.name);
    EXPECT_EQ(info.channelCount, want.channels);
    EXPECT_EQ(info.busType, want.type);
    EXPECT_EQ(info.flags, want.flags);
  }
  EXPECT_EQ(component_->getBusCount(kEvent, kOutput), 0);

  SpeakerArrangement arrangement = 0;
  ASSERT_EQ(processor_->getBusArrangement(kOutput, 0, arrangement), kResultOk);
  EXPECT_EQ(arrangement, SpeakerArr::kStereo);
}

TEST_F(PluginTest, ControllerParameters) {
  ASSERT_NO_FATAL_FAILURE(createController());
  ASSERT_EQ(controller_->getParameterCount(), 96);
  for (int32 index = 0; index < 96; ++index) {
    ParameterInfo info{};
    ASSERT_EQ(controller_->getParameterInfo(index, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(index));
    EXPECT_EQ(info.unitId, kRootUnitId);
  }

  struct ExpectedParameter {
    ParamID id;
    const char* title;
    const char* units;
    int32 stepCount;
    double defaultNormalized;
    int32 flags;
  };
  const ExpectedParameter expected[] = {
      {0, "Transform", "%", 0, 0.0, 1},
      {1, "Osc A waveform", "", 4, 0.25, 1},
      {19, "Filter cutoff", "Hz", 0, std::log(650.0 / 30.0) / std::log(600.0), 1},
      {78, "Audition", "", 1, 0.0, 1},
      {79, "All sounds off", "", 1, 0.0, 16},
      {80, "Pitch bend", "st", 0, 0.5, 1},
      {82, "Bypass", "", 1, 0.0, 65537},
      {83, "Output meter", "%", 0, 0.0, 2},
      {95, "Spectrum 11", "dB", 0, 0.0, 2},
  };
  for (const ExpectedParameter& want : expected) {
    SCOPED_TRACE(want.title);
    ParameterInfo info{};
    ASSERT_EQ(controller_->getParameterInfo(static_cast<int32>(want.id), info), kResultOk);
    EXPECT_EQ(host::narrow(info.title), want.title);
    EXPECT_EQ(host::narrow(info.shortTitle), "");
    EXPECT_EQ(host::narrow(info.units), want.units);
    EXPECT_EQ(info.stepCount, want.stepCount);
    EXPECT_NEAR(info.defaultNormalizedValue, want.defaultNormalized, 1e-12);
    EXPECT_EQ(info.flags, want.flags);
    EXPECT_NEAR(controller_->getParamNormalized(want.id), want.defaultNormalized, 1e-12);
  }
}

TEST_F(PluginTest, NoteOnPlaysAudibleFiniteAudioAndReportsTheMeter) {
  ASSERT_NO_FATAL_FAILURE(startProcessing(44100.0));
  host::EventList events;
  ASSERT_TRUE(events.noteOn(0, 36, 1.0f));

  double peak = 0.0;
  double lastMeter = 0.0;
  bool allFinite = true;
  constexpr int kBlocks = 40;  // about 0.23 s
  for (int block = 0; block < kBlocks; ++block) {
    ASSERT_NO_FATAL_FAILURE(processBlock(kMaxBlock, nullptr, block == 0 ? &events : nullptr));
    for (int32 c = 0; c < 2; ++c) {
      for (int32 i = 0; i < kMaxBlock; ++i) {
        const double v = output_.sample(c, i);
        allFinite = allFinite && std::isfinite(v);
        peak = std::fmax(peak, std::fabs(v));
      }
    }
    // One meter point and one point per spectrum band at the block's last sample.
    for (ParamID id = 83; id <= 95; ++id) {
      const host::ParamValueQueue* queue = outputChanges_.find(id);
      ASSERT_NE(queue, nullptr) << "no output queue for " << id;
      ASSERT_EQ(queue->points().size(), 1u);
      EXPECT_EQ(queue->points()[0].offset, kMaxBlock - 1);
    }
    ASSERT_TRUE(outputChanges_.lastValue(83, lastMeter));
  }
  EXPECT_TRUE(allFinite);
  EXPECT_GT(peak, 0.01);
  EXPECT_LE(peak, 4.0);
  EXPECT_EQ(output_.bus().silenceFlags, 0u);
  EXPECT_GT(lastMeter, 0.0);
  EXPECT_LE(lastMeter, 1.0);

  processor_->setProcessing(false);
  EXPECT_EQ(component_->setActive(false), kResultOk);
}

TEST_F(PluginTest, StateTravelsToAnotherProcessorAndToTheController) {
  constexpr ParamID kCutoff = 19;
  constexpr ParamID kBypass = 82;
  ASSERT_NO_FATAL_FAILURE(startProcessing(44100.0));
  host::ParameterChanges changes;
  ASSERT_TRUE(changes.addPoint(kCutoff, 0, 0.25));
  ASSERT_TRUE(changes.addPoint(kBypass, 3, 1.0));
  ASSERT_NO_FATAL_FAILURE(processBlock(16, &changes));

  const std::vector<char> saved = saveProcessorState(component_);
  ASSERT_EQ(saved.size(), 780u);
  const unsigned char header[12] = {0x10, 0x53, 0x42, 0x56, 1, 0, 0, 0, 96, 0, 0, 0};
  EXPECT_EQ(std::memcmp(saved.data(), header, sizeof header), 0);
  double cutoff = 0.0;
  std::memcpy(&cutoff, saved.data() + 12 + 8 * kCutoff, sizeof cutoff);
  EXPECT_EQ(cutoff, 0.25);

  // A second instance restored from those bytes saves the same bytes.
  auto other = create<IComponent>(kProcessorUid);
  ASSERT_TRUE(other);
  ASSERT_EQ(other->initialize(&host_), kResultOk);
  {
    MemoryStream stream(const_cast<char*>(saved.data()), static_cast<TSize>(saved.size()));
    EXPECT_EQ(other->setState(&stream), kResultOk);
  }
  EXPECT_EQ(saveProcessorState(other), saved);
  other->terminate();

  // The controller shows the restored values.
  ASSERT_NO_FATAL_FAILURE(createController());
  {
    MemoryStream stream(const_cast<char*>(saved.data()), static_cast<TSize>(saved.size()));
    EXPECT_EQ(controller_->setComponentState(&stream), kResultOk);
  }
  EXPECT_EQ(controller_->getParamNormalized(kCutoff), 0.25);
  EXPECT_EQ(controller_->getParamNormalized(kBypass), 1.0);

  // A truncated state is refused by both.
  MemoryStream truncated(const_cast<char*>(saved.data()), 100);
  EXPECT_EQ(component_->setState(&truncated), kResultFalse);
  truncated.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(controller_->setComponentState(&truncated), kResultFalse);
  EXPECT_EQ(controller_->getParamNormalized(kCutoff), 0.25);
}

}  // namespace
}  // namespace bass::moduletest
