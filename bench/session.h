// The benchmark workloads: a processor set up at 48 kHz (384 kHz for the reset block) and driven
// through process() with 32-bit buffers as a host would, so the per-block work of the processor
// is counted with the engine.
#pragma once

#include <memory>

#include "base/source/fobject.h"
#include "host/hostdoubles.h"
#include "host/patches.h"
#include "processor/processor.h"

namespace benchsession {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr double kHighRate = 384000.0;
constexpr int16 kKey = 36;

// A set-up processor and one reusable block: after the first block nothing is allocated on the
// host side, so the timed loop measures the plug-in.
class Session {
 public:
  explicit Session(int blockSize, double rate = kRate) : block(blockSize), rate(rate) {
    processor = owned(new bass::Processor());
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, blockSize, rate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    block.context.sampleRate = rate;
    block.context.tempo = 124.0;
  }

  ~Session() {
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
  }

  void applyHeavyPatch() {
    for (const bass::testing::PatchSetting& s : bass::testing::kHeavyPatch)
      block.inChanges.add(s.id, 0, bass::toNormalized(s.id, s.plain));
  }
  void noteOn() { block.events.noteOn(0, kKey, 0.9f); }
  void noteOff() { block.events.noteOff(0, kKey); }

  // One process call; the transport plays (unless playing is false) and the position advances
  // block by block.
  void process() {
    block.context.state = (playing ? ProcessContext::kPlaying : 0) | ProcessContext::kTempoValid |
                          ProcessContext::kProjectTimeMusicValid;
    block.context.projectTimeMusic = songPosition;
    songPosition += block.numSamples * block.context.tempo / (60.0 * rate);
    for (bass::testing::ValueQueue& queue : block.outChanges.queues()) queue.clear();
    processor->process(block.data());
    sink = sink + block.out32[0][0];
    block.inChanges.clear();
    block.events.clear();
  }

  // Renders `seconds` of audio outside the timed loop.
  void skip(double seconds) {
    const int blocks = static_cast<int>(seconds * rate / block.numSamples);
    for (int i = 0; i < blocks; ++i) process();
  }

  IPtr<bass::Processor> processor;
  bass::testing::Block block;
  double rate;
  double songPosition = 0.0;
  bool playing = true;
  volatile float sink = 0.0f;  // keeps the rendered output observable
};

// The workloads, each set up and run past its start outside any timing: a note held with the
// default and the heavy patch, the heavy patch's tail 30 s after the note, the heavy note in
// 1-sample blocks, and two idle instances a minute after the note: the default patch, and the
// heavy patch, whose output has then been exactly zero for 48 s.
enum class Workload {
  DefaultNote,
  HeavyNote,
  HeavyTail,
  HeavyNoteSingleSampleBlocks,
  IdleDefault,
  IdleAfterTail,
};

// How long after the note-off the idle workloads begin.
constexpr double kIdleSeconds = 60.0;

inline std::unique_ptr<Session> startWorkload(Workload workload) {
  auto session = std::make_unique<Session>(workload == Workload::HeavyNoteSingleSampleBlocks ? 1 : 64);
  if (workload != Workload::DefaultNote && workload != Workload::IdleDefault) session->applyHeavyPatch();
  session->noteOn();
  session->skip(0.5);
  if (workload == Workload::HeavyTail || workload == Workload::IdleDefault || workload == Workload::IdleAfterTail) {
    session->noteOff();
    session->skip(workload == Workload::HeavyTail ? 30.0 : kIdleSeconds);
  }
  return session;
}

// The heavy patch holding a note at 384 kHz in 64-sample blocks, for the reset block's figures.
inline std::unique_ptr<Session> startHighRateNote() {
  auto session = std::make_unique<Session>(64, kHighRate);
  session->applyHeavyPatch();
  session->noteOn();
  session->skip(0.5);
  return session;
}

// Plays the note again for a few blocks, then stops the transport, so that the next process
// call is a reset block: the transport stop runs the engine's full reset.
inline void prepareResetBlock(Session& session) {
  session.playing = true;
  session.noteOn();
  for (int i = 0; i < 16; ++i) session.process();
  session.playing = false;
}


}  // namespace benchsession
