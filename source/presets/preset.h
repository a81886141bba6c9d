// One preset: a UTF-8 name and the normalized values of all 96 parameters, indexed by ID.
#pragma once

#include <array>
#include <string>

#include "params/paramtable.h"

namespace bass {

struct Preset {
  std::string name;
  std::array<double, kNumParams> values{};
};

}  // namespace bass
