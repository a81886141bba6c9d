// Writes the seed corpus of the fuzz targets: valid files and the edge cases around each check.
// Usage: make_fuzz_corpus <folder>   (creates <folder>/<target>/<seed> files)
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "params/identifiers.h"
#include "params/processorstate.h"
#include "presets/factorypresets.h"
#include "presets/presetformat.h"
#include "public.sdk/source/common/memorystream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void putU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putF64(Bytes& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A preset image with free choice of version, name and records, checksum included.
Bytes presetImage(uint32_t version, const std::string& name, const std::vector<std::pair<uint32_t, double>>& records) {
  Bytes out(bass::kPresetMagic, bass::kPresetMagic + sizeof bass::kPresetMagic);
  putU32(out, version);
  putU32(out, static_cast<uint32_t>(name.size()));
  putU32(out, static_cast<uint32_t>(records.size()));
  out.insert(out.end(), name.begin(), name.end());
  for (const auto& r : records) {
    putU32(out, r.first);
    putF64(out, r.second);
  }
  putU32(out, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), out.data(), static_cast<uInt>(out.size()))));
  return out;
}

std::vector<std::pair<uint32_t, double>> defaultRecords() {
  std::vector<std::pair<uint32_t, double>> records;
  for (uint32_t id = 0; id < bass::kNumSoundParams; ++id) records.push_back({id, bass::defaultNormalized(id)});
  return records;
}

Bytes serialized(const bass::Preset& preset) {
  Bytes bytes;
  std::string error;
  if (!bass::serializePreset(preset, bytes, error)) {
    std::fprintf(stderr, "cannot encode %s: %s\n", preset.name.c_str(), error.c_str());
    std::exit(1);
  }
  return bytes;
}

Bytes stateImage(uint32_t magic, uint32_t version, uint32_t count, const std::vector<double>& values) {
  Bytes out;
  putU32(out, magic);
  putU32(out, version);
  putU32(out, count);
  for (double v : values) putF64(out, v);
  return out;
}

void save(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (folder / name).string().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  const double nan = std::numeric_limits<double>::quiet_NaN();

  const fs::path presets = root / "parse_preset_fuzz";
  save(presets, "default_a.vornbass", serialized({"A", bass::defaultNormalizedValues()}));
  save(presets, "factory_01.vornbass", serialized(bass::factoryPresets()[0]));
  save(presets, "factory_33.vornbass", serialized(bass::factoryPresets()[32]));
  save(presets, "utf8_name.vornbass", serialized({" Sub \xF0\x9F\x94\x8A caf\xC3\xA9 ", bass::defaultNormalizedValues()}));
  save(presets, "longest_name.vornbass", serialized({std::string(512, 'n'), bass::defaultNormalizedValues()}));
  save(presets, "three_records_unordered.vornbass", presetImage(1, "Short", {{75, 1.0}, {19, 0.0}, {3, 0.5}}));
  auto records = defaultRecords();
  records[6].first = 5;
  save(presets, "duplicate_id.vornbass", presetImage(1, "Dup", records));
  records = defaultRecords();
  records[4].second = nan;
  save(presets, "nan_value.vornbass", presetImage(1, "NaN", records));
  save(presets, "version_2.vornbass", presetImage(2, "V2", defaultRecords()));
  save(presets, "overlong_name.vornbass", presetImage(1, "\xC0\x80", defaultRecords()));

  const fs::path states = root / "processor_state_fuzz";
  std::vector<double> values(bass::kNumParams);
  for (uint32_t id = 0; id < static_cast<uint32_t>(bass::kNumParams); ++id) values[id] = bass::defaultNormalized(id);
  Steinberg::MemoryStream written;
  std::array<double, bass::kNumParams> defaults = bass::defaultNormalizedValues();
  bass::writeProcessorState(&written, defaults);
  const auto* data = reinterpret_cast<const uint8_t*>(written.getData());
  save(states, "defaults.state", Bytes(data, data + written.getSize()));
  save(states, "count_0.state", stateImage(bass::kStateMagic, 1, 0, {}));
  save(states, "count_78.state", stateImage(bass::kStateMagic, 1, 78, std::vector<double>(values.begin(), values.begin() + 78)));
  std::vector<double> odd = values;
  odd[0] = 1.5;
  odd[1] = -0.5;
  odd[bass::kPitchBend] = 1.0;
  save(states, "clamped_and_ignored.state", stateImage(bass::kStateMagic, 1, 96, odd));
  odd[4] = nan;
  save(states, "nan_value.state", stateImage(bass::kStateMagic, 1, 96, odd));
  save(states, "count_97.state", stateImage(bass::kStateMagic, 1, 97, values));
  Bytes truncated = stateImage(bass::kStateMagic, 1, 96, values);
  truncated.resize(12 + 8 * 50 + 3);
  save(states, "truncated.state", truncated);
  return 0;
}
