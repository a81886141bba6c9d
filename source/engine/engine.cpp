#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  ampLevel = subEnvLevel = 0.0;
  ampStage = subStage = kIdle;
  filterEnvelope = 0.0;
  for (double& phase : oscillatorPhases) phase = 0.0;
  subPhase = 0.0;
  wobbleValue = 0.0;
  filterLeft = filterRight = FilterState{};
  driveLeft = driveRight = DriveState{};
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
  double* const v = currentValues.data();
  const double sr = sampleRate;
  VoiceCache& cache = voiceCache;
  sidechainLevel = std::isfinite(sidechainLevel) ? std::fabs(sidechainLevel) : 0.0;

  // 1. Continuous sound parameters and pitch bend glide toward their targets.
  if (!smoothingSettled) {
    bool moved = false;
    for (int i = 0; i < kSmoothedRuns.count; ++i) {
      moved |= smoothRun(v, targetValues.data(), kSmoothedRuns.runs[i].begin, kSmoothedRuns.runs[i].end,
                         smoothingCoefficient);
    }
    smoothingSettled = !moved;
  }
  v[kPitchBend] += (targetValues[kPitchBend] - v[kPitchBend]) * smoothingCoefficient;

  // 2. Control rate: EQ coefficients every 32 samples.
  if (controlCounter + 1 > 31) {
    controlCounter = 0;
    computeEqCoefficients(master, v);
  } else {
    ++controlCounter;
  }

  // 3. End of an audition.
  if (auditionSamplesLeft > 0 && --auditionSamplesLeft == 0) releaseKey(*this, kAuditionKey);

  // 4. Per-sample modulation.
  const auto decay = [sr](double ms) { return decayMultiplier(ms, sr); };
  const double transform = v[kTransform] / 100.0;
  const double depth = wobbleDepth(v[kTransformWobble], transform, v[kWobbleDepth]);
  const double shape = wobbleShapeValue(static_cast<int>(v[kWobbleShape]), wobblePhase(songPosition, v[kWobbleDivision]));
  wobbleValue += cache.wobbleSmoothing * (shape - wobbleValue);

  const double ampDecay = cache.ampDecay(v[kAmpDecay], decay);
  advanceEnvelope(ampLevel, ampStage, v[kAmpAttack], ampDecay, v[kAmpSustain] / 100.0,
                  cache.ampRelease(v[kAmpRelease], decay), sr);
  advanceEnvelope(subEnvLevel, subStage, v[kSubAttack], ampDecay, 1.0, cache.subRelease(v[kSubRelease], decay), sr);

  currentFrequency += (targetFrequency - currentFrequency) *
                      cache.glide(v[kGlide], [sr](double ms) { return glideCoefficient(ms, sr); });
  filterEnvelope *= cache.filterDecay(v[kFilterDecay], decay);
  const double played = currentFrequency * cache.pitchBend(v[kPitchBend], [](double st) { return math::exp2(st / 12.0); });

  const int target = static_cast<int>(v[kWobbleTarget]);
  const bool wobbleFilter = target == kTargetFilter || target == kTargetBoth;
  const bool wobbleAmp = target == kTargetAmplitude || target == kTargetBoth;
  double exponent = filterEnvelope * v[kFilterEnvelope] + transform * v[kTransformCutoff];
  if (wobbleFilter) exponent += (wobbleValue - 0.5) * depth * 6.0;
  const double keyFrequencyForTracking = played < 1.0 ? 1.0 : played;
  double cutoff = v[kFilterCutoff] * cache.cutoffOctaves(exponent, [](double e) { return math::exp2(e); }) *
                  cache.keyTracking(keyFrequencyForTracking, v[kFilterKeyTracking],
                                    [](double f, double percent) { return math::pow(f / 55.0, percent / 100.0); });
  cutoff = std::max(cutoff, 15.0);
  const double ampWobbleGain = wobbleAmp ? 1.0 - (1.0 - wobbleValue) * depth : 1.0;
  const double subWobbleGain = v[kWobbleAffectsSub] > 0.5 ? 1.0 - (1.0 - wobbleValue) * depth : 1.0;

  // 5. The voice at twice the sample rate. Frequencies and settings hold for both sub-steps.
  const double detuneFactor = 1.0 + 0.5 * transform;
  const double channelOffset[2] = {-v[kStereoDetune] * detuneFactor / 2400.0, v[kStereoDetune] * detuneFactor / 2400.0};
  const int waveform[2] = {static_cast<int>(v[kOscAWaveform]), static_cast<int>(v[kOscBWaveform])};
  const double layerGain[2] = {cache.levelA(v[kOscALevel], levelGain), cache.levelB(v[kOscBLevel], levelGain)};
  const double tune[2] = {v[kOscATune], v[kOscBTune]};
  double layerStep[4];
  for (int c = 0; c < 2; ++c) {
    for (int layer = 0; layer < 2; ++layer) {
      const double ratio = cache.layerRatio[2 * c + layer](tune[layer] / 12.0 + channelOffset[c],
                                                           [](double octaves) { return math::exp2(octaves); });
      layerStep[2 * c + layer] = phaseIncrement(played * ratio, sr);
    }
  }
  const FilterCoefficients filter = filterCoefficientsForGain(
      cache.filterGain(cutoff, [sr](double hz) { return filterGain(hz, sr); }), v[kFilterResonance]);
  const int filterMode = static_cast<int>(v[kFilterMode]);
  const DriveSettings drive = driveSettings(transform, v[kTransformDrive], v[kDrive],
                                            static_cast<int>(v[kSaturationCharacter]), v[kDriveCompensation] > 0.5,
                                            v[kWarmth], v[kDriveMix], sr, cache.drive);
  const double subStep = phaseIncrement(
      played * cache.subRatio(v[kSubOctave], [](double octave) { return math::exp2(octave - 1.0); }), sr);
  const bool softTriSub = v[kSubShape] > 0.5;
  FilterState* filterState[2] = {&filterLeft, &filterRight};
  DriveState* driveState[2] = {&driveLeft, &driveRight};

  double subSum = 0.0;
  double synth[2] = {0.0, 0.0};
  for (int step = 0; step < 2; ++step) {
    advancePhase(subPhase, subStep);
    subSum += subOscillatorValue(softTriSub, subPhase) / 2.0;
    for (int c = 0; c < 2; ++c) {
      double layers = 0.0;
      for (int layer = 0; layer < 2; ++layer) {
        double& phase = oscillatorPhases[2 * c + layer];
        const double dt = layerStep[2 * c + layer];
        advancePhase(phase, dt);
        layers += layerGain[layer] * oscillatorValue(waveform[layer], phase, dt);
      }
      const double filtered = processFilter(*filterState[c], filter, layers, filterMode);
      synth[c] += processDrive(*driveState[c], drive, filtered) / 2.0;
    }
  }

  // 6. Voice sum: the sub is the same in both channels.
  const double sub = subSum * subEnvLevel * subWobbleGain;
  const double subGain = cache.levelSub(v[kSubLevel], levelGain);
  double left = (subGain * sub + synth[0] * ampLevel * ampWobbleGain) * noteVelocity;
  double right = (subGain * sub + synth[1] * ampLevel * ampWobbleGain) * noteVelocity;

  // 7. Master chain, with this sample's song position.
  processMasterChain(master, v, tempo, songPosition, sidechainLevel, left, right);

  // 8. The song position moves on at the current tempo.
  songPosition += tempo / (60.0 * sr);

  // 9. Bypass silences the output; everything above keeps running.
  if (targetValues[kBypass] > 0.5) left = right = 0.0;

  // 10. Meter and spectrum of what is returned.
  updateOutputMeter(outputMeter, left, right);
  analyseFrame(analyser, left, right, analysisSampleRate);
  return Frame{left, right};
}

}  // namespace bass
