// Preset saving on Windows: CREATE_NEW, WriteFile, FlushFileBuffers, MoveFileExW.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <limits>

#include "presets/presetsave.h"

namespace bass {

namespace {

HANDLE toHandle(PresetFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

class WinPresetSaveOps final : public PresetSaveOps {
 public:
  CreateResult createNew(const std::filesystem::path& path, PresetFileHandle& handle) const override {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? CreateResult::kExists
                                                                         : CreateResult::kFailed;
    }
    handle = reinterpret_cast<PresetFileHandle>(file);
    return CreateResult::kCreated;
  }

  bool writeAll(PresetFileHandle handle, const uint8_t* data, size_t size) const override {
    if (size > std::numeric_limits<DWORD>::max()) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(toHandle(handle), data, static_cast<DWORD>(size), &written, nullptr);
    return ok && written == size;
  }

  bool flush(PresetFileHandle handle) const override { return ::FlushFileBuffers(toHandle(handle)) != 0; }

  bool close(PresetFileHandle handle) const override { return ::CloseHandle(toHandle(handle)) != 0; }

  bool replace(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool remove(const std::filesystem::path& path) const override { return ::DeleteFileW(path.c_str()) != 0; }
};

}  // namespace

const PresetSaveOps& platformPresetSaveOps() {
  static const WinPresetSaveOps ops;
  return ops;
}

uint32_t currentProcessId() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

}  // namespace bass
