#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "params/paramtable.h"
#include "processor_fixture.h"
#include "public.sdk/source/common/memorystream.h"

namespace bass::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST_F(ProcessorTest, SetupAcceptsRatesFrom8000To384000Only) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double rate;
    tresult result;
  } cases[] = {{7999.0, kInvalidArgument}, {8000.0, kResultOk},      {44100.0, kResultOk},
               {384000.0, kResultOk},       {384001.0, kInvalidArgument}, {nan, kInvalidArgument},
               {inf, kInvalidArgument},     {-48000.0, kInvalidArgument}};
  for (const auto& c : cases) {
    ProcessSetup setup{kRealtime, kSample32, 512, c.rate};
    EXPECT_EQ(processor->setupProcessing(setup), c.result) << c.rate;
  }
  // A refused rate changes nothing: the engine keeps the last accepted one.
  EXPECT_EQ(engine().sampleRate, 384000.0);
  ProcessSetup wrongSize{kRealtime, 7, 512, 48000.0};
  EXPECT_EQ(processor->setupProcessing(wrongSize), kResultFalse);
  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(2), kResultFalse);
}

TEST_F(ProcessorTest, TailIsSixtySeconds) {
  EXPECT_EQ(processor->getTailSamples(), 2880000u);
  stop();
  start(44100.0);
  EXPECT_EQ(processor->getTailSamples(), 2646000u);
  EXPECT_EQ(processor->getLatencySamples(), 0u);
  EXPECT_EQ(processor->getProcessContextRequirements(), 0x4C4u);
}

// Each output channel is flagged silent exactly when all of its samples in the block are zero:
// before the note, while it sounds (its first block starts with zeros), and through its release
// into exact silence, at both sample sizes. The host's stale flags never survive a sounding block.
TEST_F(ProcessorTest, SilenceFlagsMarkChannelsWhoseSamplesAreAllZero) {
  for (const int32 sampleSize : {kSample32, kSample64}) {
    SCOPED_TRACE(sampleSize == kSample64 ? "64-bit" : "32-bit");
    stop();
    start(48000.0, sampleSize);
    Block block(64, sampleSize == kSample64);
    int silentBlocks = 0;
    int soundingBlocks = 0;
    bool silentAtEnd = false;
    for (int b = 0; b < 48000 * 3 / 64; ++b) {
      if (b == 10) block.events.noteOn(32, 36, 0.9f);
      if (b == 400) block.events.noteOff(0, 36);
      block.outputBus.silenceFlags = b % 2 == 0 ? 3 : 0;  // what the host left there
      ASSERT_EQ(processor->process(block.data()), kResultOk);
      uint64 expected = 0;
      for (int c = 0; c < 2; ++c) {
        bool allZero = true;
        for (int k = 0; k < 64; ++k) allZero = allZero && (c == 0 ? block.left(k) : block.right(k)) == 0.0;
        if (allZero) expected |= uint64(1) << c;
      }
      ASSERT_EQ(block.outputBus.silenceFlags, expected) << "block " << b;
      if (expected == 3) ++silentBlocks;
      if (expected == 0) ++soundingBlocks;
      silentAtEnd = expected == 3;
      block.events.clear();
    }
    // Silence before the note and after its tail, sound between.
    EXPECT_GE(silentBlocks, 10 + 1);
    EXPECT_GE(soundingBlocks, 390);
    EXPECT_TRUE(silentAtEnd);
  }
}

TEST_F(ProcessorTest, BusArrangements) {
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  SpeakerArrangement mono = SpeakerArr::kMono;
  SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
  SpeakerArrangement surround = SpeakerArr::k51;
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, two, 2), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(two, 2, &stereo, 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, nullptr, 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(&surround, 1, &stereo, 1), kResultFalse);
  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(processor->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  EXPECT_EQ(processor->getBusArrangement(kInput, 0, arrangement), kResultTrue);
  EXPECT_EQ(arrangement, SpeakerArr::kMono);
  EXPECT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  EXPECT_EQ(processor->getBusArrangement(kInput, 0, arrangement), kResultTrue);
  EXPECT_EQ(arrangement, SpeakerArr::kStereo);
  // Host-supplied indices out of range are answered, never thrown on.
  EXPECT_EQ(processor->getBusArrangement(kInput, 5, arrangement), kInvalidArgument);
  EXPECT_EQ(processor->getBusArrangement(kOutput, -1, arrangement), kInvalidArgument);
  BusInfo info{};
  EXPECT_EQ(processor->getBusInfo(kAudio, kInput, 3, info), kInvalidArgument);
  EXPECT_EQ(processor->activateBus(kEvent, kInput, 9, true), kInvalidArgument);
}

