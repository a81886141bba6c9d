// The 128-key table behind last-note priority: which keys are held or kept by the pedal, in
// which order they came, with their note IDs and shaped velocities; and the audition's countdown.
#pragma once

#include <cmath>
#include <cstdint>

namespace bass {

constexpr int kNumKeys = 128;

// The audition plays A1 (key 33) for 1.5 s at velocity 0.9 under a note ID no host sends.
constexpr int kAuditionKey = 33;
constexpr int32_t kAuditionNoteId = -999;
constexpr double kAuditionVelocity = 0.9191661188401216;  // 0.9 shaped by v^0.8
constexpr double kAuditionSeconds = 1.5;

inline double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

struct NoteTable {
  int32_t order[kNumKeys] = {};  // press counter at each key's last press
  int32_t ids[kNumKeys] = {};    // note ID of each key's last press, -1 for none
  uint8_t held[kNumKeys] = {};
  uint8_t sustained[kNumKeys] = {};  // released while the pedal was down
  double velocities[kNumKeys] = {};
  int32_t counter = 0;
  int32_t current = -1;  // the key the voice plays, -1 when released
  int32_t auditionSamplesLeft = 0;
};

// Forgets every key and ends the audition.
void clearNotes(NoteTable& notes);
// Marks a key held as the newest press.
void pressKey(NoteTable& notes, int key, double shapedVelocity, int32_t noteId);
// Lets go of a key: it stays sustained while the pedal is down.
void liftKey(NoteTable& notes, int key, bool pedalDown);
// The newest held or sustained key, or -1.
int newestActiveKey(const NoteTable& notes);
// True when key is the audition key and its last press was the audition's.
bool auditionOwnsKey(const NoteTable& notes, int key);

}  // namespace bass
