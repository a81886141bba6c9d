// The platform's file operations behind safe preset saving. savePresetFile uses the platform's
// set; tests hand savePresetFileWith a set of their own to make single steps fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "presets/preset.h"

namespace bass {

// An open file: a file descriptor on POSIX, a HANDLE on Windows.
using PresetFileHandle = std::intptr_t;

enum class CreateResult {
  kCreated,
  kExists,  // a file of that name is already there
  kFailed,  // any other reason (permissions, missing folder, ...)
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
  // Atomically moves `from` over `to`, replacing an existing target.
  virtual bool replace(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  virtual bool remove(const std::filesystem::path& path) const = 0;
};

// The operations of the platform the module is built for.
const PresetSaveOps& platformPresetSaveOps();

uint32_t currentProcessId();

// savePresetFile with an explicit set of file operations.
bool savePresetFileWith(const PresetSaveOps& ops, const std::filesystem::path& path,
                        const Preset& preset, std::string& error);

}  // namespace bass
