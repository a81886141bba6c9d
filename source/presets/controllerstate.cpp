#include "presets/controllerstate.h"

#include <vector>

#include "base/source/fstreamer.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "presets/presetformat.h"

namespace bass {

using namespace Steinberg;

namespace {

constexpr uint32_t kMaxControllerPayload = 65536;

uint32_t littleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool writeControllerState(IBStream* stream, const Preset& current) {
  std::vector<uint8_t> payload;
  if (!current.name.empty()) {
    std::string error;
    if (!serializePreset(current, payload, error)) return false;
  }
  IBStreamer streamer(stream, kLittleEndian);
  if (!streamer.writeInt32u(kControllerStateMagic) || !streamer.writeInt32(kControllerStateVersion) ||
      !streamer.writeInt32u(static_cast<uint32>(payload.size())))
    return false;
  if (payload.empty()) return true;
  int32 written = 0;
  return stream->write(payload.data(), static_cast<int32>(payload.size()), &written) == kResultOk &&
         written == static_cast<int32>(payload.size());
}

bool readControllerState(IBStream* stream, Preset& current) {
  uint8_t header[12];
  int32 got = 0;
  // A read that fails is no empty state: only a stream that ends before its first byte is.
  if (!readStreamBytes(stream, header, 12, got)) return false;
  if (got == 0) {
    current = Preset{};
    return true;
  }
  if (got < 12 || littleEndian32(header) != kControllerStateMagic ||
      littleEndian32(header + 4) != static_cast<uint32_t>(kControllerStateVersion))
    return false;
  const uint32_t size = littleEndian32(header + 8);
  if (size > kMaxControllerPayload) return false;
  if (size == 0) {
    current = Preset{};
    return true;
  }
  std::vector<uint8_t> payload(size);
  if (!readStreamBytes(stream, payload.data(), static_cast<int32>(size), got) || got != static_cast<int32>(size))
    return false;
  Preset preset;
  std::string error;
  if (!parsePreset(payload, preset, error)) return false;
  current = preset;
  return true;
}

}  // namespace bass
