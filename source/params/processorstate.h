// The processor state stream: magic, version, count and the normalized parameter values. The
// processor writes and reads it and the controller reads it too, so it sits beside the parameter
// table that both include.
#pragma once

#include <array>
#include <cstdint>

#include "params/paramtable.h"
#include "pluginterfaces/base/ibstream.h"

namespace bass {

// Reads up to `size` bytes into `buffer`. A stream may deliver fewer bytes per read than asked,
// so this asks again until all have come or a read delivers nothing (the stream's end); `got`
// says how many came. False when a read fails or reports more bytes than asked.
bool readStreamBytes(Steinberg::IBStream* stream, uint8_t* buffer, Steinberg::int32 size, Steinberg::int32& got);

// Reads a state written by writeProcessorState (or an older one with fewer values). Only the
// stored parameters are taken from the stream; all others get their defaults. On failure
// `values` is left as it was.
bool readProcessorState(Steinberg::IBStream* stream, std::array<double, kNumParams>& values);

// Writes the stored parameters from `values` and the defaults for all others.
// kInvalidArgument without a stream, kResultFalse when a field cannot be written in full.
Steinberg::tresult writeProcessorState(Steinberg::IBStream* stream,
                                       const std::array<double, kNumParams>& values);

}  // namespace bass
