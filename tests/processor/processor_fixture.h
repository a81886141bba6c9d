// A processor created and set up as a host would, at a chosen rate.
#pragma once

#include <gtest/gtest.h>

#include "base/source/fobject.h"
#include "host/hostdoubles.h"
#include "processor/processor.h"

namespace bass::testing {

class ProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override { start(48000.0); }
  void TearDown() override { stop(); }

  void start(double rate, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32) {
    processor = Steinberg::owned(new Processor());
    ASSERT_EQ(processor->initialize(nullptr), Steinberg::kResultOk);
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, sampleSize, 512, rate};
    ASSERT_EQ(processor->setupProcessing(setup), Steinberg::kResultOk);
    ASSERT_EQ(processor->setActive(true), Steinberg::kResultOk);
    processor->setProcessing(true);
  }

  void stop() {
    if (!processor) return;
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
    processor = nullptr;
  }

  const Engine& engine() const { return processor->engineState(); }

  Steinberg::IPtr<Processor> processor;
};

}  // namespace bass::testing
