#include "outputfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace bass::render {

namespace {

namespace fs = std::filesystem;

// The temporary file being written, for the signal handler. Only one output is open at a time.
char pendingPath[4096];
volatile std::sig_atomic_t pending = 0;
const OutputFile* pendingOwner = nullptr;

extern "C" void removePendingAndReraise(int signal) {
  if (pending) ::unlink(pendingPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string systemError(const std::string& what, int code) { return what + ": " + std::strerror(code); }

// Attempts at a free temporary name before giving up (another render of this process, or one
// left by a process of the same id that was killed outright).
constexpr int kTemporaryNameAttempts = 100;

}  // namespace

bool checkOutputFolder(const std::string& target, std::string& error) {
  const fs::path folder = fs::path(target).parent_path();
  const std::string shown = folder.empty() ? "." : folder.string();
  std::error_code code;
  if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, code)) {
    error = "cannot write " + target + ": the folder " + shown + " does not exist";
    return false;
  }
  if (::access(shown.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write " + target + ": the folder " + shown + " is not writable";
    return false;
  }
  return true;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool checkNotAnInput(const std::string& output, const std::string& option, const std::vector<NamedFile>& inputs,
                     std::string& error) {
  for (const NamedFile& input : inputs) {
    if (!sameFile(output, input.path)) continue;
    error = "cannot write " + output + ": it is the " + input.what + " " + input.path +
            ", which the render reads; choose another " + option;
    return false;
  }
  return true;
}

void removeStaleTemporaryFiles(const std::string& folder) {
  std::error_code code;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), code);
  for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    const std::string prefix = ".vornbass-render-";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // PID-N: two runs of digits, the first a process id.
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
      return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) continue;
    const long pid = std::stol(middle.substr(0, dash));
    if (pid <= 0 || !fs::is_regular_file(entry.symlink_status(code))) continue;
    // EPERM means the process exists under another user: its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(entry.path().c_str());
  }
}

bool OutputFile::create(const std::string& target, std::string& error) {
  discard();
  fs::path path = target;
  std::error_code code;
  if (fs::is_symlink(path, code)) {
    const fs::path resolved = fs::canonical(path, code);
    if (!code) path = resolved;
  }

  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "cannot write " + target + ": it is a folder";
    return false;
  }
  // A file the user may not write stays refused, as when it was opened in place.
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    error = systemError("cannot write " + target, errno);
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
      error = systemError("cannot write " + target, errno);
      return false;
    }
    target_ = path.string();
    return true;
  }

  // A short name of its own in the same folder, so the rename stays on one file system and a
  // long target name still leaves room for it.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  removeStaleTemporaryFiles(folder.string());
  const std::string prefix = ".vornbass-render-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd_ < 0; ++attempt) {
    const fs::path candidate = folder / (prefix + std::to_string(attempt) + ".tmp");
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = candidate.string();
    } else if (errno != EEXIST) {
      error = systemError("cannot write in the folder of " + target, errno);
      return false;
    }
  }
  if (fd_ < 0) {
    error = "cannot write " + target + ": no free temporary name in its folder";
    return false;
  }
  target_ = path.string();
  // A replaced file keeps its permissions, as when it was overwritten in place.
  if (exists) (void)::fchmod(fd_, existing.st_mode & 07777);

  if (temporary_.size() < sizeof pendingPath) {
    pending = 0;
    std::memcpy(pendingPath, temporary_.c_str(), temporary_.size() + 1);
    pendingOwner = this;
    pending = 1;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = "the output file is not open";
    return false;
  }
  // Full disks and failing devices can report their errors only here.
  if (!temporary_.empty() && ::fsync(fd_) != 0) {
    error = systemError("cannot finish writing " + target_, errno);
    discard();
    return false;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    error = systemError("cannot finish writing " + target_, errno);
    discard();
    return false;
  }
  if (temporary_.empty()) return true;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = systemError("cannot replace " + target_, errno);
    discard();
    return false;
  }
  if (pendingOwner == this) {
    pending = 0;
    pendingOwner = nullptr;
  }
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (pendingOwner == this) {
    pending = 0;
    pendingOwner = nullptr;
  }
  temporary_.clear();
  target_.clear();
}

void removeOutputOnInterrupt() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = removePendingAndReraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace bass::render
