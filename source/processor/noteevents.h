// Note and performance actions on the engine's key table, called by the process loop.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace bass {

constexpr int32_t kAuditionNoteId = -999;
constexpr double kAuditionVelocity = 0.9191661188401216;  // 0.9 shaped by v^0.8

void noteOn(Engine& engine, int key, double velocity, int32_t noteId);
void noteOff(Engine& engine, int key, int32_t noteId);
void startAudition(Engine& engine);
// A pedal point below 0.5: sustained keys stop, the newest held key plays or the voice releases.
void releaseSustainedKeys(Engine& engine);

}  // namespace bass
