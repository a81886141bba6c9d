#include "render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "loudness.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "wavfile.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::render {

namespace {

// One audio bus's buffers as the process call sees them.
struct BusBuffers {
  std::vector<std::vector<float>> channels;
  std::vector<float*> pointers;

  BusBuffers(int channelCount, int frames)
      : channels(static_cast<size_t>(channelCount), std::vector<float>(static_cast<size_t>(frames), 0.0f)) {
    for (auto& channel : channels) pointers.push_back(channel.data());
  }

  AudioBusBuffers view(bool silent) {
    AudioBusBuffers bus{};
    bus.numChannels = static_cast<int32>(channels.size());
    bus.silenceFlags = silent && !channels.empty() ? (~uint64(0) >> (64 - std::min<size_t>(channels.size(), 64))) : 0;
    bus.channelBuffers32 = pointers.data();
    return bus;
  }
};

class Progress {
 public:
  Progress(bool enabled, double totalSeconds) : enabled_(enabled), total_(totalSeconds) {}

  void update(double seconds) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::fprintf(stderr, "\rrendering %.1f / %.1f s", seconds, total_);
    std::fflush(stderr);
  }

  void finish() {
    if (!enabled_) return;
    std::fprintf(stderr, "\rrendering %.1f / %.1f s\n", total_, total_);
  }

 private:
  bool enabled_;
  double total_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Long enough for the plug-in's parameter smoothing to arrive.
constexpr double kSettleSeconds = 0.1;

void addPoint(host::ParameterChanges& changes, ParamID id, int32 offset, double value) {
  int32 index = 0;
  if (IParamValueQueue* queue = changes.addParameterData(id, index)) queue->addPoint(offset, value, index);
}

}  // namespace

