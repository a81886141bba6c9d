#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/layout.h"
#include "editor/palette.h"
#include "params/paramtable.h"

namespace bass::testing {
namespace {

struct Row {
  const char* label;
  uint32_t paramId;
  bool selector;
  int page;
  float x, y;  // knob centre or box corner
  float w, h;  // knob radius and 0, or box size
};

constexpr float K = 22, S = 144, SH = 27;  // page knob radius, page selector size

const Row kExpected[kNumControls] = {
    {"OUTPUT", 75, false, -1, 971, 46, 21, 0},
    {"TRANSFORM", 0, false, -1, 130, 205, 36, 0},
    {"WOBBLE", 28, false, -1, 330, 205, 36, 0},
    {"PUMP", 34, false, -1, 530, 205, 36, 0},
    {"SUB LEVEL", 8, false, -1, 730, 205, 36, 0},
    {"CUTOFF", 19, false, -1, 930, 205, 36, 0},
    {"", 76, true, -1, 750, 278, 120, 24},
    {"", 77, true, -1, 890, 278, 120, 24},
    {"OSC A WAVE", 1, true, 0, 33, 405, S, SH},
    {"OSC A LEVEL", 2, false, 0, 271, 415, K, 0},
    {"OSC A TUNE", 3, false, 0, 437, 415, K, 0},
    {"OSC B WAVE", 4, true, 0, 531, 405, S, SH},
    {"OSC B LEVEL", 5, false, 0, 769, 415, K, 0},
    {"OSC B TUNE", 6, false, 0, 935, 415, K, 0},
    {"DETUNE", 7, false, 0, 105, 502, K, 0},
    {"SUB OCTAVE", 9, true, 0, 199, 492, S, SH},
    {"SUB SHAPE", 10, true, 0, 365, 492, S, SH},
    {"SUB ATTACK", 11, false, 0, 603, 502, K, 0},
    {"SUB RELEASE", 12, false, 0, 769, 502, K, 0},
    {"WIDTH", 61, false, 0, 935, 502, K, 0},
    {"ATTACK", 13, false, 0, 105, 589, K, 0},
    {"DECAY", 14, false, 0, 271, 589, K, 0},
    {"SUSTAIN", 15, false, 0, 437, 589, K, 0},
    {"RELEASE", 16, false, 0, 603, 589, K, 0},
    {"GLIDE", 17, false, 0, 769, 589, K, 0},
    {"LEGATO", 18, true, 0, 863, 579, S, SH},
    {"FILTER MODE", 21, true, 0, 33, 666, S, SH},
    {"RESONANCE", 20, false, 0, 271, 676, K, 0},
    {"FILTER ENV", 22, false, 0, 437, 676, K, 0},
    {"FILTER DECAY", 23, false, 0, 603, 676, K, 0},
    {"KEY TRACK", 24, false, 0, 769, 676, K, 0},
    {"MONO BELOW", 62, false, 0, 935, 676, K, 0},
    {"WOBBLE RATE", 29, true, 1, 33, 405, S, SH},
    {"WOBBLE SHAPE", 30, true, 1, 199, 405, S, SH},
    {"WOBBLE TARGET", 31, true, 1, 365, 405, S, SH},
    {"WOBBLE SUB", 32, true, 1, 531, 405, S, SH},
    {"PUMP SOURCE", 33, true, 1, 697, 405, S, SH},
    {"PUMP RECOVERY", 35, false, 1, 935, 415, K, 0},
    {"PUMP CURVE", 36, false, 1, 105, 502, K, 0},
    {"SC THRESHOLD", 37, false, 1, 271, 502, K, 0},
    {"SC ATTACK", 38, false, 1, 437, 502, K, 0},
    {"SC RELEASE", 39, false, 1, 603, 502, K, 0},
    {"MORPH CUTOFF", 25, false, 1, 769, 502, K, 0},
    {"MORPH DRIVE", 26, false, 1, 935, 502, K, 0},
    {"MORPH WOBBLE", 27, false, 1, 105, 589, K, 0},
    {"EQ ENABLE", 40, true, 2, 33, 405, S, SH},
    {"LOW GAIN", 41, false, 2, 271, 415, K, 0},
    {"LOW FREQ", 42, false, 2, 437, 415, K, 0},
    {"LOW MID GAIN", 43, false, 2, 603, 415, K, 0},
    {"LOW MID FREQ", 44, false, 2, 769, 415, K, 0},
    {"LOW MID Q", 45, false, 2, 935, 415, K, 0},
    {"HIGH MID GAIN", 46, false, 2, 105, 502, K, 0},
    {"HIGH MID FREQ", 47, false, 2, 271, 502, K, 0},
    {"HIGH MID Q", 48, false, 2, 437, 502, K, 0},
    {"HIGH GAIN", 49, false, 2, 603, 502, K, 0},
    {"HIGH FREQ", 50, false, 2, 769, 502, K, 0},
    {"COMP THRESH", 51, false, 2, 935, 502, K, 0},
    {"COMP RATIO", 52, false, 2, 105, 589, K, 0},
    {"COMP ATTACK", 53, false, 2, 271, 589, K, 0},
    {"COMP RELEASE", 54, false, 2, 437, 589, K, 0},
    {"COMP MIX", 55, false, 2, 603, 589, K, 0},
    {"CHARACTER", 56, true, 2, 697, 579, S, SH},
    {"DRIVE", 57, false, 2, 935, 589, K, 0},
    {"DRIVE MIX", 58, false, 2, 105, 676, K, 0},
    {"WARMTH", 59, false, 2, 271, 676, K, 0},
    {"AUTO GAIN", 60, true, 2, 365, 666, S, SH},
    {"MOD EFFECT", 63, true, 3, 33, 405, S, SH},
    {"MOD RATE", 64, false, 3, 271, 415, K, 0},
    {"MOD DEPTH", 65, false, 3, 437, 415, K, 0},
    {"MOD MIX", 66, false, 3, 603, 415, K, 0},
    {"DELAY MODE", 68, true, 3, 697, 405, S, SH},
    {"DELAY DIVISION", 67, true, 3, 863, 405, S, SH},
    {"FEEDBACK", 69, false, 3, 105, 502, K, 0},
    {"DELAY MIX", 70, false, 3, 271, 502, K, 0},
    {"FX LOW CUT", 71, false, 3, 437, 502, K, 0},
    {"ROOM SIZE", 72, false, 3, 603, 502, K, 0},
    {"ROOM DAMP", 73, false, 3, 769, 502, K, 0},
    {"REVERB MIX", 74, false, 3, 935, 502, K, 0},
};

TEST(ControlTable, HoldsTheSeventyEightControlsInOrder) {
  const std::vector<EditorControl>& table = controlTable();
  ASSERT_EQ(table.size(), static_cast<size_t>(kNumControls));
  for (int i = 0; i < kNumControls; ++i) {
    const Row& row = kExpected[i];
    const EditorControl& control = table[static_cast<size_t>(i)];
    SCOPED_TRACE(std::string("row ") + std::to_string(i + 1) + " " + row.label);
    EXPECT_STREQ(control.label, row.label);
    EXPECT_EQ(control.paramId, row.paramId);
    EXPECT_EQ(control.isSelector, row.selector);
    EXPECT_EQ(control.page, row.page);
    EXPECT_FLOAT_EQ(control.x, row.x);
    EXPECT_FLOAT_EQ(control.y, row.y);
    EXPECT_FLOAT_EQ(control.w, row.w);
    EXPECT_FLOAT_EQ(control.h, row.h);
  }
}

TEST(ControlTable, BindsEveryParameterFromZeroToSeventySevenExactlyOnce) {
  std::set<uint32_t> ids;
  for (const EditorControl& control : controlTable()) EXPECT_TRUE(ids.insert(control.paramId).second) << control.label;
  EXPECT_EQ(ids.size(), 78u);
  EXPECT_EQ(*ids.rbegin(), 77u);
  // Every selector is a stepped list, so its value menu has items.
  for (const EditorControl& control : controlTable()) {
    if (control.isSelector) {
      EXPECT_GT(kParamTable[control.paramId].stepCount, 0) << control.label;
    }
  }
}

TEST(ControlTable, ValueColourIsWarmForIdsFortyToSeventyFour) {
  EXPECT_EQ(valueColour(kStereoWidth), kPalette.accentWarm);
  EXPECT_EQ(valueColour(kMonoBelow), kPalette.accentWarm);
  EXPECT_EQ(valueColour(kEqEnabled), kPalette.accentWarm);
  EXPECT_EQ(valueColour(kReverbMix), kPalette.accentWarm);
  EXPECT_EQ(valueColour(kOutput), kPalette.accent);
  EXPECT_EQ(valueColour(kSidechainRelease), kPalette.accent);
  EXPECT_EQ(valueColour(kLockSub), kPalette.accent);
}

}  // namespace
}  // namespace bass::testing
