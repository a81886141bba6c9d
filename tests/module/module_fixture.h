// Fixture for the module tests: loads the built module as a host does and keeps its factory.
// Everything a test creates through the factory must be released before TearDown unloads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "host/hostobjects.h"
#include "host/moduleloader.h"
#include "params/identifiers.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace bass::moduletest {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = std::make_unique<host::LoadedModule>(VORNBASS_MODULE_PATH);
    ASSERT_TRUE(module_->loaded()) << module_->error() << " (" << module_->loaderPath() << ")";
    factory_ = Steinberg::owned(module_->getPluginFactory());
    ASSERT_TRUE(factory_) << "GetPluginFactory returned null";
  }

  void TearDown() override {
    factory_ = static_cast<Steinberg::IPluginFactory*>(nullptr);
    module_.reset();
  }

  // A new instance of class cid (four-word form) asked for interface I, or null.
  template <class I>
  Steinberg::IPtr<I> create(const uint32_t (&uid)[4]) {
    const Steinberg::FUID cid(uid[0], uid[1], uid[2], uid[3]);
    void* obj = nullptr;
    if (factory_->createInstance(cid.toTUID(), I::iid, &obj) != Steinberg::kResultOk) return nullptr;
    return Steinberg::owned(static_cast<I*>(obj));
  }

  std::unique_ptr<host::LoadedModule> module_;
  Steinberg::IPtr<Steinberg::IPluginFactory> factory_;
};

// The processor component, created through the factory and initialized with a host context.
class ProcessorModuleTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    component_ = create<Steinberg::Vst::IComponent>(kProcessorUid);
    ASSERT_TRUE(component_);
    ASSERT_EQ(component_->initialize(&host_), Steinberg::kResultOk);
    processor_ = Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor>(component_);
    ASSERT_TRUE(processor_);
  }

  void TearDown() override {
    if (component_) component_->terminate();
    processor_ = static_cast<Steinberg::Vst::IAudioProcessor*>(nullptr);
    component_ = static_cast<Steinberg::Vst::IComponent*>(nullptr);
    ModuleTest::TearDown();
  }

  // One process call over a sidechain and an output bus, as a host fills ProcessData.
  Steinberg::tresult processBuses(Steinberg::int32 sampleSize, Steinberg::int32 numSamples,
                                  Steinberg::Vst::AudioBusBuffers& sidechain, Steinberg::Vst::AudioBusBuffers& output,
                                  Steinberg::Vst::IParameterChanges* changes,
                                  Steinberg::Vst::IParameterChanges* outputChanges, Steinberg::Vst::IEventList* events,
                                  Steinberg::Vst::ProcessContext* context) {
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.inputs = &sidechain;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    data.inputEvents = events;
    data.processContext = context;
    return processor_->process(data);
  }

  host::HostApplication host_{"Vorn test host"};
  Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
};

}  // namespace bass::moduletest
