// Reading, safely saving and listing ".vornbass" preset files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "presets/preset.h"

namespace bass {

struct UserPresetEntry {
  std::filesystem::path path;
  std::string name;  // the file's stem in UTF-8; the name stored inside the file is not used
};

// A preset's name as a file name without its extension, safe on every file system: control
// characters and the nine that Windows refuses (< > : " / \ | ? *) become "-". The editor's
// save dialog proposes it and the factory .vstpreset files are named by it.
std::string presetFileStem(const std::string& name);

// True when the extension, with ASCII letters lowered, is ".vornbass".
bool hasPresetExtension(const std::filesystem::path& path);

// Reads and parses one file of at most 64 KiB. On failure `preset` is untouched.
bool readPresetFile(const std::filesystem::path& path, Preset& preset, std::string& error);

// Writes a temporary file next to the target and moves it over the target only once it is
// complete and flushed, so a failed save leaves the previous file as it was.
bool savePresetFile(const std::filesystem::path& path, const Preset& preset, std::string& error);

// The preset files directly in `folder` (regular files or links to them), sorted by name with
// ASCII case ignored. On an error part of the list may still be returned.
std::vector<UserPresetEntry> listUserPresets(const std::filesystem::path& folder, std::string& error);

}  // namespace bass