bool renderSequence(PluginInstance& plugin, const Sequence& sequence, const std::vector<ParameterSetting>& initial,
                    const RenderSettings& settings, RenderReport& report, std::string& error) {
  const double rate = settings.sampleRate;
  const int block = settings.blockSize;
  const int64_t totalFrames = std::llround(settings.seconds * rate);
  report = RenderReport{};

  const std::vector<int> inputChannels = plugin.audioBusChannels(kInput);
  const std::vector<int> outputChannels = plugin.audioBusChannels(kOutput);
  if (outputChannels.empty() || outputChannels[0] < 2) {
    error = "the plug-in has no stereo main output";
    return false;
  }

  // The controller shows the starting values; the processor gets them in the first block.
  for (const ParameterSetting& setting : initial) plugin.controller()->setParamNormalized(setting.id, setting.value);

  // MIDI controllers reach the processor as the parameters the controller maps them to.
  struct Scheduled {
    int64_t sample;
    const SequenceEvent* event;
    ParamID parameter;  // for controllers and pitch bend
  };
  std::vector<Scheduled> schedule;
  schedule.reserve(sequence.events.size());
  for (const SequenceEvent& event : sequence.events) {
    const int64_t sample = std::max<int64_t>(0, std::llround(event.seconds * rate));
    if (sample >= totalFrames) break;
    ParamID parameter = 0;
    if (event.kind == MidiMessage::kController || event.kind == MidiMessage::kPitchBend) {
      const int number = event.kind == MidiMessage::kPitchBend ? static_cast<int>(Vst::kPitchBend) : event.data1;
      if (!plugin.midiControllerParameter(event.channel, number, parameter)) continue;
    }
    schedule.push_back({sample, &event, parameter});
  }

  std::vector<BusBuffers> inputs;
  std::vector<BusBuffers> outputs;
  for (int channels : inputChannels) inputs.emplace_back(channels, block);
  for (int channels : outputChannels) outputs.emplace_back(channels, block);
  std::vector<AudioBusBuffers> inputViews(inputs.size());
  std::vector<AudioBusBuffers> outputViews(outputs.size());
  std::vector<float> interleaved(static_cast<size_t>(block) * 2);

  const size_t queueCount = plugin.parameters().size() + 1;
  const size_t pointsPerQueue = static_cast<size_t>(block);
  host::ParameterChanges inputChanges(queueCount, pointsPerQueue, host::PointOrder::kByOffset);
  host::ParameterChanges outputChanges(queueCount, pointsPerQueue, host::PointOrder::kByOffset);
  host::EventList events(schedule.size() + 1, host::EventOrder::kByOffset);

  const SidechainSignal* sidechain = settings.sidechain;
  if (sidechain != nullptr && (inputs.empty() || inputs[0].channels.size() < 2)) {
    error = "the plug-in has no stereo sidechain input";
    return false;
  }
  LoudnessMeter loudness(static_cast<int>(rate), 2);
  if (!loudness.valid()) {
    error = "cannot set up the loudness meter for " + std::to_string(static_cast<long long>(rate)) + " Hz";
    return false;
  }

  // The plug-in first: a refused setup leaves no file behind.
  if (!plugin.start(rate, block, error, sidechain != nullptr)) return false;
  WavWriter wav;
  if (!wav.open(settings.outPath, static_cast<int>(rate), totalFrames, error, settings.bits)) {
    plugin.stop();
    return false;
  }

  ProcessContext context{};
  context.sampleRate = rate;
  context.timeSigNumerator = sequence.timeSigNumerator;
  context.timeSigDenominator = sequence.timeSigDenominator;
  const double barQuarters = 4.0 * sequence.timeSigNumerator / sequence.timeSigDenominator;

  ProcessData data;
  data.processMode = kOffline;
  data.symbolicSampleSize = kSample32;
  data.numInputs = static_cast<int32>(inputs.size());
  data.numOutputs = static_cast<int32>(outputs.size());
  data.inputs = inputViews.empty() ? nullptr : inputViews.data();
  data.outputs = outputViews.data();
  data.inputParameterChanges = &inputChanges;
  data.outputParameterChanges = &outputChanges;
  data.inputEvents = &events;
  data.processContext = &context;

  // Time spent inside the plug-in, apart from this loop's own work (events, file, loudness).
  std::chrono::steady_clock::duration processTime{};

  // One process call over the current queues and events; output parameters go back to the
  // controller, as a host does.
  // `sidechainStart` is the sidechain file's frame at the block's first sample, or -1 for none.
  const auto runBlock = [&](int frames, int64_t sidechainStart = -1) {
    for (size_t i = 0; i < inputs.size(); ++i) inputViews[i] = inputs[i].view(true);
    if (sidechain != nullptr && sidechainStart >= 0 && sidechainStart < sidechain->frames()) {
      const int64_t available = std::min<int64_t>(frames, sidechain->frames() - sidechainStart);
      for (int k = 0; k < frames; ++k) {
        const bool inside = k < available;
        inputs[0].channels[0][static_cast<size_t>(k)] = inside ? sidechain->left[static_cast<size_t>(sidechainStart + k)] : 0.0f;
        inputs[0].channels[1][static_cast<size_t>(k)] = inside ? sidechain->right[static_cast<size_t>(sidechainStart + k)] : 0.0f;
      }
      inputViews[0] = inputs[0].view(false);
    }
    for (size_t i = 0; i < outputs.size(); ++i) outputViews[i] = outputs[i].view(false);
    data.numSamples = frames;
    const auto called = std::chrono::steady_clock::now();
    const tresult processed = plugin.processor()->process(data);
    processTime += std::chrono::steady_clock::now() - called;
    if (processed != kResultOk) return false;
    for (int32 i = 0; i < outputChanges.getParameterCount(); ++i) {
      IParamValueQueue* queue = outputChanges.getParameterData(i);
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPointCount() > 0 && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
        plugin.controller()->setParamNormalized(queue->getParameterId(), value);
    }
    inputChanges.clear();
    outputChanges.clear();
    events.clear();
    return true;
  };

  // The starting values go out in the first block, before the transport starts, and are given
  // time to settle, as when a preset is picked before pressing play: otherwise the first notes
  // would glide from the default sound into the chosen one. This audio is not written. The
  // transport rolls through the pre-roll, as a host's does, so that the plug-in follows its
  // position there too.
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                  ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid;
  context.tempo = sequence.tempoAt(0.0);
  for (const ParameterSetting& setting : initial) addPoint(inputChanges, setting.id, 0, setting.value);
  // An exact number of samples in whatever blocks fit, with the song position running up to zero
  // as in a host's pre-roll, so that every phase stands at the same place when playback starts,
  // whatever the block size.
  const int64_t settleFrames = std::llround(kSettleSeconds * rate);
  for (int64_t done = 0; done < settleFrames; done += block) {
    context.projectTimeSamples = done - settleFrames;
    context.projectTimeMusic = static_cast<double>(done - settleFrames) / rate * context.tempo / 60.0;
    context.barPositionMusic = std::floor(context.projectTimeMusic / barQuarters) * barQuarters;
    if (!runBlock(static_cast<int>(std::min<int64_t>(block, settleFrames - done)))) {
      error = "the plug-in's process call failed before playback";
      plugin.stop();
      return false;
    }
  }

  Progress progress(settings.showProgress, settings.seconds);
  processTime = {};
  std::chrono::steady_clock::duration loudnessTime{};
  size_t next = 0;
  for (int64_t blockStart = 0; blockStart < totalFrames; blockStart += block) {
    const int frames = static_cast<int>(std::min<int64_t>(block, totalFrames - blockStart));
    const int64_t blockEnd = blockStart + frames;
    const double seconds = blockStart / rate;

    for (; next < schedule.size() && schedule[next].sample < blockEnd; ++next) {
      const Scheduled& item = schedule[next];
      const SequenceEvent& source = *item.event;
      const int32 offset = static_cast<int32>(item.sample - blockStart);
      if (source.kind == MidiMessage::kController || source.kind == MidiMessage::kPitchBend) {
        const double value = source.kind == MidiMessage::kPitchBend ? source.value / 16383.0 : source.value / 127.0;
        addPoint(inputChanges, item.parameter, offset, value);
        plugin.controller()->setParamNormalized(item.parameter, value);
        continue;
      }
      Event event{};
      event.busIndex = 0;
      event.sampleOffset = offset;
      event.ppqPosition = sequence.quartersAt(source.seconds);
      if (source.kind == MidiMessage::kNoteOn) {
        event.type = Event::kNoteOnEvent;
        event.noteOn.channel = source.channel;
        event.noteOn.pitch = source.data1;
        event.noteOn.velocity = static_cast<float>(source.value / 127.0);
        event.noteOn.noteId = -1;
      } else {
        event.type = Event::kNoteOffEvent;
        event.noteOff.channel = source.channel;
        event.noteOff.pitch = source.data1;
        event.noteOff.velocity = static_cast<float>(source.value / 127.0);
        event.noteOff.noteId = -1;
      }
      events.addEvent(event);
    }

    const double quarters = sequence.quartersAt(seconds);
    context.state |= ProcessContext::kPlaying;
    context.projectTimeSamples = blockStart;
    context.projectTimeMusic = quarters;
    context.barPositionMusic = std::floor(quarters / barQuarters) * barQuarters;
    context.tempo = sequence.tempoAt(seconds);
    if (!runBlock(frames, blockStart)) {
      error = "the plug-in's process call failed at " + std::to_string(seconds) + " s";
      plugin.stop();
      return false;
    }

    const float* left = outputs[0].pointers[0];
    const float* right = outputs[0].pointers[1];
    for (int k = 0; k < frames; ++k) {
      for (const float sample : {left[k], right[k]}) {
        if (!std::isfinite(sample)) {
          ++report.nonFiniteSamples;
        } else {
          report.peak = std::max(report.peak, static_cast<double>(std::fabs(sample)));
        }
      }
      interleaved[2 * static_cast<size_t>(k)] = left[k];
      interleaved[2 * static_cast<size_t>(k) + 1] = right[k];
    }
    const auto measured = std::chrono::steady_clock::now();
    loudness.add(interleaved.data(), frames);
    loudnessTime += std::chrono::steady_clock::now() - measured;
    if (!wav.write(interleaved.data(), frames, error)) {
      plugin.stop();
      return false;
    }
    report.frames += frames;
    progress.update(blockEnd / rate);
  }
  const auto measured = std::chrono::steady_clock::now();
  report.integratedLufs = loudness.integratedLufs();
  report.truePeak = loudness.truePeak();
  loudnessTime += std::chrono::steady_clock::now() - measured;
  report.pluginSeconds = std::chrono::duration<double>(processTime).count();
  report.loudnessSeconds = std::chrono::duration<double>(loudnessTime).count();
  progress.finish();
  plugin.stop();
  return wav.finish(error);
}

}  // namespace bass::render
