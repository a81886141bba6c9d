// Last-note priority over the 128-key table.
#pragma once

#include <cmath>

#include "engine/engine.h"

namespace bass {

constexpr int kAuditionKey = 33;

inline double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// Releases both envelopes (unless idle); pitch and level keep their values for the tail.
void releaseVoice(Engine& engine);
// Makes the newest held or sustained key current without a retrigger, or releases the voice.
void selectNote(Engine& engine);
// Lets go of a key: it stays sustained while the pedal is down; then the newest active key plays.
void releaseKey(Engine& engine, int key);

}  // namespace bass
