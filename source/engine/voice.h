// The monophonic voice: pitch and glide, the amp and sub envelopes, the wobble, two oscillator
// layers per channel and the sub, the filter and the drive.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/drive.h"
#include "engine/dsp.h"
#include "engine/envelopes.h"
#include "engine/filter.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"
#include "engine/oscillators.h"
#include "engine/parametervalues.h"
#include "engine/wobble.h"

namespace bass {

// Values of the voice that it keeps between samples: each is recomputed only when the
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
  // The wobble.
  int wobbleShape;
  double wobbleDivision;
  double wobbleDepth;
  bool wobbleFilter;
  bool wobbleAmp;
  bool wobbleSub;
  // The envelopes and the glide: attacks in ms, the others as per-sample multipliers.
  double ampAttackMs;
  double ampDecay;  // also the sub envelope's
  double ampSustain;  // 0..1
  double ampRelease;
  double subAttackMs;
  double subRelease;
  double glide;
  double filterDecay;
  // The cutoff: its base, the filter envelope's amount and Transform's share in octaves, key
  // tracking in percent, and the resonance.
  double cutoff;
  double filterEnvelopeOctaves;
  double transformOctaves;
  double keyTracking;
  double resonance;
  // Frequency ratios to the played pitch: layer A left, layer B left, A right, B right, and the sub.
  double layerRatio[4];
  double subRatio;
  int waveform[2];
  double layerGain[2];
  int filterMode;
  DriveSettings drive;
  bool softTriSub;
  double subGain;
};

struct Voice {
  double sampleRate = 48000.0;
  double currentFrequency = 55.0;
  double targetFrequency = 55.0;
  double noteVelocity = 1.0;  // gain of the selected key's velocity
  // The output gain, gliding toward noteVelocity with the parameters' 8 ms smoothing, so that a
  // note change with a new velocity does not step the waveform.
  double velocityGain = 1.0;
  double filterEnvelope = 0.0;
  double ampLevel = 0.0;
  int32_t ampStage = kIdle;
  double subEnvLevel = 0.0;
  int32_t subStage = kIdle;
  double wobbleValue = 0.0;
  // The memories of both channels: the left in lane 0, the right in lane 1.
  std::array<Lanes, 2> oscillatorPhases = {};  // layer A, layer B
  double subPhase = 0.0;
  FilterLanes filter;  // integrator states
  DriveLanes drive;    // warmth and anti-alias states
  VoiceCache cache;
  VoiceSettings settings{};
  SineWobbleRun sineWobble = sineWobbleRun;  // the sleeping voice's, for the engine's code path
};

// Forgets the caches for a new rate; the voice's memories are left to resetVoice.
void prepareVoice(Voice& voice, double sampleRate);
// Silences the voice and clears its memories; pitch and velocity stay, and the output gain
// stands at the velocity.
void resetVoice(Voice& voice);
// Brings the voice's settings up to the current plain values.
void updateVoiceSettings(Voice& voice, const double* values);

// A key became current: attack from the start, or a legato move that only glides; `first` when
// no key was playing before.
void startVoice(Voice& voice, const double* values, bool first);
// Releases both envelopes (unless idle); pitch and level keep their values for the tail.
void releaseVoice(Voice& voice);

// What the voice's control stage hands to its audio stages, per sample of a run.
struct VoiceControl {
  double layerStep[4][kMaxRun];  // phase increments: layer A left, layer B left, A right, B right
  double subStep[kMaxRun];
  FilterCoefficients filter[kMaxRun];
  double ampLevel[kMaxRun];
  double ampWobbleGain[kMaxRun];
  double subEnvLevel[kMaxRun];
  double subWobbleGain[kMaxRun];
  // Set by a run asleep from its first sample whose played frequency does not move: then only
  // the first sample's phase increments are stored, and they hold for the whole run.
  bool steadySteps = false;
};

