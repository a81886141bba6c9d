#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/chainframes.h"
#include "engine/mathfunctions.h"
#include "engine/notetable.h"
#include "engine/oscillators.h"
#include "engine/wobble.h"

namespace bass {

Engine::Engine() {
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    normalizedValues[id] = defaultNormalized(id);
    targetValues[id] = currentValues[id] = toPlain(id, normalizedValues[id]);
  }
  for (int key = 0; key < kNumKeys; ++key) noteIds[key] = -1;
  prepare(48000.0);
}

void Engine::setParameter(uint32_t id, double normalized) {
  if (id >= static_cast<uint32_t>(kNumParams)) return;
  normalizedValues[id] = normalized;
  targetValues[id] = toPlain(id, normalized);
  if (kParamTable[id].stepCount != 0) currentValues[id] = targetValues[id];
  smoothingSettled = false;
}

void Engine::prepare(double rate) {
  sampleRate = rate;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    targetValues[id] = currentValues[id] = toPlain(id, clampNormalized(normalizedValues[id]));
  }
  smoothingCoefficient = 1.0 - std::exp(-1.0 / (0.008 * sampleRate));
  smoothingSettled = false;
  voiceCache = VoiceCache{};
  voiceCache.wobbleSmoothing = onePoleCoefficient(0.003, sampleRate);
  prepareMasterChain(master, sampleRate);
  computeEqCoefficients(master, currentValues.data());
  analysisSampleRate = sampleRate;
  reset();
}

void Engine::reset() {
  normalizedValues[kPitchBend] = 0.5;
  targetValues[kPitchBend] = currentValues[kPitchBend] = 0.0;
  targetValues[kSustainPedal] = currentValues[kSustainPedal] = 0.0;
  normalizedValues[kSustainPedal] = 0.0;
  for (int key = 0; key < kNumKeys; ++key) {
    noteHeld[key] = 0;
    noteSustained[key] = 0;
    noteOrder[key] = 0;
    noteIds[key] = -1;
  }
  noteCounter = 0;
  currentNote = -1;
  songPosition = 0.0;
  ampLevel = subEnvLevel = 0.0;
  ampStage = subStage = kIdle;
  filterEnvelope = 0.0;
  for (Lanes& phases : oscillatorPhases) phases = broadcast(0.0);
  subPhase = 0.0;
  wobbleValue = 0.0;
  filterState = FilterLanes{};
  driveState = DriveLanes{};
  resetMasterChain(master);
  clearAnalyser(analyser);
  outputMeter = 0.0;
  auditionSamplesLeft = 0;
}

namespace {

// The continuous sound parameters, which the engine smooths every sample, as runs of
// consecutive IDs so that each run is one tight loop.
struct SmoothedRuns {
  struct Run {
    int begin;
    int end;
  };
  Run runs[kNumSoundParams];
  int count = 0;
  SmoothedRuns() {
    for (int id = 0; id < kNumSoundParams; ++id) {
      if (kParamTable[id].stepCount != 0) continue;
      if (count > 0 && runs[count - 1].end == id) {
        ++runs[count - 1].end;
      } else {
        runs[count++] = Run{id, id + 1};
      }
    }
  }
};
const SmoothedRuns kSmoothedRuns;

// One smoothing step over a run; true when some value changed in any bit.
bool smoothRun(double* __restrict current, const double* __restrict target, int begin, int end, double k) {
  bool moved = false;
  for (int id = begin; id < end; ++id) {
    const double next = current[id] + (target[id] - current[id]) * k;
    moved |= std::memcmp(&next, &current[id], sizeof next) != 0;
    current[id] = next;
  }
  return moved;
}

}  // namespace

Frame Engine::renderSample(double sidechainLevel) {
  Frame frame;
  renderBlock(1, &sidechainLevel, &frame.left, &frame.right);
  return frame;
}

