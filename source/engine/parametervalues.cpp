#include "engine/parametervalues.h"

#include <cmath>

namespace bass {

namespace {

// Nothing moves once every current value equals its target.
void clearMoving(ParameterValues& params) {
  params.movingCount = 0;
  params.isMoving.fill(false);
}

}  // namespace

void setDefaultValues(ParameterValues& params) {
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    params.normalized[id] = defaultNormalized(id);
    params.target[id] = params.current[id] = toPlain(id, params.normalized[id]);
  }
  clearMoving(params);
  params.settled = false;
}

void setValue(ParameterValues& params, uint32_t id, double normalized) {
  if (id >= static_cast<uint32_t>(kNumParams)) return;
  params.normalized[id] = normalized;
  params.target[id] = toPlain(id, normalized);
  if (kParamTable[id].stepCount != 0) {
    params.current[id] = params.target[id];
  } else if (id < static_cast<uint32_t>(kNumSoundParams) && !params.isMoving[id]) {
    params.isMoving[id] = true;
    params.moving[params.movingCount++] = static_cast<int>(id);
  }
  params.settled = false;
}

void prepareValues(ParameterValues& params, double sampleRate) {
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    params.target[id] = params.current[id] = toPlain(id, clampNormalized(params.normalized[id]));
  }
  clearMoving(params);
  params.smoothingCoefficient = 1.0 - std::exp(-1.0 / (0.008 * sampleRate));
  params.settled = false;
}

}  // namespace bass
