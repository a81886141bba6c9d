// The short label the editor shows on each parameter's control ("OSC A WAVE"). The renderer takes
// a label as the parameter's name too, so the labels live beside the parameter table rather than
// in the editor.
#pragma once

#include <cstdint>

namespace bass {

// The label of the parameter's control; empty for parameters drawn without one and those the
// editor does not draw.
const char* parameterLabel(uint32_t id);

}  // namespace bass