// True when a and b are the same double, bit for bit (so +0 and -0 differ).
inline bool sameBits(double a, double b) {
  uint64_t x;
  uint64_t y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// x = step(x) for each of n samples, each result stored in out: once a step leaves x as it is,
// bit for bit, every later step does too, so the rest of the run repeats it without stepping.
// Returns the first sample from which the results no longer change (0: x was at rest already).
template <typename Step>
inline void advanceToRest(double& x, int n, Step step) {
  double v = x;
  for (int i = 0; i < n; ++i) {
    const double next = step(v);
    if (sameBits(next, v)) break;
    v = next;
  }
  x = v;
}

// The same, with each sample's result stored in out.
template <typename Step>
inline int advanceToRest(double& x, double* out, int n, Step step) {
  double v = x;
  int i = 0;
  for (; i < n; ++i) {
    const double next = step(v);
    out[i] = next;
    if (sameBits(next, v)) break;
    v = next;
  }
  const int rest = i;
  for (; i < n; ++i) out[i] = v;
  x = v;
  return rest;
}

// A frame's sub, when its sines came in one group with the wobble's cosine: the sines at the
// two sub-steps and the phase after them.
struct FrameSub {
  bool ready = false;
  double sines[2] = {};
  double phase = 0.0;
};

// The fourth lane of that group, lent to another stage of the frame: the sine of `argument` when
// `wanted`, in `sine` once `done`.
struct FrameLane {
  bool wanted = false;
  double argument = 0.0;
  bool done = false;
  double sine = 0.0;
};

// A Memo over a run, with its function evaluated in one array call: only the inputs that differ
// from the one before them (the memo's own before the first) are computed, every sample gets the
// result the memo would have returned, and the memo is left as the calls one by one would leave
// it. `evaluate(inputs, results, count)` computes the function of count inputs.
template <typename Evaluate>
inline void evaluateMemo(Memo& memo, const double* inputs, double* out, int n, Evaluate evaluate) {
  double changed[kMaxRun];
  double last = memo.input;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (!(inputs[i] == last)) {
      last = inputs[i];
      changed[count++] = last;
    }
  }
  if (count == 0) {
    for (int i = 0; i < n; ++i) out[i] = memo.output;
    return;
  }
  if (count == n) {
    evaluate(inputs, out, n);
  } else {
    double results[kMaxRun];
    evaluate(changed, results, count);
    last = memo.input;
    int j = -1;
    for (int i = 0; i < n; ++i) {
      if (!(inputs[i] == last)) {
        last = inputs[i];
        ++j;
      }
      out[i] = j < 0 ? memo.output : results[j];
    }
  }
  memo.input = changed[count - 1];
  memo.output = out[n - 1];
}

// The same for a Memo2 whose second input is `second` throughout the run.
template <typename Evaluate>
inline void evaluateMemo(Memo2& memo, const double* inputs, double second, double* out, int n, Evaluate evaluate) {
  if (!(second == memo.second)) {
    // A new second input: the memo recomputes at the first sample, as for a changed first one.
    memo.first = std::numeric_limits<double>::quiet_NaN();
    memo.second = second;
  }
  Memo first{memo.first, memo.output};
  evaluateMemo(first, inputs, out, n, evaluate);
  memo.first = first.input;
  memo.output = first.output;
}

