#include "processor/noteevents.h"

#include <algorithm>
#include <cmath>

#include "engine/notetable.h"

namespace bass {

namespace {

// Attack or legato move for a key that just became current; `previous` is the key from before.
void startDecision(Engine& engine, int previous) {
  bool retrigger = true;
  if (previous < 0) {
    engine.currentFrequency = engine.targetFrequency;
  } else {
    if (engine.currentValues[kGlide] < 0.01) engine.currentFrequency = engine.targetFrequency;
    retrigger = engine.currentValues[kLegato] < 0.5;
  }
  if (retrigger) {
    engine.ampStage = kAttack;
    engine.subStage = kAttack;
    engine.filterEnvelope = 1.0;
  }
}

void pressKey(Engine& engine, int key, double shapedVelocity, int32_t noteId) {
  const int previous = engine.currentNote;
  engine.noteHeld[key] = 1;
  engine.noteSustained[key] = 0;
  engine.noteOrder[key] = ++engine.noteCounter;
  engine.noteIds[key] = noteId;
  engine.noteVelocities[key] = shapedVelocity;
  selectNote(engine);
  startDecision(engine, previous);
}

}  // namespace

namespace {

// A real press or release of the audition key ends a running audition, so its countdown cannot
// later release a key the player is holding.
void endAuditionOnKey(Engine& engine, int key) {
  if (key == kAuditionKey && engine.noteIds[kAuditionKey] == kAuditionNoteId) engine.auditionSamplesLeft = 0;
}

}  // namespace

void noteOn(Engine& engine, int key, double velocity, int32_t noteId) {
  if (key < 0 || key > 127 || !std::isfinite(velocity) || velocity <= 0.0) return;
  endAuditionOnKey(engine, key);
  pressKey(engine, key, std::pow(std::min(velocity, 1.0), 0.8), noteId);
}

void noteOff(Engine& engine, int key, int32_t noteId) {
  if (key < 0 || key > 127) return;
  if (noteId >= 0 && engine.noteIds[key] >= 0 && engine.noteIds[key] != noteId) return;
  endAuditionOnKey(engine, key);
  releaseKey(engine, key);
}

void startAudition(Engine& engine) {
  pressKey(engine, kAuditionKey, kAuditionVelocity, kAuditionNoteId);
  engine.auditionSamplesLeft = static_cast<int32_t>(1.5 * engine.sampleRate);
}

void releaseSustainedKeys(Engine& engine) {
  for (int key = 0; key < kNumKeys; ++key) engine.noteSustained[key] = 0;
  selectNote(engine);
}

}  // namespace bass