void Engine::renderBlock(int n, const double* sidechainLevels, double* left, double* right) {
  // A block of one frame, as hosts send them for sample-accurate automation, is a run of one.
  if (n == 1) {
    beginRun(1);
    renderRun<1>(1, sidechainLevels, left, right);
    return;
  }
  int done = 0;
  while (done < n) {
    const int length = beginRun(n - done);
    // A run of one has its own compiled form, in which the loops fall away.
    if (length == 1) {
      renderRun<1>(1, sidechainLevels + done, left + done, right + done);
    } else {
      renderRun<0>(length, sidechainLevels + done, left + done, right + done);
    }
    done += length;
  }
}

int Engine::beginRun(int available) {
  double* const v = currentValues.data();

  // Continuous sound parameters glide toward their targets (pitch bend follows per sample in
  // renderRun).
  if (!smoothingSettled) {
    bool moved = false;
    for (int i = 0; i < kSmoothedRuns.count; ++i) {
      moved |= smoothRun(v, targetValues.data(), kSmoothedRuns.runs[i].begin, kSmoothedRuns.runs[i].end,
                         smoothingCoefficient);
    }
    smoothingSettled = !moved;
    settingsCurrent = false;
  }

  // Control rate: EQ coefficients every 32 samples.
  if (controlCounter + 1 > 31) {
    controlCounter = 0;
    computeEqCoefficients(master, v);
  } else {
    ++controlCounter;
  }

  // End of an audition.
  if (auditionSamplesLeft > 0 && --auditionSamplesLeft == 0) releaseKey(*this, kAuditionKey);

  // Settled parameters let the following samples share this sample's values, up to the next EQ
  // update and short of the audition's end; the steps above are then counters only.
  int length = 1;
  if (smoothingSettled) {
    length = std::min({available, kChainBlock, 32 - controlCounter});
    if (auditionSamplesLeft > 0) length = std::min(length, auditionSamplesLeft);
  }
  controlCounter += length - 1;
  if (auditionSamplesLeft > 0) auditionSamplesLeft -= length - 1;
  return length;
}

void Engine::updateSettings() {
  const double* const v = currentValues.data();
  const double sr = sampleRate;
  VoiceCache& cache = voiceCache;
  VoiceSettings& s = voiceSettings;
  s.transform = v[kTransform] / 100.0;
  s.wobbleDepth = wobbleDepth(v[kTransformWobble], s.transform, v[kWobbleDepth]);
  const int target = static_cast<int>(v[kWobbleTarget]);
  s.wobbleFilter = target == kTargetFilter || target == kTargetBoth;
  s.wobbleAmp = target == kTargetAmplitude || target == kTargetBoth;
  const double detuneFactor = 1.0 + 0.5 * s.transform;
  s.channelOffset[0] = -v[kStereoDetune] * detuneFactor / 2400.0;
  s.channelOffset[1] = v[kStereoDetune] * detuneFactor / 2400.0;
  s.tune[0] = v[kOscATune];
  s.tune[1] = v[kOscBTune];
  s.waveform[0] = static_cast<int>(v[kOscAWaveform]);
  s.waveform[1] = static_cast<int>(v[kOscBWaveform]);
  s.layerGain[0] = cache.levelA(v[kOscALevel], levelGain);
  s.layerGain[1] = cache.levelB(v[kOscBLevel], levelGain);
  s.filterMode = static_cast<int>(v[kFilterMode]);
  s.drive = driveSettings(s.transform, v[kTransformDrive], v[kDrive], static_cast<int>(v[kSaturationCharacter]),
                          v[kDriveCompensation] > 0.5, v[kWarmth], v[kDriveMix], sr, cache.drive);
  s.softTriSub = v[kSubShape] > 0.5;
  s.subGain = cache.levelSub(v[kSubLevel], levelGain);
  chainSettings = bass::chainSettings(master, v);
  settingsCurrent = true;
}

namespace {

// What the control stage hands to the oscillators, the sub and the voice sum, per sample.
struct VoiceControl {
  double songPosition[kChainBlock];
  double sidechainLevel[kChainBlock];
  double layerStep[4][kChainBlock];
  double subStep[kChainBlock];
  FilterCoefficients filter[kChainBlock];
  double ampLevel[kChainBlock];
  double ampWobbleGain[kChainBlock];
  double subEnvLevel[kChainBlock];
  double subWobbleGain[kChainBlock];
};

}  // namespace

