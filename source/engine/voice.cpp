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
                          v[kDriveCompensation] > 0.5, v[kWarmth], v[kDriveMix], voice.sampleRate, cache.drive);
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
