// The pages and the control table.
#include "editor/layout.h"

#include "editor/palette.h"
#include "params/labels.h"
#include "params/paramtable.h"

namespace bass {

const char* const kPageNames[kNumPages] = {"SYNTH / SUB", "MOTION / PUMP", "EQ / DYNAMICS", "SPACE / FX"};

namespace {

// Page controls sit on a grid of six columns and four rows.
constexpr float columnCentre(int column) { return 105.0f + 166.0f * static_cast<float>(column); }
constexpr float rowCentre(int row) { return 415.0f + 87.0f * static_cast<float>(row); }
constexpr float kPageKnobRadius = 22.0f;

// Each control is drawn with its parameter's label.
EditorControl knob(uint32_t id, float cx, float cy, float radius) {
  return {id, cx, cy, radius, 0.0f, parameterLabel(id), false, -1};
}

EditorControl knobIn(uint32_t id, int page, int column, int row) {
  return {id, columnCentre(column), rowCentre(row), kPageKnobRadius, 0.0f, parameterLabel(id), false, page};
}

EditorControl selectorIn(uint32_t id, int page, int column, int row) {
  return {id, columnCentre(column) - 72.0f, rowCentre(row) - 10.0f, 144.0f, 27.0f, parameterLabel(id), true, page};
}

std::vector<EditorControl> buildControlTable() {
  return {
      // Header and THE CORE, always shown.
      // High enough that its value text clears STOP ALL below it.
      knob(kOutput, 971, 46, 21),
      knob(kTransform, 130, 205, 36),
      knob(kWobbleDepth, 330, 205, 36),
      knob(kPumpDepth, 530, 205, 36),
      knob(kSubLevel, 730, 205, 36),
      knob(kFilterCutoff, 930, 205, 36),
      {kLockSub, 750, 278, 120, 24, parameterLabel(kLockSub), true, -1},
      {kLockPump, 890, 278, 120, 24, parameterLabel(kLockPump), true, -1},
      // SYNTH / SUB
      selectorIn(kOscAWaveform, 0, 0, 0),
      knobIn(kOscALevel, 0, 1, 0),
      knobIn(kOscATune, 0, 2, 0),
      selectorIn(kOscBWaveform, 0, 3, 0),
      knobIn(kOscBLevel, 0, 4, 0),
      knobIn(kOscBTune, 0, 5, 0),
      knobIn(kStereoDetune, 0, 0, 1),
      selectorIn(kSubOctave, 0, 1, 1),
      selectorIn(kSubShape, 0, 2, 1),
      knobIn(kSubAttack, 0, 3, 1),
      knobIn(kSubRelease, 0, 4, 1),
      knobIn(kStereoWidth, 0, 5, 1),
      knobIn(kAmpAttack, 0, 0, 2),
      knobIn(kAmpDecay, 0, 1, 2),
      knobIn(kAmpSustain, 0, 2, 2),
      knobIn(kAmpRelease, 0, 3, 2),
      knobIn(kGlide, 0, 4, 2),
      selectorIn(kLegato, 0, 5, 2),
      selectorIn(kFilterMode, 0, 0, 3),
      knobIn(kFilterResonance, 0, 1, 3),
      knobIn(kFilterEnvelope, 0, 2, 3),
      knobIn(kFilterDecay, 0, 3, 3),
      knobIn(kFilterKeyTracking, 0, 4, 3),
      knobIn(kMonoBelow, 0, 5, 3),
      // MOTION / PUMP
      selectorIn(kWobbleDivision, 1, 0, 0),
      selectorIn(kWobbleShape, 1, 1, 0),
      selectorIn(kWobbleTarget, 1, 2, 0),
      selectorIn(kWobbleAffectsSub, 1, 3, 0),
      selectorIn(kPumpMode, 1, 4, 0),
      knobIn(kPumpRecovery, 1, 5, 0),
      knobIn(kPumpCurve, 1, 0, 1),
      knobIn(kSidechainThreshold, 1, 1, 1),
      knobIn(kSidechainAttack, 1, 2, 1),
      knobIn(kSidechainRelease, 1, 3, 1),
      knobIn(kTransformCutoff, 1, 4, 1),
      knobIn(kTransformDrive, 1, 5, 1),
      knobIn(kTransformWobble, 1, 0, 2),
      // EQ / DYNAMICS
      selectorIn(kEqEnabled, 2, 0, 0),
      knobIn(kLowShelfGain, 2, 1, 0),
      knobIn(kLowShelfFrequency, 2, 2, 0),
      knobIn(kLowMidGain, 2, 3, 0),
      knobIn(kLowMidFrequency, 2, 4, 0),
      knobIn(kLowMidQ, 2, 5, 0),
      knobIn(kHighMidGain, 2, 0, 1),
      knobIn(kHighMidFrequency, 2, 1, 1),
      knobIn(kHighMidQ, 2, 2, 1),
      knobIn(kHighShelfGain, 2, 3, 1),
      knobIn(kHighShelfFrequency, 2, 4, 1),
      knobIn(kCompressorThreshold, 2, 5, 1),
      knobIn(kCompressorRatio, 2, 0, 2),
      knobIn(kCompressorAttack, 2, 1, 2),
      knobIn(kCompressorRelease, 2, 2, 2),
      knobIn(kCompressorMix, 2, 3, 2),
      selectorIn(kSaturationCharacter, 2, 4, 2),
      knobIn(kDrive, 2, 5, 2),
      knobIn(kDriveMix, 2, 0, 3),
      knobIn(kWarmth, 2, 1, 3),
      selectorIn(kDriveCompensation, 2, 2, 3),
      // SPACE / FX
      selectorIn(kModulationEffect, 3, 0, 0),
      knobIn(kModulationSpeed, 3, 1, 0),
      knobIn(kModulationDepth, 3, 2, 0),
      knobIn(kModulationMix, 3, 3, 0),
      selectorIn(kDelayMode, 3, 4, 0),
      selectorIn(kDelayDivision, 3, 5, 0),
      knobIn(kDelayFeedback, 3, 0, 1),
      knobIn(kDelayMix, 3, 1, 1),
      knobIn(kFxLowCut, 3, 2, 1),
      knobIn(kReverbSize, 3, 3, 1),
      knobIn(kReverbDamping, 3, 4, 1),
      knobIn(kReverbMix, 3, 5, 1),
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
