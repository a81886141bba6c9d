#include "engine/voice.h"

#include <algorithm>
#include <cmath>

#include "engine/mathfunctions.h"
#include "engine/oscillators.h"
#include "engine/wobble.h"

namespace bass {

void prepareVoice(Voice& voice, double sampleRate) {
  voice.sampleRate = sampleRate;
  voice.cache = VoiceCache{};
  voice.cache.wobbleSmoothing = onePoleCoefficient(0.003, sampleRate);
}

void resetVoice(Voice& voice) {
  voice.ampLevel = voice.subEnvLevel = 0.0;
  voice.ampStage = voice.subStage = kIdle;
  voice.filterEnvelope = 0.0;
  for (Lanes& phases : voice.oscillatorPhases) phases = broadcast(0.0);
  voice.subPhase = 0.0;
  voice.wobbleValue = 0.0;
  voice.filter = FilterLanes{};
  voice.drive = DriveLanes{};
  voice.velocityGain = voice.noteVelocity;
}

void updateVoiceSettings(Voice& voice, const double* v) {
  VoiceCache& cache = voice.cache;
  VoiceSettings& s = voice.settings;
  const double sr = voice.sampleRate;
  const auto decay = [sr](double ms) { return decayMultiplier(ms, sr); };
  s.transform = v[kTransform] / 100.0;
  s.wobbleShape = static_cast<int>(v[kWobbleShape]);
  s.wobbleDivision = v[kWobbleDivision];
  s.wobbleDepth = wobbleDepth(v[kTransformWobble], s.transform, v[kWobbleDepth]);
  const int target = static_cast<int>(v[kWobbleTarget]);
  s.wobbleFilter = target == kTargetFilter || target == kTargetBoth;
  s.wobbleAmp = target == kTargetAmplitude || target == kTargetBoth;
  s.wobbleSub = v[kWobbleAffectsSub] > 0.5;
  s.ampAttackMs = v[kAmpAttack];
  s.ampDecay = cache.ampDecay(v[kAmpDecay], decay);
  s.ampSustain = v[kAmpSustain] / 100.0;
  s.ampRelease = cache.ampRelease(v[kAmpRelease], decay);
  s.subAttackMs = v[kSubAttack];
  s.subRelease = cache.subRelease(v[kSubRelease], decay);
  s.glide = cache.glide(v[kGlide], [sr](double ms) { return glideCoefficient(ms, sr); });
  s.filterDecay = cache.filterDecay(v[kFilterDecay], decay);
  s.cutoff = v[kFilterCutoff];
  s.filterEnvelopeOctaves = v[kFilterEnvelope];
  s.transformOctaves = s.transform * v[kTransformCutoff];
  s.keyTracking = v[kFilterKeyTracking];
  s.resonance = v[kFilterResonance];
  // Layer and channel: the layers' tuning and the stereo detune, which Transform widens.
  const double detuneFactor = 1.0 + 0.5 * s.transform;
  const double channelOffset[2] = {-v[kStereoDetune] * detuneFactor / 2400.0, v[kStereoDetune] * detuneFactor / 2400.0};
  const double tune[2] = {v[kOscATune], v[kOscBTune]};
  for (int c = 0; c < 2; ++c) {
    for (int layer = 0; layer < 2; ++layer) {
      s.layerRatio[2 * c + layer] = cache.layerRatio[2 * c + layer](tune[layer] / 12.0 + channelOffset[c],
                                                                    [](double octaves) { return math::exp2(octaves); });
    }
  }
  s.subRatio = cache.subRatio(v[kSubOctave], [](double octave) { return math::exp2(octave - 1.0); });
  s.waveform[0] = static_cast<int>(v[kOscAWaveform]);
  s.waveform[1] = static_cast<int>(v[kOscBWaveform]);
  s.layerGain[0] = cache.levelA(v[kOscALevel], levelGain);
  s.layerGain[1] = cache.levelB(v[kOscBLevel], levelGain);
  s.filterMode = static_cast<int>(v[kFilterMode]);
  s.drive = driveSettings(s.transform, v[kTransformDrive], v[kDrive], static_cast<int>(v[kSaturationCharacter]),
                          v[kDriveCompensation] > 0.5, v[kWarmth], v[kDriveMix], sr, cache.drive);
  s.softTriSub = v[kSubShape] > 0.5;
  s.subGain = cache.levelSub(v[kSubLevel], levelGain);
}

void startVoice(Voice& voice, const double* values, bool first) {
  bool retrigger = true;
  if (first) {
    voice.currentFrequency = voice.targetFrequency;
  } else {
    if (values[kGlide] < 0.01) voice.currentFrequency = voice.targetFrequency;
    retrigger = values[kLegato] < 0.5;
  }
  if (retrigger) {
    voice.ampStage = kAttack;
    voice.subStage = kAttack;
    voice.filterEnvelope = 1.0;
  }
}

void releaseVoice(Voice& voice) {
  if (voice.ampStage != kIdle) voice.ampStage = kRelease;
  if (voice.subStage != kIdle) voice.subStage = kRelease;
}

}  // namespace bass
