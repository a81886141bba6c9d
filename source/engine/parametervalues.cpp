#include "engine/parametervalues.h"

#include <cmath>
#include <cstring>

namespace bass {

namespace {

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
const SmoothedRuns kSmoothedRuns;

// One smoothing step over a run; true when some value changed in any bit.
bool smoothRun(double* __restrict current, const double* __restrict target, int begin, int end, double k) {
  bool moved = false;
  for (int id = begin; id < end; ++id) {
    const double next = current[id] + (target[id] - current[id]) * k;
    moved |= std::memcmp(&next, &current[id], sizeof next) != 0;
    current[id] = next;
  }
  return moved;
}

}  // namespace

void setDefaultValues(ParameterValues& params) {
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    params.normalized[id] = defaultNormalized(id);
    params.target[id] = params.current[id] = toPlain(id, params.normalized[id]);
  }
  params.settled = false;
}

void setValue(ParameterValues& params, uint32_t id, double normalized) {
  if (id >= static_cast<uint32_t>(kNumParams)) return;
  params.normalized[id] = normalized;
  params.target[id] = toPlain(id, normalized);
  if (kParamTable[id].stepCount != 0) params.current[id] = params.target[id];
  params.settled = false;
}

void prepareValues(ParameterValues& params, double sampleRate) {
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    params.target[id] = params.current[id] = toPlain(id, clampNormalized(params.normalized[id]));
  }
  params.smoothingCoefficient = 1.0 - std::exp(-1.0 / (0.008 * sampleRate));
  params.settled = false;
}

void smoothValues(ParameterValues& params) {
  bool moved = false;
  for (int i = 0; i < kSmoothedRuns.count; ++i) {
    moved |= smoothRun(params.current.data(), params.target.data(), kSmoothedRuns.runs[i].begin,
                       kSmoothedRuns.runs[i].end, params.smoothingCoefficient);
  }
  params.settled = !moved;
}

}  // namespace bass
