// The pages and the control table.
#include "editor/layout.h"

#include "editor/palette.h"
#include "params/paramtable.h"

namespace bass {

const char* const kPageNames[kNumPages] = {"SYNTH / SUB", "MOTION / PUMP", "EQ / DYNAMICS", "SPACE / FX"};

namespace {

// Page controls sit on a grid of six columns and four rows.
constexpr float columnCentre(int column) { return 105.0f + 166.0f * static_cast<float>(column); }
constexpr float rowCentre(int row) { return 415.0f + 87.0f * static_cast<float>(row); }
constexpr float kPageKnobRadius = 22.0f;

EditorControl knob(uint32_t id, const char* label, float cx, float cy, float radius) {
  return {id, cx, cy, radius, 0.0f, label, false, -1};
}

EditorControl knobIn(uint32_t id, const char* label, int page, int column, int row) {
  return {id, columnCentre(column), rowCentre(row), kPageKnobRadius, 0.0f, label, false, page};
}

EditorControl selectorIn(uint32_t id, const char* label, int page, int column, int row) {
  return {id, columnCentre(column) - 72.0f, rowCentre(row) - 10.0f, 144.0f, 27.0f, label, true, page};
}

std::vector<EditorControl> buildControlTable() {
  return {
      // Header and THE CORE, always shown.
      // High enough that its value text clears STOP ALL below it.
      knob(kOutput, "OUTPUT", 971, 46, 21),
      knob(kTransform, "TRANSFORM", 130, 205, 36),
      knob(kWobbleDepth, "WOBBLE", 330, 205, 36),
      knob(kPumpDepth, "PUMP", 530, 205, 36),
      knob(kSubLevel, "SUB LEVEL", 730, 205, 36),
      knob(kFilterCutoff, "CUTOFF", 930, 205, 36),
      {kLockSub, 750, 278, 120, 24, "", true, -1},
      {kLockPump, 890, 278, 120, 24, "", true, -1},
      // SYNTH / SUB
      selectorIn(kOscAWaveform, "OSC A WAVE", 0, 0, 0),
      knobIn(kOscALevel, "OSC A LEVEL", 0, 1, 0),
      knobIn(kOscATune, "OSC A TUNE", 0, 2, 0),
      selectorIn(kOscBWaveform, "OSC B WAVE", 0, 3, 0),
      knobIn(kOscBLevel, "OSC B LEVEL", 0, 4, 0),
      knobIn(kOscBTune, "OSC B TUNE", 0, 5, 0),
      knobIn(kStereoDetune, "DETUNE", 0, 0, 1),
      selectorIn(kSubOctave, "SUB OCTAVE", 0, 1, 1),
      selectorIn(kSubShape, "SUB SHAPE", 0, 2, 1),
      knobIn(kSubAttack, "SUB ATTACK", 0, 3, 1),
      knobIn(kSubRelease, "SUB RELEASE", 0, 4, 1),
      knobIn(kStereoWidth, "WIDTH", 0, 5, 1),
      knobIn(kAmpAttack, "ATTACK", 0, 0, 2),
      knobIn(kAmpDecay, "DECAY", 0, 1, 2),
      knobIn(kAmpSustain, "SUSTAIN", 0, 2, 2),
      knobIn(kAmpRelease, "RELEASE", 0, 3, 2),
      knobIn(kGlide, "GLIDE", 0, 4, 2),
      selectorIn(kLegato, "LEGATO", 0, 5, 2),
      selectorIn(kFilterMode, "FILTER MODE", 0, 0, 3),
      knobIn(kFilterResonance, "RESONANCE", 0, 1, 3),
      knobIn(kFilterEnvelope, "FILTER ENV", 0, 2, 3),
      knobIn(kFilterDecay, "FILTER DECAY", 0, 3, 3),
      knobIn(kFilterKeyTracking, "KEY TRACK", 0, 4, 3),
      knobIn(kMonoBelow, "MONO BELOW", 0, 5, 3),
      // MOTION / PUMP
      selectorIn(kWobbleDivision, "WOBBLE RATE", 1, 0, 0),
      selectorIn(kWobbleShape, "WOBBLE SHAPE", 1, 1, 0),
      selectorIn(kWobbleTarget, "WOBBLE TARGET", 1, 2, 0),
      selectorIn(kWobbleAffectsSub, "WOBBLE SUB", 1, 3, 0),
      selectorIn(kPumpMode, "PUMP SOURCE", 1, 4, 0),
      knobIn(kPumpRecovery, "PUMP RECOVERY", 1, 5, 0),
      knobIn(kPumpCurve, "PUMP CURVE", 1, 0, 1),
      knobIn(kSidechainThreshold, "SC THRESHOLD", 1, 1, 1),
      knobIn(kSidechainAttack, "SC ATTACK", 1, 2, 1),
      knobIn(kSidechainRelease, "SC RELEASE", 1, 3, 1),
      knobIn(kTransformCutoff, "MORPH CUTOFF", 1, 4, 1),
      knobIn(kTransformDrive, "MORPH DRIVE", 1, 5, 1),
      knobIn(kTransformWobble, "MORPH WOBBLE", 1, 0, 2),
      // EQ / DYNAMICS
      selectorIn(kEqEnabled, "EQ ENABLE", 2, 0, 0),
      knobIn(kLowShelfGain, "LOW GAIN", 2, 1, 0),
      knobIn(kLowShelfFrequency, "LOW FREQ", 2, 2, 0),
      knobIn(kLowMidGain, "LOW MID GAIN", 2, 3, 0),
      knobIn(kLowMidFrequency, "LOW MID FREQ", 2, 4, 0),
      knobIn(kLowMidQ, "LOW MID Q", 2, 5, 0),
      knobIn(kHighMidGain, "HIGH MID GAIN", 2, 0, 1),
      knobIn(kHighMidFrequency, "HIGH MID FREQ", 2, 1, 1),
      knobIn(kHighMidQ, "HIGH MID Q", 2, 2, 1),
      knobIn(kHighShelfGain, "HIGH GAIN", 2, 3, 1),
      knobIn(kHighShelfFrequency, "HIGH FREQ", 2, 4, 1),
      knobIn(kCompressorThreshold, "COMP THRESH", 2, 5, 1),
      knobIn(kCompressorRatio, "COMP RATIO", 2, 0, 2),
      knobIn(kCompressorAttack, "COMP ATTACK", 2, 1, 2),
      knobIn(kCompressorRelease, "COMP RELEASE", 2, 2, 2),
      knobIn(kCompressorMix, "COMP MIX", 2, 3, 2),
      selectorIn(kSaturationCharacter, "CHARACTER", 2, 4, 2),
      knobIn(kDrive, "DRIVE", 2, 5, 2),
      knobIn(kDriveMix, "DRIVE MIX", 2, 0, 3),
      knobIn(kWarmth, "WARMTH", 2, 1, 3),
      selectorIn(kDriveCompensation, "AUTO GAIN", 2, 2, 3),
      // SPACE / FX
      selectorIn(kModulationEffect, "MOD EFFECT", 3, 0, 0),
      knobIn(kModulationSpeed, "MOD RATE", 3, 1, 0),
      knobIn(kModulationDepth, "MOD DEPTH", 3, 2, 0),
      knobIn(kModulationMix, "MOD MIX", 3, 3, 0),
      selectorIn(kDelayMode, "DELAY MODE", 3, 4, 0),
      selectorIn(kDelayDivision, "DELAY DIVISION", 3, 5, 0),
      knobIn(kDelayFeedback, "FEEDBACK", 3, 0, 1),
      knobIn(kDelayMix, "DELAY MIX", 3, 1, 1),
      knobIn(kFxLowCut, "FX LOW CUT", 3, 2, 1),
      knobIn(kReverbSize, "ROOM SIZE", 3, 3, 1),
      knobIn(kReverbDamping, "ROOM DAMP", 3, 4, 1),
      knobIn(kReverbMix, "REVERB MIX", 3, 5, 1),
  };
}

}  // namespace

const std::vector<EditorControl>& controlTable() {
  static const std::vector<EditorControl> table = buildControlTable();
  return table;
}

Argb valueColour(uint32_t paramId) {
  return paramId >= kEqEnabled && paramId <= kReverbMix ? kPalette.accentWarm : kPalette.accent;
}

}  // namespace bass
