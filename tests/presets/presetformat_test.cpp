#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "presets/factorypresets.h"
#include "presets/presetformat.h"

namespace bass {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kNotAFile = "This is not a Vorn Bass 1.0 .vornbass file.";
const char* const kBadVersion = "This preset uses an unsupported format version.";
const char* const kIncomplete = "The preset is incomplete or invalid.";
const char* const kDamaged = "The preset is damaged (checksum mismatch).";
const char* const kBadName = "The preset name is invalid.";
const char* const kBadIds = "The preset contains unknown or duplicate settings.";
const char* const kBadValue = "The preset contains an invalid sound setting.";
const char* const kWriteBadName = "Use a non-empty name (up to 512 UTF-8 bytes), without control characters.";
const char* const kWriteBadValue = "Invalid sound setting. The preset was not saved.";

Preset defaultPreset(const std::string& name) { return {name, defaultNormalizedValues()}; }

uint32_t crcOf(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getU32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Builds a file image field by field, so a test can get any one field wrong.
struct Image {
  std::string magic = "VORNBS10";
  uint32_t version = 1;
  std::string name = "A";
  std::vector<std::pair<uint32_t, double>> records;
  std::optional<uint32_t> nameLength;   // declared L, if not the real one
  std::optional<uint32_t> recordCount;  // declared N, if not the real one
  size_t extraBytes = 0;                // zero bytes appended before the checksum
  bool validChecksum = true;

  Image() {
    for (uint32_t id = 0; id < kNumSoundParams; ++id) records.push_back({id, defaultNormalized(id)});
  }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(magic.begin(), magic.end());
    putU32(out, version);
    putU32(out, nameLength.value_or(static_cast<uint32_t>(name.size())));
    putU32(out, recordCount.value_or(static_cast<uint32_t>(records.size())));
    out.insert(out.end(), name.begin(), name.end());
    for (const auto& r : records) {
      putU32(out, r.first);
      uint64_t bits = 0;
      std::memcpy(&bits, &r.second, 8);
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    out.insert(out.end(), extraBytes, 0);
    putU32(out, crcOf(out.data(), out.size()) ^ (validChecksum ? 0u : 1u));
    return out;
  }
};

std::vector<uint8_t> withFlippedBit(std::vector<uint8_t> bytes, size_t at) {
  bytes.at(at) ^= 0x10;
  return bytes;
}

TEST(PresetFormat, WritesTheDocumentedImageForA) {
  std::vector<uint8_t> bytes;
  std::string error = "stale";
  ASSERT_TRUE(serializePreset(defaultPreset("A"), bytes, error));
  EXPECT_EQ(error, "");
  ASSERT_EQ(bytes.size(), 937u);
  const uint8_t header[] = {'V', 'O', 'R', 'N', 'B', 'S', '1', '0', 1, 0, 0, 0,
                            1,   0,   0,   0,   0x4C, 0, 0, 0, 0x41};
  EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof header), 0);
  for (uint32_t id = 0; id < kNumSoundParams; ++id) {
    const size_t at = 21 + 12 * id;
    EXPECT_EQ(getU32(bytes, at), id);
    double value = 0;
    std::memcpy(&value, &bytes[at + 4], 8);  // the test host is little-endian
    EXPECT_EQ(value, defaultNormalized(id));
  }
  EXPECT_EQ(getU32(bytes, 933), crcOf(bytes.data(), 933));
  EXPECT_EQ(bytes, Image().bytes());
}