// The cutoff step of the control stage over the first n samples of a run: from the cutoff's
// exponent in octaves and the key frequency of each sample (with the base cutoff in Hz, key
// tracking in percent and the resonance), 2^exponent, key tracking's power
// and the tan of the filter's gain, each in one array call over the values that changed, and
// from them the filter coefficients. Samples past n are left alone, so a caller can run it over
// a prefix of the run.
inline void controlCutoff(VoiceCache& cache, double baseCutoff, double keyTracking, double resonance,
                          double sampleRate, const double* exponent, const double* keyFrequency,
                          FilterCoefficients* coefficients, int n) {
  if (n <= 0) return;  // a run asleep from its first sample
  double octaves[kMaxRun];
  evaluateMemo(cache.cutoffOctaves, exponent, octaves, n,
               [](const double* exponents, double* results, int count) { math::exp2Each(exponents, results, count); });
  double tracking[kMaxRun];
  const double power = keyTracking / 100.0;
  evaluateMemo(cache.keyTracking, keyFrequency, keyTracking, tracking, n,
               [power](const double* frequencies, double* results, int count) {
                 double ratios[kMaxRun];
                 double powers[kMaxRun];
                 for (int j = 0; j < count; ++j) {
                   ratios[j] = frequencies[j] / 55.0;
                   powers[j] = power;
                 }
                 math::powEach(ratios, powers, results, count);
               });
  double cutoff[kMaxRun];
  for (int i = 0; i < n; ++i) cutoff[i] = std::max(baseCutoff * octaves[i] * tracking[i], 15.0);
  double gain[kMaxRun];
  evaluateMemo(cache.filterGain, cutoff, gain, n, [sampleRate](const double* cutoffs, double* results, int count) {
    filterGains(cutoffs, sampleRate, results, count);
  });
  for (int i = 0; i < n; ++i) coefficients[i] = filterCoefficientsForGain(gain[i], resonance);
}

