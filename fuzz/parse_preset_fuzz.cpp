// Feeds arbitrary bytes to parsePreset, once as they are and once with the checksum repaired so
// that the checks behind it are reached. A rejection must leave the output as it was; an
// accepted preset must be valid, survive a write and a re-read, and a canonical file must be
// written back byte for byte.
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fuzz_check.h"
#include "presets/presetformat.h"

namespace {

using bass::Preset;

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool sameValues(const Preset& a, const Preset& b) {
  return std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0;
}

// Records 0..75 in ascending order: the form the writer produces.
bool isCanonical(const std::vector<uint8_t>& bytes) {
  const uint32_t nameBytes = readU32(&bytes[12]);
  if (readU32(&bytes[16]) != bass::kNumSoundParams) return false;
  for (uint32_t id = 0; id < bass::kNumSoundParams; ++id) {
    if (readU32(&bytes[bass::kPresetHeaderBytes + nameBytes + bass::kPresetRecordBytes * id]) != id) return false;
  }
  return true;
}

void check(const std::vector<uint8_t>& bytes) {
  Preset sentinel;
  sentinel.name = "sentinel \xE2\x9C\x93";
  for (size_t i = 0; i < sentinel.values.size(); ++i) sentinel.values[i] = -1.0 - static_cast<double>(i);
  sentinel.values[7] = std::numeric_limits<double>::quiet_NaN();

  Preset out = sentinel;
  std::string error = "stale";
  if (!bass::parsePreset(bytes, out, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(out.name == sentinel.name && sameValues(out, sentinel));
    return;
  }
  FUZZ_CHECK(error.empty());
  FUZZ_CHECK(bass::isValidPresetName(out.name));
  for (uint32_t id = 0; id < static_cast<uint32_t>(bass::kNumParams); ++id) {
    const double v = out.values[id];
    if (id < static_cast<uint32_t>(bass::kNumSoundParams)) {
      FUZZ_CHECK(std::isfinite(v) && v >= 0.0 && v <= 1.0);
    } else {
      FUZZ_CHECK(v == bass::defaultNormalized(id));
    }
  }

  std::vector<uint8_t> written;
  FUZZ_CHECK(bass::serializePreset(out, written, error));
  Preset back;
  FUZZ_CHECK(bass::parsePreset(written, back, error));
  FUZZ_CHECK(back.name == out.name && sameValues(back, out));
  if (isCanonical(bytes)) FUZZ_CHECK(written == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  check(bytes);
  if (size >= bass::kPresetHeaderBytes + bass::kPresetChecksumBytes) {
    const size_t covered = size - bass::kPresetChecksumBytes;
    const auto crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(covered)));
    for (int i = 0; i < 4; ++i) bytes[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
    check(bytes);
  }
  return 0;
}