TEST(PresetFormat, EveryFactoryPresetRoundTripsBitForBit) {
  for (const Preset& original : factoryPresets()) {
    Preset preset = original;
    preset.values[kBypass] = kNaN;  // not part of a preset file
    preset.values[kLockSub] = 1.0;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(serializePreset(preset, bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 936 + preset.name.size());
    Preset back = defaultPreset("previous");
    back.values.fill(0.25);
    ASSERT_TRUE(parsePreset(bytes, back, error)) << error;
    EXPECT_EQ(back.name, original.name);
    EXPECT_EQ(std::memcmp(back.values.data(), original.values.data(), sizeof back.values), 0);
  }
}

TEST(PresetFormat, ReaderErrorsInCheckOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  const auto image = [](auto change) {
    Image i;
    change(i);
    return i.bytes();
  };
  const std::vector<uint8_t> good = Image().bytes();
  std::vector<uint8_t> oversized = good;
  oversized.resize(65537);
  std::vector<uint8_t> largest = good;
  largest.resize(65536);
  const Case cases[] = {
      {"empty", {}, kNotAFile},
      {"23 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 23), kNotAFile},
      {"65537 bytes", oversized, kNotAFile},
      {"other magic", image([](Image& i) { i.magic = "VORNBS11"; }), kNotAFile},
      {"65536 bytes", largest, kIncomplete},
      {"version 2", image([](Image& i) { i.version = 2; }), kBadVersion},
      {"version 2, bad checksum", image([](Image& i) { i.version = 2; i.validChecksum = false; }), kBadVersion},
      {"version 0", image([](Image& i) { i.version = 0; }), kBadVersion},
      {"N = 0", image([](Image& i) { i.records.clear(); }), kIncomplete},
      {"N = 97", image([](Image& i) { for (uint32_t k = 0; k < 21; ++k) i.records.push_back({k, 0.5}); }), kIncomplete},
      {"N declared 77", image([](Image& i) { i.recordCount = 77; }), kIncomplete},
      {"one byte too long", image([](Image& i) { i.extraBytes = 1; }), kIncomplete},
      {"L = 513", image([](Image& i) { i.name = std::string(513, 'x'); }), kIncomplete},
      {"L huge", image([](Image& i) { i.nameLength = 0xFFFFFFF0u; }), kIncomplete},
      {"bad checksum", image([](Image& i) { i.validChecksum = false; }), kDamaged},
      {"flipped bit in name", withFlippedBit(good, 20), kDamaged},
      {"flipped bit in value", withFlippedBit(good, 21 + 12 * 19 + 6), kDamaged},
      {"flipped bit in checksum", withFlippedBit(good, 935), kDamaged},
      {"L = 0", image([](Image& i) { i.name.clear(); }), kBadName},
      {"three blanks", image([](Image& i) { i.name = "   "; }), kBadName},
      {"tab", image([](Image& i) { i.name = "Bass\tOne"; }), kBadName},
      {"over-long C0 80", image([](Image& i) { i.name = "\xC0\x80"; }), kBadName},
      {"ID 76", image([](Image& i) { i.records[10].first = 76; }), kBadIds},
      {"ID 5 twice", image([](Image& i) { i.records[6].first = 5; }), kBadIds},
      {"ID huge", image([](Image& i) { i.records[0].first = 0xFFFFFFFFu; }), kBadIds},
      {"value 1.0000001", image([](Image& i) { i.records[19].second = 1.0000001; }), kBadValue},
      {"value NaN", image([](Image& i) { i.records[0].second = kNaN; }), kBadValue},
      {"value -0.0000001", image([](Image& i) { i.records[75].second = -1e-7; }), kBadValue},
      {"value infinite", image([](Image& i) { i.records[3].second = HUGE_VAL; }), kBadValue},
      // Record by record: the ID of a record before its value, an earlier record first.
      {"bad ID with NaN value", image([](Image& i) { i.records[4] = {80, kNaN}; }), kBadIds},
      {"bad value, then bad ID", image([](Image& i) { i.records[4].second = 2; i.records[9].first = 90; }), kBadValue},
      {"bad ID, then bad value", image([](Image& i) { i.records[4].first = 90; i.records[9].second = 2; }), kBadIds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Preset preset = defaultPreset("untouched");
    preset.values.fill(0.125);
    std::string error = "stale";
    EXPECT_FALSE(parsePreset(c.bytes, preset, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(preset.name, "untouched");
    for (double v : preset.values) ASSERT_EQ(v, 0.125);
  }
}

TEST(PresetFormat, ReaderAcceptsShortUnorderedFilesAndBoundaryValues) {
  Image image;
  image.name = "  Sub \xF0\x9F\x94\x8A ";  // emoji, leading and trailing blanks kept
  image.records = {{75, 1.0}, {19, 0.0}, {3, 0.75}};
  Preset preset;
  preset.values.fill(0.125);
  std::string error;
  ASSERT_TRUE(parsePreset(image.bytes(), preset, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(preset.name, image.name);
  std::array<double, kNumParams> expected = defaultNormalizedValues();
  expected[75] = 1.0;
  expected[19] = 0.0;
  expected[3] = 0.75;
  EXPECT_EQ(preset.values, expected);

  image.name = std::string(512, 'n');
  ASSERT_TRUE(parsePreset(image.bytes(), preset, error)) << error;
  EXPECT_EQ(preset.name.size(), 512u);
}

TEST(PresetFormat, NameRule) {
  const std::pair<std::string, bool> cases[] = {
      {"A", true},
      {"  Deep  ", true},
      {"Caf\xC3\xA9", true},                 // 2 bytes
      {"\xE2\x82\xAC 5", true},              // 3 bytes
      {"\xF0\x9F\x8E\xB8", true},            // 4 bytes
      {"\xF4\x8F\xBF\xBF", true},            // U+10FFFF
      {"~", true},
      {std::string(512, 'a'), true},
      {"", false},
      {"   ", false},
      {std::string(513, 'a'), false},
      {std::string("a\0b", 3), false},
      {"a\tb", false},
      {"a\x1F", false},
      {"a\x7F", false},
      {"\x80", false},                       // stray continuation byte
      {"\xC1\xBF", false},                   // over-long 2-byte lead
      {"\xC0\x80", false},
      {"\xE0\x9F\xBF", false},               // over-long 3 bytes
      {"\xF0\x8F\xBF\xBF", false},           // over-long 4 bytes
      {"\xED\xA0\x80", false},               // surrogate U+D800
      {"\xED\xBF\xBF", false},               // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},           // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"ab\xE2\x82", false},                 // runs past the end
      {"\xC3(", false},                      // bad following byte
      {"\xC2\xA0", true},                    // no-break space is not the blank
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidPresetName(c.first), c.second) << testing::PrintToString(c.first);
  }
}

TEST(PresetFormat, WriterRefusesRatherThanClamps) {
  struct Case {
    const char* what;
    Preset preset;
    const char* error;  // nullptr: accepted
  };
  const auto with = [](uint32_t id, double value, std::string name = "P") {
    Preset p = defaultPreset(name);
    p.values[id] = value;
    return p;
  };
  const Case cases[] = {
      {"Bypass NaN", with(kBypass, kNaN), nullptr},
      {"Lock sub 7", with(kLockSub, 7.0), nullptr},
      {"values 0 and 1", with(kOutput, 1.0, "Edge"), nullptr},
      {"cutoff 1.5", with(kFilterCutoff, 1.5), kWriteBadValue},
      {"transform -0.1", with(kTransform, -0.1), kWriteBadValue},
      {"output NaN", with(kOutput, kNaN), kWriteBadValue},
      {"513-byte name", with(kOutput, 0.5, std::string(513, 'x')), kWriteBadName},
      {"empty name", with(kOutput, 0.5, ""), kWriteBadName},
      {"bad name and bad value", with(kOutput, kNaN, "\n"), kWriteBadName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string error = "stale";
    EXPECT_EQ(serializePreset(c.preset, bytes, error), c.error == nullptr);
    if (c.error == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(bytes.size(), 936 + c.preset.name.size());
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    }
  }
}

}  // namespace
}  // namespace bass