// The voice's control stage over a run, in passes: the wobble's shape over the run; the
// recurrences (pitch bend smoothing, the wobble's smoothing, the envelopes, the glide and the
// filter envelope), which store what the rest needs; the pitch bend's ratio and from it the
// phase increments; and the cutoff step. It works on local copies of the voice's memories, so
// that its stores into the control arrays cannot alias them. Returns the number of samples before
// the voice falls asleep: from the first sample in which both envelopes are idle after their step
// it sleeps to the end of the run (an idle envelope stays idle until a note, and a note begins a
// new run). Asleep samples get no cutoff and no filter settings. kOneKernel: the wobble's
// cosines as for math::cosEach, for callers out of the AVX2 path's long runs.
template <bool kFrame = false, bool kOneKernel = false>
inline int controlVoice(Voice& voice, ParameterValues& params, const double* songPositions, int n,
                        VoiceControl& control, FrameSub* frameSub = nullptr, FrameLane* lane = nullptr) {
  const double sr = voice.sampleRate;
  VoiceCache& cache = voice.cache;
  const VoiceSettings& s = voice.settings;
  const double pitchBendTarget = params.target[kPitchBend];
  const double smoothing = params.smoothingCoefficient;
  double pitchBend = params.current[kPitchBend];
  double wobbleValue = voice.wobbleValue;
  double ampLevel = voice.ampLevel;
  int32_t ampStage = voice.ampStage;
  double subEnvLevel = voice.subEnvLevel;
  int32_t subStage = voice.subStage;
  double frequency = voice.currentFrequency;
  const double targetFrequency = voice.targetFrequency;
  double filterEnvelope = voice.filterEnvelope;

  // A frame of a sounding voice with a sine wobble and a sine sub evaluates the wobble's cosine
  // and the sub's two sines in one group: its pitch and phase increments come first.
  const bool frameGroup =
      kFrame && frameSub != nullptr && s.wobbleShape == kWobbleSine && !s.softTriSub && !(ampStage == kIdle && subStage == kIdle);

  // Modulation: the wobble's shape at each sample's song position (a sine's, asleep, together
  // with its smoothing below).
  const bool asleepSine = !frameGroup && ampStage == kIdle && subStage == kIdle && s.wobbleShape == kWobbleSine;
  double shape[kMaxRun];
  if (!frameGroup && !asleepSine)
    wobbleShapeValues<kOneKernel>(s.wobbleShape, s.wobbleDivision, songPositions, shape, n);

  double bend[kMaxRun];      // pitch bend in semitones
  double glided[kMaxRun];    // frequency before the pitch bend
  double exponent[kMaxRun];  // the cutoff's modulation in octaves
  // What runs on from sample to sample whether the voice sounds or sleeps.
  const auto advanceMotion = [&](int i) {
    pitchBend += (pitchBendTarget - pitchBend) * smoothing;
    bend[i] = pitchBend;
    wobbleValue += cache.wobbleSmoothing * (shape[i] - wobbleValue);
    frequency += (targetFrequency - frequency) * s.glide;
    glided[i] = frequency;
    filterEnvelope *= s.filterDecay;
  };

  // The sounding voice's controls of sample i, after its envelopes' and the wobble's step.
  const auto storeControls = [&](int i) {
    // The cutoff: its envelope, Transform and the wobble in octaves (key tracking follows).
    double e = filterEnvelope * s.filterEnvelopeOctaves + s.transformOctaves;
    if (s.wobbleFilter) e += (wobbleValue - 0.5) * s.wobbleDepth * 6.0;
    exponent[i] = e;
    control.ampWobbleGain[i] = s.wobbleAmp ? 1.0 - (1.0 - wobbleValue) * s.wobbleDepth : 1.0;
    control.subWobbleGain[i] = s.wobbleSub ? 1.0 - (1.0 - wobbleValue) * s.wobbleDepth : 1.0;
    control.ampLevel[i] = ampLevel;
    control.subEnvLevel[i] = subEnvLevel;
  };

  // The pitch bend's ratio, then the played pitch's phase increments, which hold for both
  // sub-steps; worked out again only when the played frequency moves.
  double played[kMaxRun];
  double keyFrequency[kMaxRun];
  const auto phaseSteps = [&]() {
    evaluateMemo(cache.pitchBend, bend, played, n, [](const double* semitones, double* results, int count) {
      for (int j = 0; j < count; ++j) results[j] = semitones[j] / 12.0;
      math::exp2Each(results, results, count);
    });
    double stepsPlayed = std::nan("");  // the played frequency of `steps`
    double steps[5] = {};               // the layers' phase increments, then the sub's
    for (int i = 0; i < n; ++i) {
      played[i] = glided[i] * played[i];
      keyFrequency[i] = played[i] < 1.0 ? 1.0 : played[i];
      if (!(played[i] == stepsPlayed)) {
        stepsPlayed = played[i];
        for (int k = 0; k < 4; ++k) steps[k] = phaseIncrement(played[i] * s.layerRatio[k], sr);
        steps[4] = phaseIncrement(played[i] * s.subRatio, sr);
      }
      for (int k = 0; k < 4; ++k) control.layerStep[k][i] = steps[k];
      control.subStep[i] = steps[4];
    }
  };

  int awake = n;
  if (frameGroup) {
    advanceEnvelope(ampLevel, ampStage, s.ampAttackMs, s.ampDecay, s.ampSustain, s.ampRelease, sr);
    advanceEnvelope(subEnvLevel, subStage, s.subAttackMs, s.ampDecay, 1.0, s.subRelease, sr);
    if (ampStage == kIdle && subStage == kIdle) awake = 0;
    pitchBend += (pitchBendTarget - pitchBend) * smoothing;
    bend[0] = pitchBend;
    frequency += (targetFrequency - frequency) * s.glide;
    glided[0] = frequency;
    filterEnvelope *= s.filterDecay;
    phaseSteps();
    // The sub's phases at both sub-steps, as renderSub advances them, the lent lane's sine, if
    // any, and the wobble's angle.
    double angles[4];
    double subPhase = voice.subPhase;
    for (int step = 0; step < 2; ++step) {
      advancePhase(subPhase, control.subStep[0]);
      angles[step] = kTwoPi * subPhase;
    }
    // An unlent lane repeats the first sine (one group of four either way).
    const bool lent = lane != nullptr && lane->wanted;
    angles[2] = lent ? lane->argument : angles[0];
    angles[3] = kTwoPi * wobblePhase(songPositions[0], s.wobbleDivision);
    math::sinCosGroup(angles, 3, angles, 4);
    frameSub->ready = true;
    frameSub->sines[0] = angles[0];
    frameSub->sines[1] = angles[1];
    frameSub->phase = subPhase;
    if (lent) {
      lane->done = true;
      lane->sine = angles[2];
    }
    shape[0] = 0.5 - 0.5 * angles[3];
    wobbleValue += cache.wobbleSmoothing * (shape[0] - wobbleValue);
    storeControls(0);
  } else if (ampStage == kIdle && subStage == kIdle) {
    // Idle envelopes stay idle for the whole run: asleep from its first sample, the voice needs
    // only what runs on and its phase increments. Each recurrence runs on its own, and one that
    // has come to rest is not stepped again.
    awake = 0;
    const auto bendStep = [&](double x) { return x + (pitchBendTarget - x) * smoothing; };
    const auto glideStep = [&](double x) { return x + (targetFrequency - x) * s.glide; };
    const double filterDecay = s.filterDecay;
    advanceToRest(filterEnvelope, n, [filterDecay](double x) { return x * filterDecay; });
    const double k = cache.wobbleSmoothing;
    if (asleepSine) {
      wobbleValue = voice.sineWobble(wobbleValue, k, beatLength(s.wobbleDivision), songPositions, n);
    } else {
#pragma GCC unroll 4
      for (int i = 0; i < n; ++i) wobbleValue += k * (shape[i] - wobbleValue);
    }
    if (!(sameBits(bendStep(pitchBend), pitchBend) && sameBits(glideStep(frequency), frequency))) {
      advanceToRest(pitchBend, bend, n, bendStep);
      advanceToRest(frequency, glided, n, glideStep);
    } else {
      // Bend and glide at rest over the whole run: one played frequency, so one set of phase
      // increments.
      bend[0] = pitchBend;
      glided[0] = frequency;
      double played;
      evaluateMemo(cache.pitchBend, bend, &played, 1, [](const double* semitones, double* results, int count) {
        for (int j = 0; j < count; ++j) results[j] = semitones[j] / 12.0;
        math::exp2Each(results, results, count);
      });
      played = glided[0] * played;
      for (int k2 = 0; k2 < 4; ++k2) control.layerStep[k2][0] = phaseIncrement(played * s.layerRatio[k2], sr);
      control.subStep[0] = phaseIncrement(played * s.subRatio, sr);
      control.steadySteps = true;
      params.current[kPitchBend] = pitchBend;
      voice.wobbleValue = wobbleValue;
      voice.currentFrequency = frequency;
      voice.filterEnvelope = filterEnvelope;
      return 0;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      advanceEnvelope(ampLevel, ampStage, s.ampAttackMs, s.ampDecay, s.ampSustain, s.ampRelease, sr);
      advanceEnvelope(subEnvLevel, subStage, s.subAttackMs, s.ampDecay, 1.0, s.subRelease, sr);
      if (awake == n && ampStage == kIdle && subStage == kIdle) awake = i;
      advanceMotion(i);
      storeControls(i);
    }
  }
  if (!frameGroup) phaseSteps();

  controlCutoff(cache, s.cutoff, s.keyTracking, s.resonance, sr, exponent, keyFrequency, control.filter, awake);

  params.current[kPitchBend] = pitchBend;
  voice.wobbleValue = wobbleValue;
  voice.ampLevel = ampLevel;
  voice.ampStage = ampStage;
  voice.subEnvLevel = subEnvLevel;
  voice.subStage = subStage;
  voice.currentFrequency = frequency;
  voice.filterEnvelope = filterEnvelope;
  return awake;
}

