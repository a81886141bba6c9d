#include "params/processorstate.h"

#include <cmath>
#include <cstring>

#include "params/identifiers.h"

namespace bass {

namespace {

using Steinberg::int32;

// Every field is read and written as a whole. A field read in pieces is whole once all its bytes
// have come; a stream that ends first, or a short write, counts as a failure.
bool readExactly(Steinberg::IBStream* stream, uint8_t* buffer, int32 size) {
  int32 got = 0;
  return readStreamBytes(stream, buffer, size, got) && got == size;
}

bool writeExactly(Steinberg::IBStream* stream, const uint8_t* buffer, int32 size) {
  int32 done = 0;
  return stream->write(const_cast<uint8_t*>(buffer), size, &done) == Steinberg::kResultOk &&
         done == size;
}

bool readU32(Steinberg::IBStream* stream, uint32_t& value) {
  uint8_t b[4];
  if (!readExactly(stream, b, 4)) return false;
  value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool readF64(Steinberg::IBStream* stream, double& value) {
  uint8_t b[8];
  if (!readExactly(stream, b, 8)) return false;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[i]) << (8 * i);
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool writeU32(Steinberg::IBStream* stream, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return writeExactly(stream, b, 4);
}

bool writeF64(Steinberg::IBStream* stream, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  return writeExactly(stream, b, 8);
}

}  // namespace

bool readStreamBytes(Steinberg::IBStream* stream, uint8_t* buffer, int32 size, int32& got) {
  got = 0;
  while (got < size) {
    int32 done = 0;
    if (stream->read(buffer + got, size - got, &done) != Steinberg::kResultOk) return false;
    if (done < 0 || done > size - got) return false;
    if (done == 0) break;
    got += done;
  }
  return true;
}

bool readProcessorState(Steinberg::IBStream* stream, std::array<double, kNumParams>& values) {
  if (stream == nullptr) return false;
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t count = 0;
  if (!readU32(stream, magic) || !readU32(stream, version) || !readU32(stream, count)) return false;
  if (magic != kStateMagic || version != static_cast<uint32_t>(kStateVersion) ||
      count > static_cast<uint32_t>(kNumParams)) {
    return false;
  }
  std::array<double, kNumParams> loaded = defaultNormalizedValues();
  for (uint32_t id = 0; id < count; ++id) {
    double value = 0.0;
    if (!readF64(stream, value) || !std::isfinite(value)) return false;
    if (isStoredParam(id)) loaded[id] = clampNormalized(value);
  }
  values = loaded;
  return true;
}

Steinberg::tresult writeProcessorState(Steinberg::IBStream* stream,
                                       const std::array<double, kNumParams>& values) {
  if (stream == nullptr) return Steinberg::kInvalidArgument;
  if (!writeU32(stream, kStateMagic) || !writeU32(stream, static_cast<uint32_t>(kStateVersion)) ||
      !writeU32(stream, static_cast<uint32_t>(kNumParams))) {
    return Steinberg::kResultFalse;
  }
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    // Clamped so that a state this writes is always one the reader accepts.
    const double value = isStoredParam(id) ? clampNormalized(values[id]) : defaultNormalized(id);
    if (!writeF64(stream, value)) return Steinberg::kResultFalse;
  }
  return Steinberg::kResultOk;
}

}  // namespace bass
