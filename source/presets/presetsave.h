// The platform's file operations behind preset reading and safe preset saving. savePresetFile
// uses the platform's set; tests hand savePresetFileWith a set of their own to make single steps
// fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "presets/preset.h"

namespace bass {

// An open file: a file descriptor on POSIX, a HANDLE on Windows.
using PresetFileHandle = std::intptr_t;

enum class CreateResult {
  kCreated,
  kExists,  // a file of that name is already there
  kNameTooLong,  // the name or the whole path is longer than the file system allows
  kFailed,       // any other reason (permissions, missing folder, ...)
};

enum class ReplaceResult {
  kReplaced,
  kNameTooLong,  // the target's name or path is longer than the file system allows
  kFailed,
};

enum class ReadResult {
  kRead,
  kCannotOpen,  // missing, not permitted, or not a regular file (a FIFO, a device, a folder)
  kTooLarge,    // more than the limit
  kIncomplete,  // an error while reading
};

class PresetSaveOps {
 public:
  virtual ~PresetSaveOps() = default;
  // Creates a new file for writing, failing if the name is taken.
  virtual CreateResult createNew(const std::filesystem::path& path, PresetFileHandle& handle) const = 0;
  // Writes all `size` bytes; false if an error occurs or fewer bytes were written.
  virtual bool writeAll(PresetFileHandle handle, const uint8_t* data, size_t size) const = 0;
  // Makes the written bytes durable.
  virtual bool flush(PresetFileHandle handle) const = 0;
  // Releases the handle; it is invalid afterwards even when this reports an error.
  virtual bool close(PresetFileHandle handle) const = 0;
  // Atomically moves `from` over `to`, replacing an existing target. Where another process or
  // thread can hold the target for a moment (Windows), it retries for a short while.
  virtual ReplaceResult replace(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  virtual bool remove(const std::filesystem::path& path) const = 0;
};

// The operations of the platform the module is built for.
const PresetSaveOps& platformPresetSaveOps();

uint32_t currentProcessId();

// Reads the whole of a regular file (or a link to one) of at most `maxBytes` into `bytes`.
// Anything else is refused without waiting: opening a FIFO or a device never blocks. On Windows
// the file is shared for reading and deletion and held only while it is read, so a save's
// replace goes through (retrying until the reader has let go).
ReadResult readRegularFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes);

// savePresetFile with an explicit set of file operations.
bool savePresetFileWith(const PresetSaveOps& ops, const std::filesystem::path& path,
                        const Preset& preset, std::string& error);

}  // namespace bass
