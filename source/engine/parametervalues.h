// The engine's parameter arrays: the host's normalized values, their plain targets, and the
// current plain values that glide toward the targets.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "params/paramtable.h"

namespace bass {

struct ParameterValues {
  std::array<double, kNumParams> normalized{};
  std::array<double, kNumParams> target{};
  std::array<double, kNumParams> current{};
  double smoothingCoefficient = 0.0026007787661767034;  // one pole of 8 ms at 48 kHz
  // True once a smoothing pass left every continuous sound parameter bit for bit where it was:
  // later passes would change nothing until a value is written again.
  bool settled = false;
};

// Every parameter at its default, current at once.
void setDefaultValues(ParameterValues& params);
// Writes a normalized value and its plain target; stepped parameters switch at once. Code that
// writes the arrays goes through here, so the smoothing knows a value moved.
void setValue(ParameterValues& params, uint32_t id, double normalized);
// The targets of the (clamped) normalized values, current at once, and the smoothing for a rate.
void prepareValues(ParameterValues& params, double sampleRate);

namespace smoothing {

// The continuous sound parameters, which are smoothed every sample, as runs of consecutive IDs
// so that each run is one tight loop.
struct SmoothedRuns {
  struct Run {
    int begin;
    int end;
  };
  Run runs[kNumSoundParams];
  int count = 0;
  SmoothedRuns() {
    for (int id = 0; id < kNumSoundParams; ++id) {
      if (kParamTable[id].stepCount != 0) continue;
      if (count > 0 && runs[count - 1].end == id) {
        ++runs[count - 1].end;
      } else {
        runs[count++] = Run{id, id + 1};
      }
    }
  }
};
// The parameter table is constant-initialised, so this is built from it before any engine exists.
inline const SmoothedRuns kSmoothedRuns;

// One smoothing step over a run; true when some value changed in any bit.
inline bool smoothRun(double* __restrict current, const double* __restrict target, int begin, int end, double k) {
  bool moved = false;
  for (int id = begin; id < end; ++id) {
    const double next = current[id] + (target[id] - current[id]) * k;
    moved |= std::memcmp(&next, &current[id], sizeof next) != 0;
    current[id] = next;
  }
  return moved;
}

}  // namespace smoothing

// One smoothing step of the continuous sound parameters (pitch bend follows per sample in the
// voice's control stage); afterwards `settled` says whether it changed nothing. Inline: it runs
// before every run of frames while a value moves.
inline void smoothValues(ParameterValues& params) {
  bool moved = false;
  for (int i = 0; i < smoothing::kSmoothedRuns.count; ++i) {
    const smoothing::SmoothedRuns::Run run = smoothing::kSmoothedRuns.runs[i];
    moved |= smoothing::smoothRun(params.current.data(), params.target.data(), run.begin, run.end,
                                  params.smoothingCoefficient);
  }
  params.settled = !moved;
}

}  // namespace bass
