// Preset files on POSIX systems. Saving: O_EXCL creation, fsync, rename, then fsync of the
// folder. Reading: regular files only, opened without blocking.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "presets/presetsave.h"

namespace bass {

namespace {

class PosixPresetSaveOps final : public PresetSaveOps {
 public:
  CreateResult createNew(const std::filesystem::path& path, PresetFileHandle& handle) const override {
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) return CreateResult::kExists;
      return errno == ENAMETOOLONG ? CreateResult::kNameTooLong : CreateResult::kFailed;
    }
    handle = fd;
    return CreateResult::kCreated;
  }

  bool writeAll(PresetFileHandle handle, const uint8_t* data, size_t size) const override {
    const int fd = static_cast<int>(handle);
    while (size > 0) {
      const ssize_t written = ::write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }

  bool flush(PresetFileHandle handle) const override { return ::fsync(static_cast<int>(handle)) == 0; }

  bool close(PresetFileHandle handle) const override {
    // The descriptor is released even when close reports an error; never retry it.
    return ::close(static_cast<int>(handle)) == 0;
  }

  ReplaceResult replace(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    // A rename replaces the target even while readers hold it open: no retry is needed.
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return errno == ENAMETOOLONG ? ReplaceResult::kNameTooLong : ReplaceResult::kFailed;
    }
    // The rename is done; syncing the folder only makes it durable, so a failure here is ignored.
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
    return ReplaceResult::kReplaced;
  }

  bool remove(const std::filesystem::path& path) const override { return ::unlink(path.c_str()) == 0; }
};

}  // namespace

const PresetSaveOps& platformPresetSaveOps() {
  static const PosixPresetSaveOps ops;
  return ops;
}

uint32_t currentProcessId() { return static_cast<uint32_t>(::getpid()); }

ReadResult readRegularFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  // Checked before opening, so a device is never opened at all, and again on the open file,
  // since the name may have been replaced in between. O_NONBLOCK makes opening a FIFO return
  // at once instead of waiting for a writer; it changes nothing for a regular file.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadResult::kCannotOpen;
  // Allocated before opening, so nothing can throw while the descriptor is open. One byte more
  // than allowed shows a file that grew past the limit since fstat.
  std::vector<uint8_t> data(maxBytes + 1);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ReadResult::kCannotOpen;
  ReadResult result = ReadResult::kRead;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = ReadResult::kCannotOpen;
  } else if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
    result = ReadResult::kTooLarge;
  } else {
    size_t total = 0;
    while (total < data.size()) {
      const ssize_t got = ::read(fd, data.data() + total, data.size() - total);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = ReadResult::kIncomplete;
        break;
      }
      if (got == 0) break;
      total += static_cast<size_t>(got);
    }
    if (result == ReadResult::kRead && total > maxBytes) result = ReadResult::kTooLarge;
    if (result == ReadResult::kRead) {
      data.resize(total);
      bytes.swap(data);
    }
  }
  ::close(fd);
  return result;
}

}  // namespace bass
