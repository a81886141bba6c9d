#include "midifile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bass::render {

namespace {

// Larger files are refused rather than read: no song file comes close.
constexpr size_t kMaxFileBytes = 16u << 20;

std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

uint32_t bigEndian(const uint8_t* p, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | p[i];
  return value;
}

// Reads the events of one track chunk, bytes [begin, end) of the file.
class TrackReader {
 public:
  TrackReader(const std::vector<uint8_t>& bytes, size_t begin, size_t end, int trackNumber)
      : bytes_(bytes), pos_(begin), end_(end), track_(trackNumber) {}

  bool read(std::vector<MidiMessage>& messages, std::vector<MidiTempoChange>& tempos, int& numerator,
            int& denominator, bool& haveTimeSig, int64_t& endTick, std::string& error) {
    int64_t tick = 0;
    uint8_t running = 0;
    while (pos_ < end_) {
      uint32_t delta = 0;
      if (!readVariable(delta, error)) return false;
      tick += delta;
      if (pos_ >= end_) return fail("ends inside an event", error);
      uint8_t status = bytes_[pos_];
      if (status & 0x80) {
        ++pos_;
      } else {
        if (running == 0) return fail("has a data byte without a status byte", error);
        status = running;
      }

      if (status < 0xF0) {
        running = status;
        const uint8_t type = status & 0xF0;
        const int dataCount = (type == 0xC0 || type == 0xD0) ? 1 : 2;
        uint8_t data[2] = {0, 0};
        for (int i = 0; i < dataCount; ++i) {
          if (pos_ >= end_) return fail("ends inside an event", error);
          data[i] = bytes_[pos_++];
          if (data[i] & 0x80) return fail("has a status byte " + hexByte(data[i]) + " where a data byte belongs", error);
        }
        MidiMessage message;
        message.tick = tick;
        message.channel = status & 0x0F;
        message.data1 = data[0];
        if (type == 0x90 && data[1] > 0) {
          message.kind = MidiMessage::kNoteOn;
          message.value = data[1];
        } else if (type == 0x80 || type == 0x90) {
          message.kind = MidiMessage::kNoteOff;
          message.value = data[1];
        } else if (type == 0xB0) {
          message.kind = MidiMessage::kController;
          message.value = data[1];
        } else if (type == 0xE0) {
          message.kind = MidiMessage::kPitchBend;
          message.data1 = 0;
          message.value = data[0] | (data[1] << 7);
        } else {
          continue;  // program change and aftertouch play no part here
        }
        messages.push_back(message);
      } else if (status == 0xFF) {
        // Meta event. Running status is kept across it: valid files never rely on either
        // reading, and keeping it reads some sloppy files that would otherwise be rejected.
        if (pos_ >= end_) return fail("ends inside an event", error);
        const uint8_t metaType = bytes_[pos_++];
        uint32_t length = 0;
        if (!readVariable(length, error)) return false;
        if (length > end_ - pos_) return fail("ends inside a meta event", error);
        const uint8_t* data = bytes_.data() + pos_;
        pos_ += length;
        if (metaType == 0x2F) {
          endTick = tick;
          return true;  // anything after the end-of-track event is ignored
        }
        if (metaType == 0x51 && length >= 3) {
          const int64_t microseconds = bigEndian(data, 3);
          if (microseconds > 0) tempos.push_back({tick, microseconds});
        } else if (metaType == 0x58 && length >= 2 && !haveTimeSig) {
          if (data[0] > 0 && data[1] < 8) {
            numerator = data[0];
            denominator = 1 << data[1];
            haveTimeSig = true;
          }
        }
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t length = 0;
        if (!readVariable(length, error)) return false;
        if (length > end_ - pos_) return fail("ends inside a system-exclusive message", error);
        pos_ += length;
      } else {
        return fail("has an unexpected status byte " + hexByte(status), error);
      }
    }
    endTick = tick;  // no end-of-track event: the chunk's end ends the track
    return true;
  }

