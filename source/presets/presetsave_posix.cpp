// Preset saving on POSIX systems: O_EXCL creation, fsync, rename, then fsync of the folder.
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
    if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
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

  bool replace(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename is done; syncing the folder only makes it durable, so a failure here is ignored.
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
    return true;
  }

  bool remove(const std::filesystem::path& path) const override { return ::unlink(path.c_str()) == 0; }
};

}  // namespace

const PresetSaveOps& platformPresetSaveOps() {
  static const PosixPresetSaveOps ops;
  return ops;
}

uint32_t currentProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace bass