// The oscillator layers straight into the filter, one sub-step at a time: fused for speed, as
// the oscillators' work fills the time the filter's recurrence waits on itself. Both as
// renderLayers and then processFilter would give. With a sine-based layer the phases come
// first, then the run's sines in array calls (a layer's two channels at both sub-steps of every
// sample, so that even a run of one frame fills groups of four), then the filter. kForm: the form
// of the math for the caller's code path (lanes.h).
template <LaneForm kForm = LaneForm::Shared>
inline void renderFilteredLayers(std::array<Lanes, 2>& phaseMemory, FilterLanes& filterMemory, const int waveform[2],
                                 const double gain[2], const double (*steps)[kMaxRun],
                                 const FilterCoefficients* coefficients, int mode, Lanes* out, int n) {
  Lanes phases[2] = {phaseMemory[0], phaseMemory[1]};
  FilterLanes filter = filterMemory;
  const bool sineBased[2] = {sineBasedWaveform(waveform[0]), sineBasedWaveform(waveform[1])};
  if (!sineBased[0] && !sineBased[1]) {
    for (int i = 0; i < n; ++i) {
      const FilterCoefficients c = coefficients[i];
      const Lanes dt[2] = {{steps[0][i], steps[2][i]}, {steps[1][i], steps[3][i]}};
#pragma GCC unroll 2
      for (int step = 0; step < 2; ++step) {
        Lanes layers = broadcast(0.0);
#pragma GCC unroll 2
        for (int layer = 0; layer < 2; ++layer) {
          advancePhases(phases[layer], dt[layer]);
          layers += gain[layer] * oscillatorValues(waveform[layer], phases[layer], dt[layer]);
        }
        out[2 * i + step] = processFilter(filter, c, layers, mode);
      }
    }
  } else {
    // Each layer's values (or, for a sine-based one, first its phases): channel c of sub-step
    // m = 2 i + step at 2 m + c.
    double values[2][kMaxOscillatorValues];
    double sinePhases[kMaxOscillatorValues];
    for (int layer = 0; layer < 2; ++layer) {
      double* const target = sineBased[layer] ? sinePhases : values[layer];
      for (int i = 0; i < n; ++i) {
        const Lanes dt = {steps[layer][i], steps[layer + 2][i]};
        for (int step = 0; step < 2; ++step) {
          advancePhases(phases[layer], dt);
          const Lanes value = sineBased[layer] ? phases[layer] : oscillatorValues(waveform[layer], phases[layer], dt);
          target[2 * (2 * i + step)] = value[0];
          target[2 * (2 * i + step) + 1] = value[1];
        }
      }
      if (sineBased[layer]) sineWaveformValues<kForm>(waveform[layer], sinePhases, values[layer], 4 * n);
    }
    for (int i = 0; i < n; ++i) {
      const FilterCoefficients c = coefficients[i];
      for (int step = 0; step < 2; ++step) {
        const int m = 2 * (2 * i + step);
        Lanes layers = broadcast(0.0);
        for (int layer = 0; layer < 2; ++layer) layers += gain[layer] * Lanes{values[layer][m], values[layer][m + 1]};
        out[2 * i + step] = processFilter(filter, c, layers, mode);
      }
    }
  }
  phaseMemory = {phases[0], phases[1]};
  filterMemory = filter;
}