TEST_F(ProcessorTest, EmptyBlockFlushesPointsAndReportsOutputsAtOffsetZero) {
  Block block(0);
  block.inChanges.add(kFilterMode, 40, 1.0);
  block.inChanges.add(kFilterCutoff, 3, 0.25);
  block.events.noteOn(100, 45, 1.0f);
  EXPECT_EQ(processor->process(block.data()), kResultOk);
  EXPECT_EQ(engine().params.current[kFilterMode], 2.0);
  EXPECT_EQ(engine().params.normalized[kFilterCutoff], 0.25);
  EXPECT_EQ(engine().notes.current, 45);
  EXPECT_EQ(block.out32[0][0], -7.0f);  // nothing rendered
  ASSERT_EQ(block.outChanges.queues().size(), 13u);
  for (int i = 0; i < 13; ++i) {
    const ValueQueue& q = block.outChanges.queues()[static_cast<size_t>(i)];
    EXPECT_EQ(q.id(), static_cast<ParamID>(kOutputMeter + i));
    ASSERT_EQ(q.points().size(), 1u);
    EXPECT_EQ(q.points()[0].offset, 0);
  }
}

TEST_F(ProcessorTest, NegativeSampleCountIsAnEmptyBlock) {
  Block block(0);
  block.inChanges.add(kFilterMode, 0, 0.5);
  block.data().numSamples = -5;
  EXPECT_EQ(processor->process(block.processData), kResultOk);
  EXPECT_EQ(engine().params.current[kFilterMode], 1.0);
  EXPECT_EQ(block.out32[0][0], -7.0f);
  EXPECT_EQ(block.outChanges.queues().at(0).points().at(0).offset, 0);
}

TEST_F(ProcessorTest, OutputPointsSitOnTheLastSample) {
  Block block(64);
  block.events.noteOn(0, 45, 1.0f);
  processor->process(block.data());
  ASSERT_EQ(block.outChanges.queues().size(), 13u);
  EXPECT_EQ(block.outChanges.queues()[0].points()[0].offset, 63);
  EXPECT_GT(block.outChanges.queues()[0].points()[0].value, 0.0);
  Block refused(16);
  refused.outChanges.setFull(true);
  EXPECT_EQ(processor->process(refused.data()), kResultOk);
}

// Renders a 32-sample block with a point at offset 10 and compares with an engine that gets the
// same change before its tenth sample.
void expectPointActsAtSample(ParamID id, double value) {
  IPtr<Processor> processor = owned(new Processor());
  processor->initialize(nullptr);
  ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
  processor->setupProcessing(setup);
  processor->setActive(true);
  Block block(32, true);
  block.events.noteOn(0, 45, 1.0f);
  block.inChanges.add(id, 10, value);
  processor->process(block.data());

  Engine reference;
  reference.prepare(48000.0);
  reference.noteOn(45, 1.0, -1);
  for (int k = 0; k < 32; ++k) {
    if (k == 10) reference.setParameter(id, value);
    const Frame f = reference.renderSample(0.0);
    ASSERT_EQ(block.left(k), f.left) << "sample " << k;
    ASSERT_EQ(block.right(k), f.right) << "sample " << k;
  }
  processor->terminate();
}

TEST(ProcessorTiming, PointsActAtTheirSample) {
  expectPointActsAtSample(kFilterMode, 1.0);    // stepped: switches at sample 10
  expectPointActsAtSample(kFilterCutoff, 0.9);  // continuous: smoothing starts at sample 10
}

TEST_F(ProcessorTest, NoteOnStartsAtItsOffset) {
  Block block(64);
  block.events.noteOn(17, 45, 1.0f);
  processor->process(block.data());
  for (int k = 0; k < 17; ++k) ASSERT_EQ(block.left(k), 0.0) << k;
  EXPECT_NE(block.left(17), 0.0);
  EXPECT_EQ(engine().voice.ampStage, kAttack);
}

