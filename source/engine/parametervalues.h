// The engine's parameter arrays: the host's normalized values, their plain targets, and the
// current plain values that glide toward the targets.
#pragma once

#include <array>
#include <cstdint>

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
// One smoothing step of the continuous sound parameters (pitch bend follows per sample in the
// voice's control stage); afterwards `settled` says whether it changed nothing.
void smoothValues(ParameterValues& params);

}  // namespace bass
