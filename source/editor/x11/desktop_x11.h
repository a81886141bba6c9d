// Desktop services on Linux without a shell: other programs (a dialog program, xdg-open) run
// with posix_spawnp and an argument list, and the user data folder from the XDG variables.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/platform.h"

namespace bass {

// The most standard output a program run by runProgram may write: a path and its line end,
// with room to spare.
constexpr size_t kProgramOutputLimit = 8192;

struct ProgramResult {
  enum Kind { kNotStarted, kExited, kKilled, kStillRunning };
  Kind kind = kNotStarted;
  int exitCode = -1;
  std::string output;          // its standard output, when captured (at most kProgramOutputLimit bytes)
  bool outputTooLong = false;  // it wrote more: it was killed and its output is not an answer
};

// Runs argv[0] (looked up on PATH) with argv as its arguments, standard input from /dev/null,
// and waits for it to end. While waiting, idle is called whenever wakeFd is readable and at
// least every 50 ms, so the caller's window keeps painting. timeoutMs < 0 waits for as long as
// the program runs; otherwise a program still running then is left to run (kStillRunning).
// The wait ends when the program is collected, even if a process it started still holds its
// output open; a program that writes more than kProgramOutputLimit bytes is killed.
ProgramResult runProgram(const std::vector<std::string>& argv, bool captureOutput, int timeoutMs, int wakeFd,
                         const std::function<void()>& idle);

// Milliseconds of the monotonic clock.
long long nowMilliseconds();

// The full path of an executable named name on PATH, or empty.
std::string findOnPath(const std::string& name);

// The desktop dialog program this system has ("zenity", else "kdialog"), or empty.
std::string dialogProgram();

// The argument lists for a file dialog and the warning box of a dialog program (program is
// "zenity" or "kdialog", as dialogProgram answers).
std::vector<std::string> fileDialogArguments(const std::string& program, const FileDialogRequest& request);
std::vector<std::string> messageArguments(const std::string& program, const std::string& text,
                                          const std::string& title);

// The file dialog the desktop offers: the desktop portal's file chooser where a session bus is
// present (waiting at most portalReplyMs for it to accept), else zenity, else kdialog.
// kUnavailable when the system has none of them. parentWindow as for portalFileDialog.
FileDialogResult runDesktopFileDialog(const FileDialogRequest& request, const std::string& parentWindow, int wakeFd,
                                      const std::function<void()>& idle, int portalReplyMs);

// Opens folder with xdg-open. It runs as a grandchild of this process, through a short-lived
// process of ours that waits at most waitMs for its exit, so it is never left as a zombie of
// the host, however long it runs. True when xdg-open exited with 0 or still runs after waitMs.
bool openInFileManager(const std::filesystem::path& folder, int waitMs, int wakeFd, const std::function<void()>& idle);

// What a dialog program's run means: exit 0 with an absolute path chosen, exit 1 cancelled,
// anything else (another exit code, killed, not started, too much output, a relative path)
// failed.
FileDialogResult fileDialogOutcome(const ProgramResult& run);

// $XDG_DATA_HOME when set to an absolute path, else ~/.local/share; false without a home.
bool xdgDataHome(std::filesystem::path& folder);

}  // namespace bass
