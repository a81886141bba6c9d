// The sound engine: the parameter arrays, the note table, one monophonic voice, the master chain
// and the analysis of what it returns, rendered in runs of frames on the audio thread.
#pragma once

#include <cstdint>

#include "engine/analysis.h"
#include "engine/codepath.h"
#include "engine/masterchain.h"
#include "engine/notetable.h"
#include "engine/parametervalues.h"
#include "engine/voice.h"

namespace bass {

struct Frame {
  double left;
  double right;
};

struct Engine {
  double sampleRate = 48000.0;
  double tempo = 120.0;
  double songPosition = 0.0;  // in quarter notes
  ParameterValues params;
  NoteTable notes;
  Voice voice;
  MasterChain master;
  Analysis analysis;
  int32_t controlCounter = 0;  // samples since the EQ was last designed
  int runTick = 0;               // the frame of the current run at which the control tick falls (0: none)
  bool silenceCheckDue = false;  // a run took a tick with it: its silence check comes before the next run
  // The chain's settings of the current values (the voice keeps its own); recomputed for the
  // next run after any smoothing pass, so they always belong to the values the run reads.
  ChainSettings chainSettings{};
  bool settingsCurrent = false;
  // The compiled form of the runs that renderBlock executes; prepare chooses it for the CPU.
  CodePath codePath = CodePath::Baseline;
  // Runs of silence skip the work of a silent master chain (see advanceSilentMasterChain); the
  // tests clear it to compare with the full chain.
  bool skipSilentChain = true;

  // Parameter defaults, buffers for 48000 Hz, then a reset.
  Engine();

  // Makes the engine ready for a sample rate between 8000 and 384000 Hz, and chooses the code path.
  void prepare(double rate);
  // Silences the voice and clears every memory; parameters stay, except pitch bend and pedal.
  void reset();
  // Renders one stereo frame; sidechainLevel is the peak of the sidechain input at this sample.
  Frame renderSample(double sidechainLevel);
  // Renders n frames, bit for bit what n calls of renderSample give. Runs of samples with
  // settled parameters go through each stage in turn, so a stage's loop keeps its state in
  // registers and consecutive samples overlap.
  void renderBlock(int n, const double* sidechainLevels, double* left, double* right);

  // Writes a parameter's normalized value (see setValue).
  void setParameter(uint32_t id, double normalized) { setValue(params, id, normalized); }

  // A key press with the host's velocity (0..1; none, zero or not finite is ignored) and note ID.
  void noteOn(int key, double velocity, int32_t noteId);
  // A key release; a note ID (0 or more) must match the key's, when it has one.
  void noteOff(int key, int32_t noteId);
  // Plays the audition key as if pressed, and releases it 1.5 s later.
  void startAudition();
  // The pedal went up: sustained keys stop, the newest held key plays or the voice releases.
  void releaseSustainedKeys();

 private:
  void pressKey(int key, double shapedVelocity, int32_t noteId);
  // Lets go of a key: it stays sustained while the pedal is down; then the newest active key plays.
  void releaseKey(int key);
  // Makes the newest held or sustained key current without a retrigger, or releases the voice.
  void selectNote();

  // renderBlock's runs on a code path: renderRun and renderOneFrame below, or their copies
  // compiled for AVX2.
  template <CodePath path>
  void renderRuns(int n, const double* sidechainLevels, double* left, double* right);
  // The baseline path's runs of a block of more than one frame.
  void renderBlockBaseline(int n, const double* sidechainLevels, double* left, double* right);
  void renderBlockAvx2(int n, const double* sidechainLevels, double* left, double* right);
  void renderRunAvx2(int n, const double* sidechainLevels, double* left, double* right);
  void renderOneFrameAvx2(const double* sidechainLevel, double* left, double* right);

  // Smoothing, the EQ's control rate and the audition's end for one frame.
  void beginFrame();
  // The same as a call, for renderBlock's frames that need more than the counter.
  void beginFrameOutOfLine();
  // The same for the first sample of a run;
  // returns the run's length (1 to kMaxRun).
  int beginRun(int available);
  // True while a run may hold a control tick after its first sample: see beginRun.
  bool idleAcrossTick() const;
  // Brings the voice's and the chain's settings up to the current values.
  void updateSettings();
  // The voice, the master chain, bypass, meter and spectrum of every sample of a run that
  // beginRun started; kFrame (n is 1) takes the voice's frame form, which groups its sines four wide.
  // kPieces calls the voice and the analysis out of line (the baseline path's runs).
  template <bool kFrame, bool kPieces>
  [[gnu::flatten]] void renderRun(int n, const double* sidechainLevels, double* left, double* right);
  void renderOneFrame(const double* sidechainLevel, double* left, double* right);
};

}  // namespace bass