TEST_F(ProcessorTest, PointsAtOrBeyondTheBlockEndAreNotApplied) {
  Block block(16);
  block.inChanges.add(kFilterMode, 16, 1.0);
  block.events.noteOn(16, 45, 1.0f);
  processor->process(block.data());
  EXPECT_EQ(engine().params.current[kFilterMode], 0.0);
  EXPECT_EQ(engine().notes.current, -1);
}

TEST_F(ProcessorTest, ValuesAreClampedAndOutputAndUnknownIdsIgnored) {
  Block block(8);
  block.inChanges.add(kFilterCutoff, 0, 1.7);
  block.inChanges.add(kDrive, 0, std::numeric_limits<double>::quiet_NaN());
  block.inChanges.add(kSpectrumFirst + 6, 0, 0.8);
  block.inChanges.add(96, 0, 0.5);
  block.inChanges.add(4000000000u, 0, 0.5);
  processor->process(block.data());
  EXPECT_EQ(engine().params.normalized[kFilterCutoff], 1.0);
  EXPECT_EQ(engine().params.target[kFilterCutoff], 18000.0);
  EXPECT_EQ(engine().params.normalized[kDrive], 0.0);
  EXPECT_EQ(engine().params.normalized[kSpectrumFirst + 6], 0.0);
}

TEST_F(ProcessorTest, QueuesStopAtAFailedFetch) {
  Block block(8);
  block.inChanges.add(kFilterMode, 0, 0.5);
  block.inChanges.add(kFilterMode, 4, 1.0);
  block.inChanges.queues()[0].failReadsFrom(1);
  block.inChanges.add(kWobbleShape, 0, 1.0);
  block.inChanges.queues()[1].failReadsFrom(0);
  processor->process(block.data());
  EXPECT_EQ(engine().params.current[kFilterMode], 1.0);
  EXPECT_EQ(engine().params.current[kWobbleShape], 0.0);
}

TEST_F(ProcessorTest, TransportStopResetsOnce) {
  Block playing(64);
  playing.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
  playing.events.noteOn(0, 45, 1.0f);
  processor->process(playing.data());
  EXPECT_EQ(engine().notes.current, 45);

  Block stopped(64);
  stopped.context.state = ProcessContext::kTempoValid;
  processor->process(stopped.data());
  EXPECT_EQ(engine().notes.current, -1);
  EXPECT_EQ(engine().voice.ampStage, kIdle);
  EXPECT_EQ(stopped.left(0), 0.0);

  Block stillStopped(64);
  stillStopped.context.state = ProcessContext::kTempoValid;
  stillStopped.events.noteOn(0, 40, 1.0f);
  processor->process(stillStopped.data());
  Block again(64);
  again.context.state = ProcessContext::kTempoValid;
  processor->process(again.data());
  EXPECT_EQ(engine().notes.current, 40);
}

TEST_F(ProcessorTest, HostContextSetsTempoAndPosition) {
  const struct {
    uint32 state;
    double tempo;
    double position;
    double expectedTempo;
  } cases[] = {
      {ProcessContext::kTempoValid, 0.0, 0.0, 120.0},
      {ProcessContext::kTempoValid, -90.0, 0.0, 120.0},
      {ProcessContext::kTempoValid, std::numeric_limits<double>::quiet_NaN(), 0.0, 120.0},
      {0, 140.0, 0.0, 120.0},
      {ProcessContext::kTempoValid, 140.0, 0.0, 140.0},
  };
  for (const auto& c : cases) {
    Block block(1);
    block.context.state = c.state;
    block.context.tempo = c.tempo;
    processor->process(block.data());
    EXPECT_EQ(engine().tempo, c.expectedTempo) << c.tempo;
  }
  Block located(1);
  located.context.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
  located.context.projectTimeMusic = -3.5;
  processor->process(located.data());
  EXPECT_DOUBLE_EQ(engine().songPosition, -3.5 + 120.0 / (60.0 * 48000.0));
  Block noContext(1);
  noContext.data().processContext = nullptr;
  processor->process(noContext.processData);
  EXPECT_DOUBLE_EQ(engine().songPosition, -3.5 + 2.0 * 120.0 / (60.0 * 48000.0));
}

