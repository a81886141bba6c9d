// What the audio thread must never do: allocate, or race with the state calls of the UI thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "host/patches.h"
#include "processor_fixture.h"
#include "public.sdk/source/common/memorystream.h"

namespace {
std::atomic<bool> countAllocations{false};
std::atomic<int> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (countAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replacement pair uses malloc and free on both sides; GCC cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace bass::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST_F(ProcessorTest, ProcessAllocatesNothing) {
  // Every effect on, pump synced, notes, points in every block, a sidechain and a transport stop.
  Block block(64);
  block.addSidechain(2, 0.3);
  for (ParamID id = kOutputMeter; id < kNumParams; ++id) {
    int32 index = 0;
    block.outChanges.addParameterData(id, index)->addPoint(0, 0.0, index);
  }
  const std::pair<ParamID, double> patch[] = {{kModulationEffect, 1.0}, {kModulationMix, 0.5}, {kDelayMix, 0.5},
                                              {kReverbMix, 0.5},        {kWobbleDepth, 1.0},   {kPumpMode, 0.5},
                                              {kWobbleTarget, 1.0},     {kDrive, 0.8}};
  for (const auto& p : patch) block.inChanges.add(p.first, 0, p.second);
  block.events.noteOn(3, 45, 0.9f);
  block.events.noteOn(20, 48, 0.9f);
  block.events.noteOff(40, 48);
  block.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;

  countAllocations = true;
  for (int b = 0; b < 50; ++b) {
    if (b == 25) block.context.state = ProcessContext::kTempoValid;  // transport stops: a reset
    processor->process(block.data());
    for (ValueQueue& q : block.outChanges.queues()) q.clear();
  }
  countAllocations = false;
  EXPECT_EQ(allocations.load(), 0);
}

// A full reset on the audio thread (a transport stop, "All sounds off", a state loaded during
// playback) costs about as much as a normal block, even at 384 kHz where an echo line holds
// 8.1 s: the fastest of nine reset blocks against the fastest of the ordinary blocks between them.
TEST_F(ProcessorTest, ResetBlocksCostAboutAsMuchAsANormalBlockAt384kHz) {
  constexpr double kRate = 384000.0;
  stop();
  start(kRate);
  MemoryStream state;
  ASSERT_EQ(processor->getState(&state), kResultOk);
  Block block(64);
  block.context.sampleRate = kRate;
  for (const PatchSetting& s : kHeavyPatch) block.inChanges.add(s.id, 0, toNormalized(s.id, s.plain));
  const auto timed = [&](uint32 transport) {
    block.context.state = ProcessContext::kTempoValid | transport;
    const auto begin = std::chrono::steady_clock::now();
    processor->process(block.data());
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - begin;
    block.inChanges.clear();
    block.events.clear();
    for (ValueQueue& q : block.outChanges.queues()) q.clear();
    return elapsed.count();
  };
  const auto playNote = [&](int blocks) {
    block.events.noteOn(0, 45, 1.0f);
    double fastest = 1e9;
    for (int b = 0; b < blocks; ++b) fastest = std::min(fastest, timed(ProcessContext::kPlaying));
    return fastest;
  };
  playNote(1000);

  double normal = 1e9;
  double transportStop = 1e9;
  double allSoundsOff = 1e9;
  double stateLoad = 1e9;
  for (int round = 0; round < 9; ++round) {
    normal = std::min(normal, playNote(100));
    transportStop = std::min(transportStop, timed(0));
    normal = std::min(normal, playNote(100));
    block.inChanges.add(kAllSoundsOff, 0, 1.0);
    allSoundsOff = std::min(allSoundsOff, timed(ProcessContext::kPlaying));
    normal = std::min(normal, playNote(100));
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(processor->setState(&state), kResultOk);
    stateLoad = std::min(stateLoad, timed(ProcessContext::kPlaying));
  }
  std::printf("fastest 64-sample block at 384 kHz: %.1f us normal, %.1f us transport stop, %.1f us all sounds off, "
              "%.1f us state load\n", normal, transportStop, allSoundsOff, stateLoad);
  for (double reset : {transportStop, allSoundsOff, stateLoad}) EXPECT_LT(reset, 4.0 * normal + 5.0);
}

// Run under ThreadSanitizer by the test script: the UI thread loads and saves states while the
// audio thread processes.
TEST_F(ProcessorTest, StateCallsDoNotRaceWithProcess) {
  MemoryStream saved;
  ASSERT_EQ(processor->getState(&saved), kResultOk);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; i < 200; ++i) {
      saved.seek(0, IBStream::kIBSeekSet, nullptr);
      processor->setState(&saved);
      MemoryStream out;
      processor->getState(&out);
    }
    done = true;
  });
  Block block(32);
  block.events.noteOn(0, 45, 1.0f);
  block.inChanges.add(kFilterCutoff, 5, 0.7);
  int blocks = 0;
  while (!done || blocks < 10) {
    processor->process(block.data());
    ++blocks;
  }
  ui.join();
  EXPECT_GT(blocks, 0);
}

}  // namespace
}  // namespace bass::testing
