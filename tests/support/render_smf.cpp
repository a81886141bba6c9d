#include "support/render_smf.h"

#include <fstream>

namespace bass::rendertest {

namespace {

void appendBigEndian(Bytes& out, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes variableLength(uint32_t value) {
  Bytes reversed{static_cast<uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0) reversed.push_back(static_cast<uint8_t>(0x80 | (value & 0x7F)));
  return Bytes(reversed.rbegin(), reversed.rend());
}

SmfTrack& SmfTrack::event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  const Bytes time = variableLength(delta);
  body_.insert(body_.end(), time.begin(), time.end());
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

SmfTrack& SmfTrack::tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
  return event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                       static_cast<uint8_t>(microsecondsPerQuarter >> 8), static_cast<uint8_t>(microsecondsPerQuarter)});
}

SmfTrack& SmfTrack::end(uint32_t delta) { return event(delta, {0xFF, 0x2F, 0x00}); }

Bytes SmfTrack::chunk() const { return rendertest::chunk("MTrk", body_); }

Bytes chunk(const char (&type)[5], const Bytes& body) {
  Bytes out(type, type + 4);
  appendBigEndian(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes smfFile(int format, uint16_t division, const std::vector<Bytes>& chunks) {
  Bytes out{'M', 'T', 'h', 'd'};
  appendBigEndian(out, 6, 4);
  appendBigEndian(out, static_cast<uint32_t>(format), 2);
  appendBigEndian(out, static_cast<uint32_t>(chunks.size()), 2);
  appendBigEndian(out, division, 2);
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

bool writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace bass::rendertest
