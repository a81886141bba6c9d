#include "presets/presetformat.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace bass {

namespace {

uint32_t crc32Of(const uint8_t* data, size_t size) {
  // Our images never exceed 64 KiB, so one call with a uInt length suffices.
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putF64(std::vector<uint8_t>& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

double getF64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool isValidSoundValue(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

bool isContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

bool isValidPresetName(const std::string& name) {
  const size_t size = name.size();
  if (size < 1 || size > kMaxPresetNameBytes) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  bool hasNonBlank = false;
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = bytes[i];
    if (lead < 0x20 || lead == 0x7F) return false;
    size_t length = 0;
    uint32_t codePoint = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      codePoint = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1Fu;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0Fu;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07u;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (length > size - i) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t b = bytes[i + k];
      if (!isContinuation(b)) return false;
      codePoint = (codePoint << 6) | (b & 0x3Fu);
    }
    if (length > 1) {
      if (codePoint < minimum || codePoint > 0x10FFFF) return false;
      if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
    }
    if (codePoint != 0x20) hasNonBlank = true;
    i += length;
  }
  return hasNonBlank;
}

bool serializePreset(const Preset& preset, std::vector<uint8_t>& bytes, std::string& error) {
  error.clear();
  if (!isValidPresetName(preset.name)) {
    error = "Use a non-empty name (up to 512 UTF-8 bytes), without control characters.";
    return false;
  }
  for (int id = 0; id < kNumSoundParams; ++id) {
    if (!isValidSoundValue(preset.values[id])) {
      error = "Invalid sound setting. The preset was not saved.";
      return false;
    }
  }
  const auto nameBytes = static_cast<uint32_t>(preset.name.size());
  std::vector<uint8_t> out;
  out.reserve(kPresetHeaderBytes + nameBytes + kPresetRecordBytes * kNumSoundParams +
              kPresetChecksumBytes);
  out.insert(out.end(), kPresetMagic, kPresetMagic + sizeof kPresetMagic);
  putU32(out, kPresetFormatVersion);
  putU32(out, nameBytes);
  putU32(out, static_cast<uint32_t>(kNumSoundParams));
  out.insert(out.end(), preset.name.begin(), preset.name.end());
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    putU32(out, id);
    putF64(out, preset.values[id]);
  }
  putU32(out, crc32Of(out.data(), out.size()));
  bytes.swap(out);
  return true;
}

bool parsePreset(const std::vector<uint8_t>& bytes, Preset& preset, std::string& error) {
  error.clear();
  const size_t size = bytes.size();
  const uint8_t* data = bytes.data();
  if (size < kPresetHeaderBytes + kPresetChecksumBytes || size > kMaxPresetFileBytes ||
      std::memcmp(data, kPresetMagic, sizeof kPresetMagic) != 0) {
    error = "This is not a Vorn Bass 1.0 .vornbass file.";
    return false;
  }
  if (getU32(data + 8) != kPresetFormatVersion) {
    error = "This preset uses an unsupported format version.";
    return false;
  }
  const uint32_t nameBytes = getU32(data + 12);
  const uint32_t records = getU32(data + 16);
  // Both are bounded before the size is computed, so the sum cannot overflow.
  if (records < 1 || records > kMaxPresetRecords || nameBytes > kMaxPresetNameBytes ||
      size != kPresetHeaderBytes + nameBytes + kPresetRecordBytes * records + kPresetChecksumBytes) {
    error = "The preset is incomplete or invalid.";
    return false;
  }
  const size_t covered = size - kPresetChecksumBytes;
  if (getU32(data + covered) != crc32Of(data, covered)) {
    error = "The preset is damaged (checksum mismatch).";
    return false;
  }
  std::string name(reinterpret_cast<const char*>(data + kPresetHeaderBytes), nameBytes);
  if (!isValidPresetName(name)) {
    error = "The preset name is invalid.";
    return false;
  }
  std::array<double, kNumParams> values = defaultNormalizedValues();
  bool seen[kNumSoundParams] = {};
  const uint8_t* record = data + kPresetHeaderBytes + nameBytes;
  for (uint32_t r = 0; r < records; ++r, record += kPresetRecordBytes) {
    const uint32_t id = getU32(record);
    if (id >= static_cast<uint32_t>(kNumSoundParams) || seen[id]) {
      error = "The preset contains unknown or duplicate settings.";
      return false;
    }
    seen[id] = true;
    const double value = getF64(record + 4);
    if (!isValidSoundValue(value)) {
      error = "The preset contains an invalid sound setting.";
      return false;
    }
    values[id] = value;
  }
  preset.name.swap(name);
  preset.values = values;
  return true;
}

}  // namespace bass