// A processor whose sound follows the song position closely: "SQUARE" wobble on "AMPLITUDE" at
// full depth with the sub included gates the whole voice on the position, over the default 4/4
// pump. 64-bit output, blocks of up to 8192 samples.
class PositionTest : public ProcessorTest {
 protected:
  void SetUp() override {
    processor = owned(new Processor());
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 8192, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    processor->setProcessing(true);
  }

  void setGatingWobble(double division) {
    Block block(0, true);
    const std::pair<ParamID, double> patch[] = {{kWobbleDepth, 100}, {kWobbleShape, 3}, {kWobbleTarget, 1},
                                                {kWobbleAffectsSub, 1}, {kWobbleDivision, division}};
    for (const auto& [id, plain] : patch) block.inChanges.add(id, 0, toNormalized(id, plain));
    processor->process(block.data());
  }

  // Renders `frames` samples in blocks of blockSize with one host context at 120 bpm; a playing
  // host's position moves on from block to block, a stopped one's stays. A note-on for key 40 in
  // the first block when asked. Returns the left channel.
  std::vector<double> render(int frames, int blockSize, uint32 state, double position, bool noteOn = false) {
    std::vector<double> left;
    for (int done = 0; done < frames; done += blockSize) {
      Block block(std::min(blockSize, frames - done), true);
      block.context.state = state | ProcessContext::kTempoValid;
      block.context.tempo = 120.0;
      block.context.projectTimeMusic = position;
      if (noteOn && done == 0) block.events.noteOn(0, 40, 1.0f);
      processor->process(block.data());
      for (int i = 0; i < block.numSamples; ++i) left.push_back(block.left(i));
      if (state & ProcessContext::kPlaying) position += block.numSamples * 120.0 / (60.0 * 48000.0);
    }
    return left;
  }
};

constexpr double kQuartersPerSample = 120.0 / (60.0 * 48000.0);

TEST_F(PositionTest, AfterATransportStopTheWobbleRunsOnFromTheAdvancedPosition) {
  setGatingWobble(5);  // 1/4: the gate is open in the second half of each quarter note
  // 0.375 s of playing from position 4 leaves the position at 4.75 quarters, the gate open.
  render(18000, 64, ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid, 4.0);
  // Stopped without a position: the stop resets the voice, and a note played now sounds at once,
  // because the position ran on; from zero the gate would stay shut for a quarter of a second.
  render(64, 64, 0, 0.0);
  const double expected = 4.0 + (18000 + 64) * kQuartersPerSample;
  EXPECT_NEAR(engine().songPosition, expected, 1e-9);
  const std::vector<double> heard = render(4800, 64, 0, 0.0, true);
  double early = 0.0;
  for (int i = 0; i < 2400; ++i) early = std::max(early, std::fabs(heard[i]));
  EXPECT_GT(early, 0.05) << "the note is gated as if the position had started again";
  EXPECT_NEAR(engine().songPosition, expected + 4800 * kQuartersPerSample, 1e-9);
}

// A stopped host usually still reports its unmoving position as valid in every block (a JUCE
// host without a play head reports 0): the engine's own position must run on regardless, so the
// wobble and the pump neither freeze nor step at the block rate.
TEST_F(PositionTest, AStoppedHostsRepeatedPositionIsNotTaken) {
  const uint32 stoppedAtZero = ProcessContext::kProjectTimeMusicValid;
  std::vector<double> reference;
  for (int blockSize : {64, 1, 37, 8192}) {
    SCOPED_TRACE(::testing::Message() << "blocks of " << blockSize);
    stop();
    SetUp();
    setGatingWobble(8);  // 1/8, as in the report from the JUCE host
    const std::vector<double> left = render(24000, blockSize, stoppedAtZero, 0.0, true);
    EXPECT_NEAR(engine().songPosition, 24000 * kQuartersPerSample, 1e-9);
    if (reference.empty()) {
      reference = left;
      continue;
    }
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], reference[i]) << "sample " << i;
  }
  // The first playing block takes the host's position again.
  render(64, 64, ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid, 10.0);
  EXPECT_NEAR(engine().songPosition, 10.0 + 64 * kQuartersPerSample, 1e-12);
}