template <int kFrames>
void Engine::renderRun(int frames, const double* sidechainLevels, double* left, double* right) {
  const int n = kFrames > 0 ? kFrames : frames;
  double* const v = currentValues.data();
  const double sr = sampleRate;
  VoiceCache& cache = voiceCache;
  VoiceControl control;

  // Values that hold for the whole run; a run of one reads them where they are kept.
  if (!settingsCurrent) updateSettings();
  RunMemory<kFrames, const VoiceSettings> settings = voiceSettings;
  const auto decay = [sr](double ms) { return decayMultiplier(ms, sr); };
  const double transform = settings.transform;
  const double depth = settings.wobbleDepth;
  const bool wobbleFilter = settings.wobbleFilter;
  const bool wobbleAmp = settings.wobbleAmp;
  const double* const channelOffset = settings.channelOffset;
  const double* const tune = settings.tune;

  for (int i = 0; i < n; ++i) {
    const double sidechainLevel = sidechainLevels[i];
    control.sidechainLevel[i] = std::isfinite(sidechainLevel) ? std::fabs(sidechainLevel) : 0.0;
    v[kPitchBend] += (targetValues[kPitchBend] - v[kPitchBend]) * smoothingCoefficient;

    // Per-sample modulation.
    const double shape =
        wobbleShapeValue(static_cast<int>(v[kWobbleShape]), wobblePhase(songPosition, v[kWobbleDivision]));
    wobbleValue += cache.wobbleSmoothing * (shape - wobbleValue);

    const double ampDecay = cache.ampDecay(v[kAmpDecay], decay);
    advanceEnvelope(ampLevel, ampStage, v[kAmpAttack], ampDecay, v[kAmpSustain] / 100.0,
                    cache.ampRelease(v[kAmpRelease], decay), sr);
    advanceEnvelope(subEnvLevel, subStage, v[kSubAttack], ampDecay, 1.0, cache.subRelease(v[kSubRelease], decay), sr);

    currentFrequency += (targetFrequency - currentFrequency) *
                        cache.glide(v[kGlide], [sr](double ms) { return glideCoefficient(ms, sr); });
    filterEnvelope *= cache.filterDecay(v[kFilterDecay], decay);
    const double played =
        currentFrequency * cache.pitchBend(v[kPitchBend], [](double st) { return math::exp2(st / 12.0); });

    double exponent = filterEnvelope * v[kFilterEnvelope] + transform * v[kTransformCutoff];
    if (wobbleFilter) exponent += (wobbleValue - 0.5) * depth * 6.0;
    const double keyFrequencyForTracking = played < 1.0 ? 1.0 : played;
    double cutoff = v[kFilterCutoff] * cache.cutoffOctaves(exponent, [](double e) { return math::exp2(e); }) *
                    cache.keyTracking(keyFrequencyForTracking, v[kFilterKeyTracking],
                                      [](double f, double percent) { return math::pow(f / 55.0, percent / 100.0); });
    cutoff = std::max(cutoff, 15.0);
    control.ampWobbleGain[i] = wobbleAmp ? 1.0 - (1.0 - wobbleValue) * depth : 1.0;
    control.subWobbleGain[i] = v[kWobbleAffectsSub] > 0.5 ? 1.0 - (1.0 - wobbleValue) * depth : 1.0;
    control.ampLevel[i] = ampLevel;
    control.subEnvLevel[i] = subEnvLevel;

    // Frequencies and filter settings of the voice, which hold for both sub-steps.
    for (int c = 0; c < 2; ++c) {
      for (int layer = 0; layer < 2; ++layer) {
        const double ratio = cache.layerRatio[2 * c + layer](tune[layer] / 12.0 + channelOffset[c],
                                                             [](double octaves) { return math::exp2(octaves); });
        control.layerStep[2 * c + layer][i] = phaseIncrement(played * ratio, sr);
      }
    }
    control.filter[i] = filterCoefficientsForGain(
        cache.filterGain(cutoff, [sr](double hz) { return filterGain(hz, sr); }), v[kFilterResonance]);
    control.subStep[i] = phaseIncrement(
        played * cache.subRatio(v[kSubOctave], [](double octave) { return math::exp2(octave - 1.0); }), sr);

    // The song position moves on at the current tempo (the chain reads this sample's). One that
    // overflows starts again from zero, as if the host had never sent one.
    control.songPosition[i] = songPosition;
    const double nextPosition = songPosition + tempo / (60.0 * sr);
    songPosition = std::fabs(nextPosition) <= std::numeric_limits<double>::max() ? nextPosition : 0.0;
  }

  // The voice at twice the sample rate.
  const int* const waveform = settings.waveform;
  const double* const layerGain = settings.layerGain;
  const int filterMode = settings.filterMode;
  const DriveSettings& drive = settings.drive;
  // The voice runs both channels in lanes, its memories held as run memories so that the loops
  // keep them in registers. Oscillators and filter go first for the whole run, then the drive:
  // the drive's saturation is off every recurrence, so its loop overlaps from sample to sample.
  RunMemory<kFrames, std::array<Lanes, 2>> phases = oscillatorPhases;
  RunMemory<kFrames, FilterLanes> filterMemory = filterState;
  RunMemory<kFrames, DriveLanes> driveMemory = driveState;
  Lanes filtered[2][kChainBlock];  // sub-step, sample
  for (int i = 0; i < n; ++i) {
    const FilterCoefficients coefficients = control.filter[i];
    const Lanes dt[2] = {{control.layerStep[0][i], control.layerStep[2][i]},
                         {control.layerStep[1][i], control.layerStep[3][i]}};
#pragma GCC unroll 2
    for (int step = 0; step < 2; ++step) {
      Lanes layers = broadcast(0.0);
#pragma GCC unroll 2
      for (int layer = 0; layer < 2; ++layer) {
        advancePhases(phases[layer], dt[layer]);
        layers += layerGain[layer] * oscillatorValues(waveform[layer], phases[layer], dt[layer]);
      }
      filtered[step][i] = processFilter(filterMemory, coefficients, layers, filterMode);
    }
  }
  double synth[2][kChainBlock];
  for (int i = 0; i < n; ++i) {
    Lanes sum = broadcast(0.0);
#pragma GCC unroll 2
    for (int step = 0; step < 2; ++step) sum += processDrive(driveMemory, drive, filtered[step][i]) / 2.0;
    synth[0][i] = sum[0];
    synth[1][i] = sum[1];
  }
  storeBack(oscillatorPhases, phases);
  storeBack(filterState, filterMemory);
  storeBack(driveState, driveMemory);

  // Voice sum: the sub is the same in both channels.
  const bool softTriSub = settings.softTriSub;
  const double subGain = settings.subGain;
  for (int i = 0; i < n; ++i) {
    double subSum = 0.0;
    for (int step = 0; step < 2; ++step) {
      advancePhase(subPhase, control.subStep[i]);
      subSum += subOscillatorValue(softTriSub, subPhase) / 2.0;
    }
    const double sub = subSum * control.subEnvLevel[i] * control.subWobbleGain[i];
    left[i] = (subGain * sub + synth[0][i] * control.ampLevel[i] * control.ampWobbleGain[i]) * noteVelocity;
    right[i] = (subGain * sub + synth[1][i] * control.ampLevel[i] * control.ampWobbleGain[i]) * noteVelocity;
  }

  // Master chain, with each sample's song position.
  if constexpr (kFrames == 1) {
    processChainFrames<1>(master, chainSettings, tempo, control.songPosition, control.sidechainLevel, left, right, 1);
  } else {
    processMasterChain(master, chainSettings, tempo, control.songPosition, control.sidechainLevel, left, right, n);
  }

  // Bypass silences the output; everything above keeps running.
  if (targetValues[kBypass] > 0.5) {
    for (int i = 0; i < n; ++i) left[i] = right[i] = 0.0;
  }

  // Meter and spectrum of what is returned.
  for (int i = 0; i < n; ++i) updateOutputMeter(outputMeter, left[i], right[i]);
  analyseBlock(analyser, left, right, n, analysisSampleRate);
}

}  // namespace bass
