#include "editor/x11/desktop_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>

#include "editor/x11/portal_x11.h"

extern char** environ;

namespace bass {

namespace {

constexpr int kIdleMilliseconds = 50;

ProgramResult finished(int status, std::string output) {
  ProgramResult result;
  result.output = std::move(output);
  if (WIFEXITED(status)) {
    result.kind = ProgramResult::kExited;
    result.exitCode = WEXITSTATUS(status);
  } else {
    result.kind = ProgramResult::kKilled;
  }
  return result;
}

}  // namespace

long long nowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return {};
  std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = end > start ? list.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    struct stat info{};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string dialogProgram() {
  for (const char* program : {"zenity", "kdialog"}) {
    if (!findOnPath(program).empty()) return program;
  }
  return {};
}

ProgramResult runProgram(const std::vector<std::string>& argv, bool captureOutput, int timeoutMs, int wakeFd,
                         const std::function<void()>& idle) {
  ProgramResult result;
  if (argv.empty()) return result;
  const std::string program = findOnPath(argv[0]);
  if (program.empty()) return result;

  int output[2] = {-1, -1};
  if (captureOutput && pipe2(output, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (captureOutput) posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captureOutput) close(output[1]);
  if (spawned != 0) {
    if (captureOutput) close(output[0]);
    return result;
  }

  int readFd = captureOutput ? output[0] : -1;
  // Non-blocking, so what is left in the pipe can be taken once the program has ended without
  // waiting for a process it started that still holds the pipe open.
  if (readFd >= 0) fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);
  std::string text;
  bool tooLong = false;
  // Reads what the pipe holds now; false once it is at its end, fails, or passes the limit
  // (then tooLong is set and nothing more is kept).
  const auto readAvailable = [&]() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(readFd, buffer, sizeof buffer);
      if (got > 0) {
        if (text.size() + static_cast<size_t>(got) > kProgramOutputLimit) {
          tooLong = true;
          text.clear();
          return false;
        }
        text.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  };
  const long long deadline = timeoutMs < 0 ? -1 : nowMilliseconds() + timeoutMs;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      // The program has ended, so everything it wrote is in the pipe already.
      if (readFd >= 0) {
        readAvailable();
        close(readFd);
      }
      if (done == child) {
        result = finished(status, std::move(text));
      } else {
        // Collected by someone else (a host's SIGCHLD handler): its outcome is unknown.
        result.kind = ProgramResult::kKilled;
      }
      result.outputTooLong = tooLong;
      if (tooLong) result.output.clear();
      return result;
    }
    if (deadline >= 0 && nowMilliseconds() >= deadline) {
      if (readFd >= 0) close(readFd);
      result.kind = ProgramResult::kStillRunning;
      return result;
    }
    pollfd fds[2] = {{readFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = poll(fds, 2, kIdleMilliseconds);
    if (ready > 0 && readFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !readAvailable()) {
      close(readFd);
      readFd = -1;
      // More output than any answer: the program is still ours to end (not yet collected).
      if (tooLong) kill(child, SIGKILL);
    }
    if (idle) idle();
  }
}

std::vector<std::string> fileDialogArguments(const std::string& program, const FileDialogRequest& request) {
  const std::string& title = request.title;
  const bool save = request.save;
  const std::string pattern = "*." + request.extension;
  // A folder ends in "/" so the dialog opens it rather than proposing its name.
  const std::string start =
      save ? (request.folder / request.suggestedName).string() : request.folder.string() + "/";
  if (program == "kdialog") {
    return {"kdialog", "--title", title, save ? "--getsavefilename" : "--getopenfilename", start,
            pattern + "|" + request.filterName};
  }
  std::vector<std::string> arguments = {"zenity", "--file-selection", "--title=" + title, "--filename=" + start,
                                        "--file-filter=" + request.filterName + " | " + pattern};
  if (save) {
    arguments.push_back("--save");
    arguments.push_back("--confirm-overwrite");
  }
  return arguments;
}

std::vector<std::string> messageArguments(const std::string& program, const std::string& text,
                                          const std::string& title) {
  if (program == "kdialog") return {"kdialog", "--title", title, "--sorry", text};
  return {"zenity", "--warning", "--no-markup", "--title=" + title, "--text=" + text};
}

FileDialogResult fileDialogOutcome(const ProgramResult& run) {
  FileDialogResult result;
  result.outcome = FileDialogResult::kFailed;
  if (run.kind != ProgramResult::kExited || run.outputTooLong) return result;
  if (run.exitCode == 1) {
    result.outcome = FileDialogResult::kCancelled;
    return result;
  }
  if (run.exitCode != 0) return result;
  // One path on one line: only the line end the program adds is removed.
  std::string path = run.output;
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (path.empty()) {
    result.outcome = FileDialogResult::kCancelled;
    return result;
  }
  // A relative path would be taken from the host's working folder, which the user never chose.
  if (path.front() != '/') return result;
  result.outcome = FileDialogResult::kChosen;
  result.path = std::filesystem::path(path);
  return result;
}

FileDialogResult runDesktopFileDialog(const FileDialogRequest& request, const std::string& parentWindow, int wakeFd,
                                      const std::function<void()>& idle, int portalReplyMs) {
  FileDialogResult result;
  if (portalFileDialog(request, parentWindow, wakeFd, idle, portalReplyMs, result)) return result;
  const std::string program = dialogProgram();
  if (program.empty()) return FileDialogResult{FileDialogResult::kUnavailable, {}};
  return fileDialogOutcome(runProgram(fileDialogArguments(program, request), true, -1, wakeFd, idle));
}

bool openInFileManager(const std::filesystem::path& folder, int waitMs, int wakeFd, const std::function<void()>& idle) {
  const std::string program = findOnPath("xdg-open");
  if (program.empty()) return false;
  // Everything the processes below need is made here: between fork and exec only
  // async-signal-safe calls may run, as the host has other threads.
  const std::string target = folder.string();
  char* const arguments[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0) return false;
  const long long deadline = nowMilliseconds() + waitMs;

  const pid_t waiter = fork();
  if (waiter == 0) {
    // The short-lived process: starts xdg-open, reports its exit code if it ends in time, and
    // otherwise exits with 0 so that xdg-open passes to the system's reaper.
    signal(SIGCHLD, SIG_DFL);
    const pid_t opener = fork();
    if (opener < 0) _exit(1);
    if (opener == 0) {
      dup2(input, STDIN_FILENO);
      execve(program.c_str(), arguments, environ);
      _exit(127);
    }
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(opener, &status, WNOHANG);
      if (done == opener) _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      if (done < 0 && errno != EINTR) _exit(1);
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 >= deadline) _exit(0);
      const timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  close(input);
  if (waiter < 0) return false;

  for (;;) {
    int status = 0;
    const pid_t done = waitpid(waiter, &status, WNOHANG);
    if (done == waiter) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Collected by a host's SIGCHLD handler: its outcome is unknown, so no failure is claimed.
    if (done < 0 && errno != EINTR) return true;
    pollfd fds[1] = {{wakeFd, POLLIN, 0}};
    poll(fds, 1, kIdleMilliseconds);
    if (idle) idle();
  }
}

bool xdgDataHome(std::filesystem::path& folder) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') {
    folder = std::filesystem::path(data);
    return true;
  }
  const char* home = std::getenv("HOME");
  std::string homeFolder = home != nullptr && home[0] == '/' ? home : "";
  if (homeFolder.empty()) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      homeFolder = found->pw_dir;
    }
  }
  if (homeFolder.empty()) return false;
  folder = std::filesystem::path(homeFolder) / ".local" / "share";
  return true;
}

}  // namespace bass