TEST_F(ProcessorTest, MissingOrShortBuffersAreTolerated) {
  {
    Block block(32);
    block.events.noteOn(0, 45, 1.0f);
    ProcessData& data = block.data();
    data.outputs = nullptr;
    data.inputParameterChanges = nullptr;
    data.outputParameterChanges = nullptr;
    data.inputEvents = nullptr;
    data.processContext = nullptr;
    EXPECT_EQ(processor->process(data), kResultOk);
  }
  {
    Block block(32);
    block.data().numOutputs = 0;
    EXPECT_EQ(processor->process(block.processData), kResultOk);
  }
  {
    Block block(32);
    block.outputBus.numChannels = 1;
    EXPECT_EQ(processor->process(block.data()), kResultOk);
    EXPECT_EQ(block.outputBus.silenceFlags, 3u);
    EXPECT_EQ(block.out32[0][0], -7.0f);
  }
  {
    Block block(32);
    block.outputBus.channelBuffers32 = nullptr;
    EXPECT_EQ(processor->process(block.data()), kResultOk);
  }
  {
    Block block(32);
    block.outPtr32[1] = nullptr;
    EXPECT_EQ(processor->process(block.data()), kResultOk);
    EXPECT_EQ(block.out32[0][0], -7.0f);
  }
  {
    Block block(32);
    block.addSidechain(2, 0.5);
    block.inputBus.channelBuffers32 = nullptr;
    EXPECT_EQ(processor->process(block.data()), kResultOk);
    block.inputBus.numChannels = 0;
    EXPECT_EQ(processor->process(block.data()), kResultOk);
  }
}

TEST_F(ProcessorTest, SixtyFourBitBlocksMatchThirtyTwoBit) {
  stop();
  start(48000.0, kSample64);
  Block wide(256, true);
  wide.events.noteOn(0, 45, 1.0f);
  processor->process(wide.data());
  stop();
  start(48000.0);
  Block narrow(256);
  narrow.events.noteOn(0, 45, 1.0f);
  processor->process(narrow.data());
  double energy = 0.0;
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(narrow.left32(k), static_cast<float>(wide.left(k)));
    energy += wide.left(k) * wide.left(k);
  }
  EXPECT_GT(energy, 0.0);
}

// A kick on the sidechain bus ducks the output in "EXTERNAL SC" mode; flagged-silent channels,
// non-finite samples and a missing bus leave it alone.
TEST_F(ProcessorTest, SidechainLevelFeedsThePump) {
  auto renderPeak = [this](double sidechainValue, uint64 silenceFlags, bool withBus) {
    stop();
    start(48000.0);
    Block setup(0);
    setup.inChanges.add(kPumpMode, 0, 1.0);
    setup.inChanges.add(kPumpDepth, 0, 1.0);
    processor->process(setup.data());
    double peak = 0.0;
    for (int b = 0; b < 40; ++b) {
      Block block(256);
      if (b == 0) block.events.noteOn(0, 45, 1.0f);
      if (withBus) {
        block.addSidechain(2, sidechainValue);
        block.inputBus.silenceFlags = silenceFlags;
      }
      processor->process(block.data());
      if (b >= 30) {
        for (int k = 0; k < 256; ++k) peak = std::max(peak, std::fabs(block.left(k)));
      }
    }
    return peak;
  };
  const double free = renderPeak(0.0, 0, false);
  EXPECT_GT(free, 0.01);
  EXPECT_LT(renderPeak(1.0, 0, true), 0.1 * free);
  EXPECT_NEAR(renderPeak(1.0, 3, true), free, 1e-12);
  EXPECT_NEAR(renderPeak(std::numeric_limits<double>::infinity(), 0, true), free, 1e-12);
  EXPECT_LT(renderPeak(1.0, 1, true), 0.1 * free);  // the right channel still carries the kick
}

