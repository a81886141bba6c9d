// Preset files on Windows. Saving: CREATE_NEW, WriteFile, FlushFileBuffers, MoveFileExW, retried
// while the target is briefly held by another save or a reader. Reading: disk files only, shared
// for reading and deletion so that a save can replace the file meanwhile.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include "presets/presetsave.h"

namespace bass {

namespace {

// How long a replace keeps trying while the target is in use, and the longest pause between tries.
constexpr ULONGLONG kReplaceRetryMilliseconds = 2000;
constexpr DWORD kLongestRetryPauseMilliseconds = 8;

HANDLE toHandle(PresetFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

// A path of MAX_PATH characters or more is given in its extended form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), which the file functions accept up to 32,767 characters: a file
// name of 255 characters then fits in any folder. Shorter paths keep the usual form.
std::wstring win32Path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.size() < MAX_PATH || startsWith(text, L"\\\\?\\") || startsWith(text, L"\\\\.\\")) return text;
  std::error_code code;
  const std::filesystem::path full = std::filesystem::absolute(path, code);
  if (code) return text;
  // The extended form is taken literally: separators and "." or ".." must be resolved first.
  const std::wstring normal = full.lexically_normal().make_preferred().native();
  if (startsWith(normal, L"\\\\")) return L"\\\\?\\UNC\\" + normal.substr(2);
  if (normal.size() >= 3 && normal[1] == L':' && normal[2] == L'\\') return L"\\\\?\\" + normal;
  return text;
}

// Windows reports a name longer than its file systems take (255 UTF-16 units) in several ways
// (too long, invalid, and under Wine as not found), so the length itself decides.
constexpr size_t kLongestNameUnits = 255;

bool nameTooLong(DWORD code, const std::filesystem::path& path) {
  return code == ERROR_FILENAME_EXCED_RANGE || path.filename().native().size() > kLongestNameUnits;
}

// A target that is open elsewhere: Windows' MoveFileExW (and Wine's) does not replace a file
// while any handle is open on it, whatever its sharing, nor while another replace holds it.
bool momentarilyInUse(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

class WinPresetSaveOps final : public PresetSaveOps {
 public:
  CreateResult createNew(const std::filesystem::path& path, PresetFileHandle& handle) const override {
    const HANDLE file = ::CreateFileW(win32Path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return CreateResult::kExists;
      return nameTooLong(code, path) ? CreateResult::kNameTooLong : CreateResult::kFailed;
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

  ReplaceResult replace(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    const std::wstring source = win32Path(from);
    const std::wstring target = win32Path(to);
    // Readers and other saves hold the target only for a moment; retrying lets the last save
    // win, as a rename does on POSIX. A target that stays open (or is read-only) fails after the
    // retry time.
    const ULONGLONG start = ::GetTickCount64();
    DWORD pause = 1;
    for (;;) {
      if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ReplaceResult::kReplaced;
      }
      const DWORD code = ::GetLastError();
      if (nameTooLong(code, to)) return ReplaceResult::kNameTooLong;
      if (!momentarilyInUse(code) || ::GetTickCount64() - start >= kReplaceRetryMilliseconds) {
        return ReplaceResult::kFailed;
      }
      ::Sleep(pause);
      pause = std::min(pause * 2, kLongestRetryPauseMilliseconds);
    }
  }

  bool remove(const std::filesystem::path& path) const override {
    return ::DeleteFileW(win32Path(path).c_str()) != 0;
  }
};

}  // namespace

const PresetSaveOps& platformPresetSaveOps() {
  static const WinPresetSaveOps ops;
  return ops;
}

uint32_t currentProcessId() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

ReadResult readRegularFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  // Allocated before opening, so nothing can throw while the handle is open. One byte more than
  // allowed shows a file that grew past the limit.
  std::vector<uint8_t> data(maxBytes + 1);
  const HANDLE file = ::CreateFileW(win32Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ReadResult::kCannotOpen;
  ReadResult result = ReadResult::kRead;
  LARGE_INTEGER size{};
  // Pipes, consoles and devices are refused; a folder does not open without backup semantics.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    result = ReadResult::kCannotOpen;
  } else if (!::GetFileSizeEx(file, &size)) {
    result = ReadResult::kIncomplete;
  } else if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    result = ReadResult::kTooLarge;
  } else {
    size_t total = 0;
    while (total < data.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min<size_t>(data.size() - total, std::numeric_limits<DWORD>::max()));
      DWORD got = 0;
      if (!::ReadFile(file, data.data() + total, wanted, &got, nullptr)) {
        result = ReadResult::kIncomplete;
        break;
      }
      if (got == 0) break;
      total += got;
    }
    if (result == ReadResult::kRead && total > maxBytes) result = ReadResult::kTooLarge;
    if (result == ReadResult::kRead) {
      data.resize(total);
      bytes.swap(data);
    }
  }
  ::CloseHandle(file);
  return result;
}

}  // namespace bass
