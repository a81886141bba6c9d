#include "engine/notetable.h"

namespace bass {

void releaseVoice(Engine& engine) {
  if (engine.ampStage != kIdle) engine.ampStage = kRelease;
  if (engine.subStage != kIdle) engine.subStage = kRelease;
  engine.currentNote = -1;
}

void selectNote(Engine& engine) {
  int best = -1;
  for (int key = 0; key < kNumKeys; ++key) {
    if (!engine.noteHeld[key] && !engine.noteSustained[key]) continue;
    if (best < 0 || engine.noteOrder[key] > engine.noteOrder[best]) best = key;
  }
  if (best < 0) {
    releaseVoice(engine);
    return;
  }
  engine.currentNote = best;
  engine.targetFrequency = keyFrequency(best);
  engine.noteVelocity = engine.noteVelocities[best];
}

void releaseKey(Engine& engine, int key) {
  engine.noteHeld[key] = 0;
  engine.noteSustained[key] = engine.targetValues[kSustainPedal] > 0.5 ? 1 : 0;
  selectNote(engine);
}

}  // namespace bass
