// The engine's parameter arrays: the host's normalized values, their plain targets, and the
// current plain values that glide toward the targets.
#pragma once

#include <array>
#include <cstdint>
#include <cmath>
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
  // The continuous sound parameters written since their last step that changed nothing: only
  // these are smoothed. A parameter whose step changed no bit would keep its value under every
  // later step, so leaving it out changes nothing.
  std::array<int, kNumSoundParams> moving{};
  int movingCount = 0;
  std::array<bool, kNumSoundParams> isMoving{};
};

// Every parameter at its default, current at once.
void setDefaultValues(ParameterValues& params);
// Writes a normalized value and its plain target; stepped parameters switch at once. Code that
// writes the arrays goes through here, so the smoothing knows a value moved.
void setValue(ParameterValues& params, uint32_t id, double normalized);
// The targets of the (clamped) normalized values, current at once, and the smoothing for a rate.
void prepareValues(ParameterValues& params, double sampleRate);

// One smoothing step of the continuous sound parameters that still move (pitch bend follows per
// sample in the voice's control stage); a parameter whose step changed no bit leaves the list.
// Afterwards `settled` says whether the list is empty. Inline: it runs before every run of
// frames while a value moves.
inline constexpr double kZeroSettle = 1e-30;

inline void smoothValues(ParameterValues& params) {
  double* __restrict current = params.current.data();
  const double* __restrict target = params.target.data();
  const double k = params.smoothingCoefficient;
  int kept = 0;
  for (int i = 0; i < params.movingCount; ++i) {
    const int id = params.moving[i];
    double next = current[id] + (target[id] - current[id]) * k;
    // Toward exactly 0 the step never stops on its own before the smallest doubles (seconds of
    // gliding); below kZeroSettle the value is taken as reached.
    if (target[id] == 0.0 && std::fabs(next) < kZeroSettle) next = 0.0;
    if (std::memcmp(&next, &current[id], sizeof next) != 0) {
      current[id] = next;
      params.moving[kept++] = id;
    } else {
      params.isMoving[id] = false;
    }
  }
  params.movingCount = kept;
  params.settled = kept == 0;
}

}  // namespace bass
