#include "engine/notetable.h"

namespace bass {

void clearNotes(NoteTable& notes) {
  for (int key = 0; key < kNumKeys; ++key) {
    notes.held[key] = 0;
    notes.sustained[key] = 0;
    notes.order[key] = 0;
    notes.ids[key] = -1;
  }
  notes.counter = 0;
  notes.current = -1;
  notes.auditionSamplesLeft = 0;
}

void pressKey(NoteTable& notes, int key, double shapedVelocity, int32_t noteId) {
  notes.held[key] = 1;
  notes.sustained[key] = 0;
  notes.order[key] = ++notes.counter;
  notes.ids[key] = noteId;
  notes.velocities[key] = shapedVelocity;
}

void liftKey(NoteTable& notes, int key, bool pedalDown) {
  notes.held[key] = 0;
  notes.sustained[key] = pedalDown ? 1 : 0;
}

int newestActiveKey(const NoteTable& notes) {
  int best = -1;
  for (int key = 0; key < kNumKeys; ++key) {
    if (!notes.held[key] && !notes.sustained[key]) continue;
    if (best < 0 || notes.order[key] > notes.order[best]) best = key;
  }
  return best;
}

bool auditionOwnsKey(const NoteTable& notes, int key) {
  return key == kAuditionKey && notes.ids[kAuditionKey] == kAuditionNoteId;
}

}  // namespace bass
