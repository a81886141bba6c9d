// The engine's note calls: last-note priority over the note table, and what it starts or
// releases in the voice.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace bass {

void Engine::noteOn(int key, double velocity, int32_t noteId) {
  if (key < 0 || key > 127 || !std::isfinite(velocity) || velocity <= 0.0) return;
  // A real press of the audition key ends a running audition, so that its countdown cannot
  // later release a key the player is holding.
  if (auditionOwnsKey(notes, key)) notes.auditionSamplesLeft = 0;
  pressKey(key, std::pow(std::min(velocity, 1.0), 0.8), noteId);
}

void Engine::noteOff(int key, int32_t noteId) {
  if (key < 0 || key > 127) return;
  if (noteId >= 0 && notes.ids[key] >= 0 && notes.ids[key] != noteId) return;
  if (auditionOwnsKey(notes, key)) notes.auditionSamplesLeft = 0;
  releaseKey(key);
}

void Engine::startAudition() {
  pressKey(kAuditionKey, kAuditionVelocity, kAuditionNoteId);
  notes.auditionSamplesLeft = static_cast<int32_t>(kAuditionSeconds * sampleRate);
}

void Engine::releaseSustainedKeys() {
  for (int key = 0; key < kNumKeys; ++key) notes.sustained[key] = 0;
  selectNote();
}

void Engine::pressKey(int key, double shapedVelocity, int32_t noteId) {
  const int previous = notes.current;
  // A note from silence starts at its own level; over a sounding or releasing voice the output
  // gain glides to the new velocity.
  const bool fromSilence = voice.ampStage == kIdle && voice.subStage == kIdle;
  bass::pressKey(notes, key, shapedVelocity, noteId);
  selectNote();
  startVoice(voice, params.current.data(), previous < 0);
  if (fromSilence) voice.velocityGain = voice.noteVelocity;
}

void Engine::releaseKey(int key) {
  liftKey(notes, key, params.target[kSustainPedal] > 0.5);
  selectNote();
}

void Engine::selectNote() {
  const int key = newestActiveKey(notes);
  notes.current = key;
  if (key < 0) {
    releaseVoice(voice);
    return;
  }
  voice.targetFrequency = keyFrequency(key);
  voice.noteVelocity = notes.velocities[key];
}

}  // namespace bass
