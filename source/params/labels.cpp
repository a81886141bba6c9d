#include "params/labels.h"

#include <array>

#include "params/paramtable.h"

namespace bass {

namespace {

struct Label {
  uint32_t id;
  const char* text;
};

std::array<const char*, kNumParams> buildLabels() {
  std::array<const char*, kNumParams> labels{};
  labels.fill("");
  const Label named[] = {
      {kTransform, "TRANSFORM"},
      {kOscAWaveform, "OSC A WAVE"},
      {kOscALevel, "OSC A LEVEL"},
      {kOscATune, "OSC A TUNE"},
      {kOscBWaveform, "OSC B WAVE"},
      {kOscBLevel, "OSC B LEVEL"},
      {kOscBTune, "OSC B TUNE"},
      {kStereoDetune, "DETUNE"},
      {kSubLevel, "SUB LEVEL"},
      {kSubOctave, "SUB OCTAVE"},
      {kSubShape, "SUB SHAPE"},
      {kSubAttack, "SUB ATTACK"},
      {kSubRelease, "SUB RELEASE"},
      {kAmpAttack, "ATTACK"},
      {kAmpDecay, "DECAY"},
      {kAmpSustain, "SUSTAIN"},
      {kAmpRelease, "RELEASE"},
      {kGlide, "GLIDE"},
      {kLegato, "LEGATO"},
      {kFilterCutoff, "CUTOFF"},
      {kFilterResonance, "RESONANCE"},
      {kFilterMode, "FILTER MODE"},
      {kFilterEnvelope, "FILTER ENV"},
      {kFilterDecay, "FILTER DECAY"},
      {kFilterKeyTracking, "KEY TRACK"},
      {kTransformCutoff, "MORPH CUTOFF"},
      {kTransformDrive, "MORPH DRIVE"},
      {kTransformWobble, "MORPH WOBBLE"},
      {kWobbleDepth, "WOBBLE"},
      {kWobbleDivision, "WOBBLE RATE"},
      {kWobbleShape, "WOBBLE SHAPE"},
      {kWobbleTarget, "WOBBLE TARGET"},
      {kWobbleAffectsSub, "WOBBLE SUB"},
      {kPumpMode, "PUMP SOURCE"},
      {kPumpDepth, "PUMP"},
      {kPumpRecovery, "PUMP RECOVERY"},
      {kPumpCurve, "PUMP CURVE"},
      {kSidechainThreshold, "SC THRESHOLD"},
      {kSidechainAttack, "SC ATTACK"},
      {kSidechainRelease, "SC RELEASE"},
      {kEqEnabled, "EQ ENABLE"},
      {kLowShelfGain, "LOW GAIN"},
      {kLowShelfFrequency, "LOW FREQ"},
      {kLowMidGain, "LOW MID GAIN"},
      {kLowMidFrequency, "LOW MID FREQ"},
      {kLowMidQ, "LOW MID Q"},
      {kHighMidGain, "HIGH MID GAIN"},
      {kHighMidFrequency, "HIGH MID FREQ"},
      {kHighMidQ, "HIGH MID Q"},
      {kHighShelfGain, "HIGH GAIN"},
      {kHighShelfFrequency, "HIGH FREQ"},
      {kCompressorThreshold, "COMP THRESH"},
      {kCompressorRatio, "COMP RATIO"},
      {kCompressorAttack, "COMP ATTACK"},
      {kCompressorRelease, "COMP RELEASE"},
      {kCompressorMix, "COMP MIX"},
      {kSaturationCharacter, "CHARACTER"},
      {kDrive, "DRIVE"},
      {kDriveMix, "DRIVE MIX"},
      {kWarmth, "WARMTH"},
      {kDriveCompensation, "AUTO GAIN"},
      {kStereoWidth, "WIDTH"},
      {kMonoBelow, "MONO BELOW"},
      {kModulationEffect, "MOD EFFECT"},
      {kModulationSpeed, "MOD RATE"},
      {kModulationDepth, "MOD DEPTH"},
      {kModulationMix, "MOD MIX"},
      {kDelayDivision, "DELAY DIVISION"},
      {kDelayMode, "DELAY MODE"},
      {kDelayFeedback, "FEEDBACK"},
      {kDelayMix, "DELAY MIX"},
      {kFxLowCut, "FX LOW CUT"},
      {kReverbSize, "ROOM SIZE"},
      {kReverbDamping, "ROOM DAMP"},
      {kReverbMix, "REVERB MIX"},
      {kOutput, "OUTPUT"},
  };
  for (const Label& label : named) labels[label.id] = label.text;
  return labels;
}

}  // namespace

const char* parameterLabel(uint32_t id) {
  static const std::array<const char*, kNumParams> labels = buildLabels();
  return id < static_cast<uint32_t>(kNumParams) ? labels[id] : "";
}

}  // namespace bass