// Each of the four layer phases of a sleeping voice, in two pairs, brought back into [0, 1) as
// advancePhases wraps them.
inline void wrapPhasePairs(Lanes& a, Lanes& b) {
  for (int c = 0; c < 2; ++c) {
    double p = a[c];
    wrapPhase(p);
    a[c] = p;
    p = b[c];
    wrapPhase(p);
    b[c] = p;
  }
}

// The phases of a sleeping voice over samples [from, n) of a run with each sample's increments.
inline void sleepPhases(Lanes& a, Lanes& b, double& subPhase, const VoiceControl& control, int from, int n,
                        double* left, double* right) {
  for (int i = from; i < n; ++i) {
    const Lanes dtA = {control.layerStep[0][i], control.layerStep[2][i]};
    const Lanes dtB = {control.layerStep[1][i], control.layerStep[3][i]};
#pragma GCC unroll 2
    for (int step = 0; step < 2; ++step) {
      a += dtA;
      b += dtB;
      if (!allLanes(both(both(a < 1.0, a >= 0.0), both(b < 1.0, b >= 0.0)))) {
        wrapPhasePairs(a, b);
      }
      advancePhase(subPhase, control.subStep[i]);
    }
    left[i] = right[i] = 0.0;
  }
}

// The sleeping voice over samples [from, n) of a run: its oscillator and sub phases advance with
// the same steps and wraps as the audio stages would advance them, its filter, warmth and
// anti-alias memories stand at 0 as a reset sets them, and it contributes exactly +0.0. A note
// therefore starts from cleared memories after silence, as the first note after a reset does.
// Each phase gets the same addition and, where it leaves [0, 1), the same wrap as advancePhases;
// one test covers both layers. Kept out of line: inlined into the runs, its code made the
// sounding voice and the chain cost 60 to 70 instructions a sample more (register pressure), while
// the call costs a sleeping run a few.
[[gnu::noinline]] inline void sleepVoice(Voice& voice, const VoiceControl& control, int from, int n, double* left, double* right) {
  Lanes a = voice.oscillatorPhases[0];
  Lanes b = voice.oscillatorPhases[1];
  double subPhase = voice.subPhase;
  if (control.steadySteps) {
    // One set of increments for the run: the four layer phases move together, four wide.
    const Lanes dA = {control.layerStep[0][0], control.layerStep[2][0]};
    const Lanes dB = {control.layerStep[1][0], control.layerStep[3][0]};
    const double subStep = control.subStep[0];
    if (a[0] >= 0.0 && a[1] >= 0.0 && b[0] >= 0.0 && b[1] >= 0.0 && subPhase >= 0.0 && dA[0] >= 0.0 &&
        dA[1] >= 0.0 && dB[0] >= 0.0 && dB[1] >= 0.0 && subStep >= 0.0) {
      // With phases and increments of no negative value, no sum falls below 0 and no wrap
      // leaves a negative phase: only the upper bound needs a test (a NaN fails it and is
      // wrapped, as advancePhases would). And a stretch of sub-steps in which no phase can reach
      // 1 needs no test at all: after j additions of at most d a phase p stands at most j
      // half-units of the last place (2^-54 below 1) above p + j d, so j < (1 - p) / (d + 2^-54)
      // stays below 1; the margins cover the rounding of that bound. The phases stay in two
      // pairs, which every code path keeps in registers.
      const double fastest = std::max({dA[0], dA[1], dB[0], dB[1], subStep}) + 0x1p-50;
      for (int remaining = 2 * (n - from); remaining > 0;) {
        const double highest = std::max({a[0], a[1], b[0], b[1], subPhase});
        const double bound = (1.0 - highest) / fastest * (1.0 - 0x1p-20) - 1.0;
        const int untested = bound > 0.0 ? static_cast<int>(std::min(bound, static_cast<double>(remaining))) : 0;
#pragma GCC unroll 4
        for (int j = 0; j < untested; ++j) {
          a += dA;
          b += dB;
          subPhase += subStep;
        }
        remaining -= untested;
        if (remaining == 0) break;
        // One sub-step with the tests of advancePhases and advancePhase.
        a += dA;
        b += dB;
        if (!allLanes((a < 1.0) & (b < 1.0))) {
          wrapPhasePairs(a, b);
        }
        subPhase += subStep;
        if (!(subPhase < 1.0)) wrapPhase(subPhase);
        --remaining;
      }
      for (int i = from; i < n; ++i) left[i] = right[i] = 0.0;
    } else {
      Quad q = {a[0], a[1], b[0], b[1]};
      const Quad d = {dA[0], dA[1], dB[0], dB[1]};
      for (int i = from; i < n; ++i) {
#pragma GCC unroll 2
        for (int step = 0; step < 2; ++step) {
          q += d;
          if (!allLanes((q < 1.0) & (q >= 0.0))) {
            for (int c = 0; c < 4; ++c) {
              double p = q[c];
              wrapPhase(p);
              q[c] = p;
            }
          }
          advancePhase(subPhase, subStep);
        }
        left[i] = right[i] = 0.0;
      }
      a = Lanes{q[0], q[1]};
      b = Lanes{q[2], q[3]};
    }
  } else {
    sleepPhases(a, b, subPhase, control, from, n, left, right);
  }
  voice.oscillatorPhases = {a, b};
  voice.subPhase = subPhase;
  voice.filter = FilterLanes{};
  voice.drive = DriveLanes{};
}


