// The benchmarks' patches, which the golden-output and real-time tests play too. The "heavy"
// patch: every effect of the master chain on with a non-zero mix, full wobble on filter and
// level including the sub, the quarter-note pump, hard drive and all four EQ bands boosting or
// cutting.
#pragma once

#include <cstdint>

#include "params/paramtable.h"

namespace bass::testing {

struct PatchSetting {
  uint32_t id;
  double plain;
};

inline constexpr PatchSetting kHeavyPatch[] = {
    {kModulationEffect, 1},  // CHORUS
    {kModulationMix, 50},
    {kDelayMix, 30},
    {kReverbMix, 30},
    {kWobbleDepth, 100},
    {kWobbleTarget, 2},  // BOTH
    {kWobbleAffectsSub, 1},
    {kPumpMode, 1},  // 4/4 SYNC
    {kSaturationCharacter, 3},  // HARD
    {kDrive, 24},
    {kLowShelfGain, 6},
    {kLowMidGain, -6},
    {kHighMidGain, 6},
    {kHighShelfGain, -6},
};

}  // namespace bass::testing
