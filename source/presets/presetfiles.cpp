#include "presets/presetfiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "presets/presetformat.h"
#include "presets/presetsave.h"

namespace bass {

namespace {

constexpr int kMaxTemporaryAttempts = 64;

const char* const kNameTooLong = "The file name is too long for this location. Choose a shorter name.";

// Shared by every save of every instance in the process; one increment per attempt.
std::atomic<uint32_t> temporaryCounter{0};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Throws when the extension cannot be converted to UTF-8.
bool hasPresetExtensionOrThrow(const std::filesystem::path& path) {
  std::string extension = path.extension().u8string();
  std::transform(extension.begin(), extension.end(), extension.begin(), lowerAscii);
  return extension == ".vornbass";
}

bool namesInOrder(const UserPresetEntry& a, const UserPresetEntry& b) {
  return std::lexicographical_compare(
      a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
        return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
      });
}

}  // namespace

std::string presetFileStem(const std::string& name) {
  std::string stem = name;
  // Every byte of a multi-byte UTF-8 character is 0x80 or above, so those pass whole.
  for (char& c : stem) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || std::strchr("<>:\"/\\|?*", c) != nullptr) c = '-';
  }
  return stem;
}

bool hasPresetExtension(const std::filesystem::path& path) {
  try {
    return hasPresetExtensionOrThrow(path);
  } catch (...) {
    return false;
  }
}

bool readPresetFile(const std::filesystem::path& path, Preset& preset, std::string& error) {
  error.clear();
  try {
    std::vector<uint8_t> bytes;
    switch (readRegularFile(path, kMaxPresetFileBytes, bytes)) {
      case ReadResult::kRead:
        return parsePreset(bytes, preset, error);
      case ReadResult::kCannotOpen:
        error = "Cannot open this preset file.";
        return false;
      case ReadResult::kTooLarge:
        error = "The preset file is too large or unreadable.";
        return false;
      case ReadResult::kIncomplete:
        break;
    }
    error = "Cannot read the complete preset file.";
    return false;
  } catch (...) {
    error = "Cannot read this preset file.";
    return false;
  }
}

bool savePresetFileWith(const PresetSaveOps& ops, const std::filesystem::path& path,
                        const Preset& preset, std::string& error) {
  error.clear();
  std::filesystem::path temporary;
  bool temporaryCreated = false;
  bool handleOpen = false;
  PresetFileHandle handle{};
  try {
    std::vector<uint8_t> bytes;
    if (!serializePreset(preset, bytes, error)) return false;
    if (!path.has_filename()) {
      error = "Choose a preset filename.";
      return false;
    }

    // The temporary file sits in the target's folder, so the final rename stays on one file
    // system. Its name does not grow with the target's (at most 35 bytes): every name the folder
    // accepts can be saved. It is hidden on POSIX and never listed, as it is no ".vornbass" file.
    const std::string prefix = ".vornbass-" + std::to_string(currentProcessId()) + "-";
    CreateResult created = CreateResult::kExists;
    for (int attempt = 0; attempt < kMaxTemporaryAttempts && created == CreateResult::kExists; ++attempt) {
      temporary = path.parent_path() / (prefix + std::to_string(temporaryCounter.fetch_add(1)) + ".tmp");
      created = ops.createNew(temporary, handle);
    }
    if (created == CreateResult::kExists) {
      error = "Cannot create a temporary preset file.";
      return false;
    }
    if (created == CreateResult::kNameTooLong) {
      error = kNameTooLong;
      return false;
    }
    if (created == CreateResult::kFailed) {
      error = "Cannot save in this folder. Choose a writable location.";
      return false;
    }
    temporaryCreated = true;
    handleOpen = true;

    const char* const kNotFinished = "Cannot finish saving. The previous preset was preserved.";
    if (!ops.writeAll(handle, bytes.data(), bytes.size())) {
      handleOpen = false;
      ops.close(handle);
      ops.remove(temporary);
      error = kNotFinished;
      return false;
    }
    // Close even when the flush failed, so the temporary file can be removed.
    const bool flushed = ops.flush(handle);
    handleOpen = false;
    const bool closed = ops.close(handle);
    if (!flushed || !closed) {
      ops.remove(temporary);
      error = kNotFinished;
      return false;
    }
    const ReplaceResult replaced = ops.replace(temporary, path);
    if (replaced != ReplaceResult::kReplaced) {
      ops.remove(temporary);
      error = replaced == ReplaceResult::kNameTooLong ? kNameTooLong : kNotFinished;
      return false;
    }
    return true;
  } catch (...) {
    // Only a file this call created is removed; a name that was taken belongs to someone else.
    try {
      if (handleOpen) ops.close(handle);
      if (temporaryCreated) ops.remove(temporary);
    } catch (...) {
    }
    error = "Cannot save this preset file.";
    return false;
  }
}

bool savePresetFile(const std::filesystem::path& path, const Preset& preset, std::string& error) {
  return savePresetFileWith(platformPresetSaveOps(), path, preset, error);
}

std::vector<UserPresetEntry> listUserPresets(const std::filesystem::path& folder, std::string& error) {
  error.clear();
  std::vector<UserPresetEntry> entries;
  try {
    std::error_code code;
    std::filesystem::directory_iterator it(folder, code);
    if (code) {
      error = "Cannot open the user preset folder.";
      return entries;
    }
    for (const std::filesystem::directory_iterator end; it != end;) {
      const std::filesystem::directory_entry& entry = *it;
      // Uses the cached type, or follows the link when the entry is one.
      std::error_code statusCode;
      const bool regular = entry.is_regular_file(statusCode) && !statusCode;
      if (regular && hasPresetExtensionOrThrow(entry.path())) {
        entries.push_back({entry.path(), entry.path().stem().u8string()});
      }
      it.increment(code);
      if (code) {
        error = "Cannot read the complete user preset folder.";
        break;
      }
    }
    std::sort(entries.begin(), entries.end(), namesInOrder);
  } catch (...) {
    error = "Cannot read the user preset folder.";
  }
  return entries;
}

}  // namespace bass