// The sounding part of a run of the voice: its first `awake` samples, with the math in the form
// kForm of the caller's code path.
template <bool kFrame, LaneForm kForm = LaneForm::Shared>
inline void renderAwakeVoice(Voice& voice, const VoiceControl& control, const FrameSub& frameSub, double smoothing,
                             double& velocityGain, double* left, double* right, int awake) {
  const VoiceSettings& settings = voice.settings;
  const double noteVelocity = voice.noteVelocity;
  // The layers and the filter at twice the sample rate, then the drive, whose saturation is off
  // every recurrence, so that its loop overlaps from sample to sample.
  Lanes oversampled[2 * kMaxRun];
  renderFilteredLayers<kForm>(voice.oscillatorPhases, voice.filter, settings.waveform, settings.layerGain,
                              control.layerStep, control.filter, settings.filterMode, oversampled, awake);
  Lanes synth[kMaxRun];
  processDrive<kForm>(voice.drive, settings.drive, oversampled, synth, awake);
  double sub[kMaxRun];
  if (kFrame && frameSub.ready) {
    voice.subPhase = frameSub.phase;
    sub[0] = subFromSines(frameSub.sines);
  } else {
    renderSub<kForm>(voice.subPhase, settings.softTriSub, control.subStep, sub, awake);
  }

  // The voice sum: the sub is the same in both channels. The output gain first moves toward the
  // velocity.
  const double subGain = settings.subGain;
  for (int i = 0; i < awake; ++i) {
    velocityGain += (noteVelocity - velocityGain) * smoothing;
    const double subSignal = sub[i] * control.subEnvLevel[i] * control.subWobbleGain[i];
    left[i] = (subGain * subSignal + synth[i][0] * control.ampLevel[i] * control.ampWobbleGain[i]) * velocityGain;
    right[i] = (subGain * subSignal + synth[i][1] * control.ampLevel[i] * control.ampWobbleGain[i]) * velocityGain;
  }
}