 private:
  bool readVariable(uint32_t& value, std::string& error) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= end_) return fail("ends inside a variable-length number", error);
      const uint8_t byte = bytes_[pos_++];
      value = (value << 7) | (byte & 0x7F);
      if (!(byte & 0x80)) return true;
    }
    return fail("has a variable-length number longer than 4 bytes", error);
  }

  bool fail(const std::string& what, std::string& error) const {
    error = "track " + std::to_string(track_) + " " + what + " (byte " + std::to_string(pos_) + ")";
    return false;
  }

  const std::vector<uint8_t>& bytes_;
  size_t pos_;
  size_t end_;
  int track_;
};

}  // namespace

bool parseMidiFile(const std::vector<uint8_t>& bytes, MidiFile& file, std::string& error) {
  error.clear();
  MidiFile result;
  const size_t size = bytes.size();
  if (size < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
    error = "not a Standard MIDI File (no MThd header)";
    return false;
  }
  const uint32_t headerLength = bigEndian(bytes.data() + 4, 4);
  if (headerLength < 6 || headerLength > size - 8) {
    error = "the MThd header has a bad length (" + std::to_string(headerLength) + ")";
    return false;
  }
  result.format = static_cast<int>(bigEndian(bytes.data() + 8, 2));
  const uint32_t division = bigEndian(bytes.data() + 12, 2);
  if (result.format == 2) {
    error = "MIDI file format 2 (independent patterns) is not supported";
    return false;
  }
  if (result.format > 2) {
    error = "unknown MIDI file format " + std::to_string(result.format);
    return false;
  }
  if (division & 0x8000) {
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = static_cast<int>(division & 0xFF);
    if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
        ticksPerFrame == 0) {
      error = "the MThd header has a bad SMPTE time division";
      return false;
    }
    const double frameRate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
    result.smpteTicksPerSecond = frameRate * ticksPerFrame;
  } else {
    if (division == 0) {
      error = "the MThd header gives 0 ticks per quarter note";
      return false;
    }
    result.ticksPerQuarter = static_cast<int>(division);
  }

  std::vector<MidiMessage> messages;
  bool haveTimeSig = false;
  size_t pos = 8 + headerLength;
  while (size - pos >= 8) {
    const uint8_t* chunk = bytes.data() + pos;
    const uint32_t length = bigEndian(chunk + 4, 4);
    const bool isTrack = std::memcmp(chunk, "MTrk", 4) == 0;
    if (length > size - pos - 8) {
      if (!isTrack) break;  // a cut-off chunk of another kind at the end is of no interest
      error = "track " + std::to_string(result.trackCount + 1) + " is truncated: its chunk claims " +
              std::to_string(length) + " bytes, the file has " + std::to_string(size - pos - 8) + " left";
      return false;
    }
    if (isTrack) {
      ++result.trackCount;
      int64_t endTick = 0;
      TrackReader reader(bytes, pos + 8, pos + 8 + length, result.trackCount);
      if (!reader.read(messages, result.tempos, result.timeSigNumerator, result.timeSigDenominator, haveTimeSig,
                       endTick, error))
        return false;
      result.endTick = std::max(result.endTick, endTick);
    }
    pos += 8 + static_cast<size_t>(length);
  }
  if (result.trackCount == 0) {
    error = "the file holds no track (no MTrk chunk)";
    return false;
  }

  // Tracks were appended one after the other: a stable sort by tick merges them, keeping the
  // file's order among events at the same tick.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
  std::stable_sort(result.tempos.begin(), result.tempos.end(),
                   [](const MidiTempoChange& a, const MidiTempoChange& b) { return a.tick < b.tick; });
  result.messages = std::move(messages);
  file = std::move(result);
  return true;
}

bool readMidiFile(const std::string& path, MidiFile& file, std::string& error) {
  error.clear();
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  bool tooLarge = false;
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + count);
    if (bytes.size() > kMaxFileBytes) {
      tooLarge = true;
      break;
    }
  }
  const bool readError = std::ferror(stream) != 0;
  const int readErrno = errno;
  std::fclose(stream);
  if (readError) {
    error = std::strerror(readErrno);
    return false;
  }
  if (tooLarge) {
    error = "larger than 16 MiB, too large for a MIDI file";
    return false;
  }
  return parseMidiFile(bytes, file, error);
}

}  // namespace bass::render
