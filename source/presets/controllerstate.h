// The controller state stream: magic, version, payload size, and the current preset as a
// ".vornbass" image (no payload when no preset is current). The controller writes and reads it,
// and the factory .vstpreset files carry it to name their preset, so it sits with the presets.
#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "presets/preset.h"

namespace bass {

// Writes the state naming `current`; a preset with an empty name writes none. False when the
// preset cannot be encoded or a field cannot be written in full.
bool writeControllerState(Steinberg::IBStream* stream, const Preset& current);

// Reads a state written by writeControllerState. An empty stream or an empty payload names no
// preset and gives `current` an empty name. False when the stream is no such state; `current`
// is then left as it was.
bool readControllerState(Steinberg::IBStream* stream, Preset& current);

}  // namespace bass