// The same compiled on its own, for the baseline path, whose whole run in one piece spills more
// than a call costs.
[[gnu::noinline, gnu::flatten]] inline void renderAwakeVoicePiece(Voice& voice, const VoiceControl& control,
                                                                  double smoothing, double& velocityGain,
                                                                  double* left, double* right, int awake) {
  renderAwakeVoice<false, LaneForm::Baseline>(voice, control, FrameSub{}, smoothing, velocityGain, left, right, awake);
}

// Renders n <= kMaxRun samples of the voice, before the master chain, with the settings of the
// current values: first its control stage (pitch bend, wobble, envelopes, glide, filter envelope
// and from them each sample's phase increments, filter coefficients and gains), then, while it is
// awake, the layers, filter, drive and sub, and their sum; asleep, only its phases move. Returns
// true when the voice slept through the whole run, so that all of its output is +0.0.
// songPositions holds each sample's position in quarters. A frame may lend the fourth lane of the
// voice's sine group to another stage (lane). kPieces renders the sounding part out of line.
template <bool kFrame = false, bool kPieces = false>
inline bool renderVoice(Voice& voice, ParameterValues& params, const double* songPositions, double* left,
                        double* right, int n, FrameLane* lane = nullptr) {
  VoiceControl control;
  FrameSub frameSub;
  const int awake =
      controlVoice<kFrame, kPieces>(  // the pieces are the baseline's, out of line
          voice, params, songPositions, n, control, kFrame ? &frameSub : nullptr, lane);

  const double noteVelocity = voice.noteVelocity;
  const double smoothing = params.smoothingCoefficient;
  double velocityGain = voice.velocityGain;
  // Laid out for the sounding voice, whose code placement measurably moves its cost; a sleeping
  // one costs little either way.
  if (__builtin_expect(awake > 0, 1)) {
    if constexpr (kPieces && !kFrame) {
      renderAwakeVoicePiece(voice, control, smoothing, velocityGain, left, right, awake);
    } else {
      renderAwakeVoice<kFrame>(voice, control, frameSub, smoothing, velocityGain, left, right, awake);
    }
  }
  if (__builtin_expect(awake < n, 0)) {
    sleepVoice(voice, control, awake, n, left, right);
    advanceToRest(velocityGain, n - awake,
                  [noteVelocity, smoothing](double x) { return x + (noteVelocity - x) * smoothing; });
  }
  voice.velocityGain = velocityGain;
  return awake == 0;
}

}  // namespace bass
