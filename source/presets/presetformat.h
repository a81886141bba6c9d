// The ".vornbass" preset file format: header, name, one record per sound parameter, CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presets/preset.h"

namespace bass {

constexpr char kPresetMagic[8] = {'V', 'O', 'R', 'N', 'B', 'S', '1', '0'};  // no terminator
constexpr uint32_t kPresetFormatVersion = 1;
constexpr uint32_t kMaxPresetNameBytes = 512;
constexpr uint32_t kMaxPresetRecords = 96;
constexpr size_t kMaxPresetFileBytes = 65536;
constexpr size_t kPresetHeaderBytes = 20;   // magic, version, name length, record count
constexpr size_t kPresetRecordBytes = 12;   // ID and value
constexpr size_t kPresetChecksumBytes = 4;

// 1 to 512 bytes of well-formed UTF-8 without control characters, not only blanks.
bool isValidPresetName(const std::string& name);

// Encodes the name and IDs 0-75. On failure `bytes` is untouched and `error` says why.
bool serializePreset(const Preset& preset, std::vector<uint8_t>& bytes, std::string& error);

// Decodes a file image. On failure `preset` is untouched and `error` says why.
bool parsePreset(const std::vector<uint8_t>& bytes, Preset& preset, std::string& error);

}  // namespace bass
