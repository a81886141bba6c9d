// The text of a parameter value, shared by the host-facing controller and the editor.
#pragma once

#include <cstdint>
#include <string>

namespace bass {

// Label lists of the enumerated parameters, index = plain value.
extern const char* const kWaveformLabels[5];
extern const char* const kSubOctaveLabels[3];
extern const char* const kFilterModeLabels[3];
extern const char* const kDivisionLabels[18];
extern const char* const kWobbleShapeLabels[4];
extern const char* const kWobbleTargetLabels[3];
extern const char* const kPumpModeLabels[3];
extern const char* const kSaturationLabels[4];
extern const char* const kModulationEffectLabels[4];

// Text for parameter IDs 0-95: a choice label, or "%.2f <unit>".
std::string formatParameterValue(uint32_t id, double normalized);

// Reads typed text (already narrowed to 8 bits) into a normalized value: a step's exact text
// first, then a leading number in the parameter's own unit. False when neither is there.
bool parseParameterValue(uint32_t id, const char* text, double& normalized);

}  // namespace bass
