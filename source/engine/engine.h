// The sound engine: one monophonic voice, the master chain, the meter and the spectrum analyser,
// rendered one stereo frame at a time on the audio thread.
#pragma once

#include <array>
#include <cstdint>

#include "engine/analysis.h"
#include "engine/drive.h"
#include "engine/envelopes.h"
#include "engine/filter.h"
#include "engine/masterchain.h"
#include "params/paramtable.h"

namespace bass {

struct Frame {
  double left;
  double right;
};

constexpr int kNumKeys = 128;

// Values of the voice that the engine keeps between samples: each is recomputed only when the
// parameter behind it moves, and the rate-only ones once per rate.
struct VoiceCache {
  Memo ampDecay;
  Memo ampRelease;
  Memo subRelease;
  Memo filterDecay;
  Memo glide;
  Memo pitchBend;
  Memo cutoffOctaves;  // 2^exponent of the cutoff, steady once the filter envelope has died away
  Memo2 keyTracking;
  Memo filterGain;
  Memo subRatio;
  Memo layerRatio[4];  // layer A left, layer B left, layer A right, layer B right
  Memo levelA;
  Memo levelB;
  Memo levelSub;
  DriveCache drive;
  double wobbleSmoothing = 0.0;
};

// What a run of the voice takes from the parameters and the rate alone: the same for every
// frame while no parameter moves.
struct VoiceSettings {
  double transform;  // "Transform" / 100
  double wobbleDepth;
  bool wobbleFilter;
  bool wobbleAmp;
  double channelOffset[2];  // octaves of the stereo detune, left and right
  double tune[2];           // semitones of layers A and B
  int waveform[2];
  double layerGain[2];
  int filterMode;
  DriveSettings drive;
  bool softTriSub;
  double subGain;
};

struct Engine {
  double sampleRate = 48000.0;
  double tempo = 120.0;
  double songPosition = 0.0;
  double outputMeter = 0.0;
  double currentFrequency = 55.0;
  double targetFrequency = 55.0;
  double noteVelocity = 1.0;
  double filterEnvelope = 0.0;
  std::array<double, kNumParams> normalizedValues{};
  std::array<double, kNumParams> targetValues{};
  std::array<double, kNumParams> currentValues{};
  MasterChain master;
  SpectrumAnalyser analyser;
  double analysisSampleRate = 48000.0;
  double ampLevel = 0.0;
  int32_t ampStage = kIdle;
  double subEnvLevel = 0.0;
  int32_t subStage = kIdle;
  // The voice's memories keep the left channel in lane 0 and the right in lane 1.
  std::array<Lanes, 2> oscillatorPhases = {};  // layer A, layer B
  double subPhase = 0.0;
  double wobbleValue = 0.0;
  FilterLanes filterState;  // integrator states
  DriveLanes driveState;    // warmth and anti-alias states
  int32_t noteOrder[kNumKeys] = {};
  int32_t noteIds[kNumKeys] = {};
  uint8_t noteHeld[kNumKeys] = {};
  uint8_t noteSustained[kNumKeys] = {};
  double noteVelocities[kNumKeys] = {};
  int32_t noteCounter = 0;
  int32_t currentNote = -1;
  int32_t controlCounter = 0;
  int32_t auditionSamplesLeft = 0;
  double smoothingCoefficient = 0.0026007787661767034;
  VoiceCache voiceCache;
  // True once a smoothing pass left every continuous sound parameter bit for bit where it was:
  // later passes would change nothing until a value is written again.
  bool smoothingSettled = false;
  // The voice's and the chain's settings of the current values; recomputed for the next run
  // after any smoothing pass, so they always belong to the values the run reads.
  VoiceSettings voiceSettings{};
  ChainSettings chainSettings{};
  bool settingsCurrent = false;

  // Parameter defaults, buffers for 48000 Hz, then a reset.
  Engine();

  // Makes the engine ready for a sample rate between 8000 and 384000 Hz.
  void prepare(double rate);
  // Silences the voice and clears every memory; parameters stay, except pitch bend and pedal.
  void reset();
  // Renders one stereo frame; sidechainLevel is the peak of the sidechain input at this sample.
  Frame renderSample(double sidechainLevel);
  // Renders n frames, bit for bit what n calls of renderSample give. Runs of samples with
  // settled parameters go through each stage in turn, so a stage's loop keeps its state in
  // registers and consecutive samples overlap.
  void renderBlock(int n, const double* sidechainLevels, double* left, double* right);

  // Writes a normalized value and its plain target; stepped parameters switch at once. Code that
  // writes the parameter arrays goes through here, so the smoothing knows a value moved.
  void setParameter(uint32_t id, double normalized);

 private:
  // Smoothing, the EQ's control rate and the audition's end for the first sample of a run;
  // returns the run's length (1 to kChainBlock).
  int beginRun(int available);
  // Brings voiceSettings and chainSettings up to the current values.
  void updateSettings();
  // The voice, the master chain, bypass, meter and spectrum of every sample of a run that
  // beginRun started. kFrames is the run's length when it is known when compiling (1 for the
  // 1-sample runs of short blocks), else 0.
  template <int kFrames>
  void renderRun(int n, const double* sidechainLevels, double* left, double* right);
};

}  // namespace bass