TEST_F(ProcessorTest, PerformanceParameters) {
  // An audition starts on every change of its value, also a change back to 0.
  Block first(4);
  first.inChanges.add(kAudition, 0, 1.0);
  first.inChanges.add(kAudition, 1, 1.0);
  processor->process(first.data());
  EXPECT_EQ(engine().notes.current, 33);
  EXPECT_EQ(engine().notes.counter, 1);
  Block second(4);
  second.inChanges.add(kAudition, 0, 0.0);
  processor->process(second.data());
  EXPECT_EQ(engine().notes.counter, 2);
  EXPECT_EQ(engine().notes.auditionSamplesLeft, 72000 - 4);

  // "All sounds off" with value 0 still silences everything.
  Block off(4);
  off.inChanges.add(kAllSoundsOff, 0, 0.0);
  processor->process(off.data());
  EXPECT_EQ(engine().notes.current, -1);
  EXPECT_EQ(engine().voice.ampStage, kIdle);
  EXPECT_EQ(engine().notes.auditionSamplesLeft, 0);

  // The pedal keeps a released key; a pedal point below 0.5 lets it go.
  Block pedal(4);
  pedal.inChanges.add(kSustainPedal, 0, 1.0);
  pedal.events.noteOn(1, 40, 1.0f);
  pedal.events.noteOff(2, 40);
  processor->process(pedal.data());
  EXPECT_EQ(engine().notes.current, 40);
  Block up(4);
  up.inChanges.add(kSustainPedal, 0, 0.2);
  processor->process(up.data());
  EXPECT_EQ(engine().notes.current, -1);
  EXPECT_EQ(engine().voice.ampStage, kRelease);
}

// A real press of key 33 after an audition was cut short by a note-off must outlive the
// audition's 1.5 s.
TEST_F(ProcessorTest, ARealPressOfTheAuditionKeyOutlivesTheAudition) {
  Block start(16);
  start.inChanges.add(kAudition, 0, 1.0);
  start.events.noteOff(4, 33);
  start.events.noteOn(8, 33, 1.0f, 5);
  processor->process(start.data());
  EXPECT_EQ(engine().notes.auditionSamplesLeft, 0);
  for (int b = 0; b < 300; ++b) {
    Block block(256);
    processor->process(block.data());
  }
  EXPECT_EQ(engine().notes.current, 33);
  EXPECT_TRUE(engine().notes.held[33]);
}

TEST_F(ProcessorTest, EventsOfOtherBusesAndTypesAreIgnored) {
  Block block(8);
  block.events.noteOn(0, 45, 1.0f, -1, 1);
  Event other{};
  other.type = Event::kPolyPressureEvent;
  block.events.addEvent(other);
  block.events.noteOn(0, 200, 1.0f);
  block.events.noteOn(0, 50, 0.0f);
  processor->process(block.data());
  EXPECT_EQ(engine().notes.current, -1);
  EXPECT_EQ(engine().notes.counter, 0);
}

TEST_F(ProcessorTest, StateRoundTripAndReset) {
  Block block(8);
  block.inChanges.add(kBypass, 0, 1.0);
  block.inChanges.add(kAudition, 0, 1.0);
  block.inChanges.add(kFilterCutoff, 0, 0.3);
  processor->process(block.data());

  MemoryStream stream;
  ASSERT_EQ(processor->getState(&stream), kResultOk);
  int64 size = 0;
  stream.tell(&size);
  EXPECT_EQ(size, 780);
  double values[kNumParams];
  std::memcpy(values, stream.getData() + 12, sizeof values);
  EXPECT_EQ(values[kBypass], 1.0);
  EXPECT_EQ(values[kAudition], 0.0);
  EXPECT_EQ(values[kFilterCutoff], 0.3);
  EXPECT_EQ(processor->getState(nullptr), kInvalidArgument);

  // A loaded state takes effect at the next block: the engine starts from a reset.
  IPtr<Processor> other = owned(new Processor());
  other->initialize(nullptr);
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  other->setupProcessing(setup);
  other->setActive(true);
  Block playing(64);
  playing.events.noteOn(0, 45, 1.0f);
  other->process(playing.data());
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(other->setState(&stream), kResultOk);
  EXPECT_EQ(other->engineState().notes.current, 45);  // nothing happens before the next block
  Block next(8);
  other->process(next.data());
  EXPECT_EQ(other->engineState().notes.current, -1);
  EXPECT_EQ(other->engineState().params.target[kBypass], 1.0);
  EXPECT_EQ(other->engineState().params.normalized[kFilterCutoff], 0.3);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(next.left(k), 0.0);
  EXPECT_EQ(other->setState(nullptr), kResultFalse);
  other->terminate();
}

}  // namespace
}  // namespace bass::testing
