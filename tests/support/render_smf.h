// Builds Standard MIDI File images byte by byte, for the renderer's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace bass::rendertest {

using Bytes = std::vector<uint8_t>;

Bytes variableLength(uint32_t value);

// One MTrk chunk: events are a delta time in ticks and the raw event bytes.
class SmfTrack {
 public:
  SmfTrack& event(uint32_t delta, std::initializer_list<uint8_t> bytes);
  SmfTrack& tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
  SmfTrack& end(uint32_t delta = 0);  // the end-of-track meta event
  Bytes chunk() const;

 private:
  Bytes body_;
};

// "MThd" header (6 bytes of data) followed by the given chunks as they are.
Bytes smfFile(int format, uint16_t division, const std::vector<Bytes>& chunks);

// A chunk of any type with the given body.
Bytes chunk(const char (&type)[5], const Bytes& body);

bool writeBytes(const std::string& path, const Bytes& bytes);

}  // namespace bass::rendertest
