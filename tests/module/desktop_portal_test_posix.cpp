// The desktop portal's file chooser, asked over a private session bus (a dbus-daemon of the
// test's own) where a stand-in portal (portal_standin.py) records each call and answers as the
// test tells it; and the order in which the Linux editor tries its file dialogs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/platform.h"
#include "editor/presetbrowser.h"
#include "editor/x11/desktop_x11.h"
#include "editor/x11/portal_x11.h"

extern char** environ;

namespace bass::moduletest {
namespace {

namespace fs = std::filesystem;

// A program started in the background with its standard output on a pipe; ended (SIGTERM,
// then collected) on destruction.
class Background {
 public:
  explicit Background(const std::vector<std::string>& argv, bool quiet = false) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, arguments.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output = out[0];
  }
  ~Background() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The first line it prints, or empty when none comes within timeoutMs.
  std::string firstLine(int timeoutMs) {
    std::string line;
    const long long end = nowMilliseconds() + timeoutMs;
    while (pid > 0 && nowMilliseconds() < end) {
      pollfd ready{output, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char c = 0;
      if (read(output, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return {};
  }

 private:
  pid_t pid = -1;
  int output = -1;
};

class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemonPath = findOnPath("dbus-daemon");
    // Debian's own interpreter, which has python3-dbus; another one on PATH may not.
    pythonPath = "/usr/bin/python3";
    if (daemonPath.empty() || access(pythonPath.c_str(), X_OK) != 0) GTEST_SKIP() << "needs dbus-daemon and python3";
    char pattern[] = "/tmp/vornbass-portal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    std::ofstream(folder / "bus.conf") << "<busconfig><type>session</type><listen>unix:dir=" << folder.string()
                                       << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                          "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                          "<allow own=\"*\"/></policy></busconfig>\n";
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    savedAddress = saved != nullptr ? saved : "";
    hadAddress = saved != nullptr;
    bus = std::make_unique<Background>(std::vector<std::string>{
        daemonPath, "--config-file=" + (folder / "bus.conf").string(), "--nofork", "--print-address=1"}, true);
    const std::string address = bus->firstLine(5000);
    ASSERT_FALSE(address.empty()) << "the private bus did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    portal.reset();
    bus.reset();
    if (hadAddress) {
      setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Starts the stand-in portal answering as mode says; false when it did not come up (python3
  // without its D-Bus module).
  bool startPortal(const std::string& mode) {
    portal.reset();
    fs::remove(record());
    portal = std::make_unique<Background>(std::vector<std::string>{
        pythonPath, VORNBASS_SOURCE_DIR "/tests/module/portal_standin.py", mode, record().string()});
    return portal->firstLine(10000) == "ready";
  }
  fs::path record() const { return folder / "calls.json"; }
  std::string recorded() const {
    std::ifstream in(record());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool ask(bool save, FileDialogResult& result, int replyMs = kPortalReplyMs) {
    return portalFileDialog(presetFileDialog(save, folder / "Presets", "My Bass.vornbass"), "x11:2a00005", -1,
                            [this] { ++idles; }, replyMs, result);
  }

  std::string daemonPath;
  std::string pythonPath;
  fs::path folder;
  std::string savedAddress;
  bool hadAddress = false;
  std::unique_ptr<Background> bus;
  std::unique_ptr<Background> portal;
  int idles = 0;
};

TEST_F(PortalTest, SaveAndOpenAskThePortalForPresetFiles) {
  ASSERT_TRUE(startPortal("choose:file:///tmp/Bass%20%26%20Kick/My%20Bass%C3%A4.vornbass"));
  FileDialogResult result;
  ASSERT_TRUE(ask(true, result));
  EXPECT_EQ(result.outcome, FileDialogResult::kChosen);
  EXPECT_EQ(result.path.string(), "/tmp/Bass & Kick/My Bass\xc3\xa4.vornbass");
  EXPECT_GT(idles, 0) << "the window was not kept painting while the dialog was open";
  const std::string save = recorded();
  for (const std::string& part :
       {std::string("\"method\": \"SaveFile\""), std::string("\"parent\": \"x11:2a00005\""),
        "\"title\": \"" + std::string(kSaveDialogTitle) + "\"", std::string("\"current_name\": \"My Bass.vornbass\""),
        "\"current_folder\": \"" + (folder / "Presets").string() + "\"", std::string("\"modal\": true"),
        std::string("\"filters\": [[\"Vorn Bass 1.0 presets (*.vornbass)\", [[0, \"*.vornbass\"]]]]")}) {
    EXPECT_NE(save.find(part), std::string::npos) << part << " not in " << save;
  }

  ASSERT_TRUE(startPortal("choose:file://localhost/tmp/a.vornbass"));
  ASSERT_TRUE(ask(false, result));
  EXPECT_EQ(result.outcome, FileDialogResult::kChosen);
  EXPECT_EQ(result.path.string(), "/tmp/a.vornbass");
  const std::string open = recorded();
  EXPECT_NE(open.find("\"method\": \"OpenFile\""), std::string::npos) << open;
  EXPECT_NE(open.find(kLoadDialogTitle), std::string::npos) << open;
  EXPECT_EQ(open.find("current_name"), std::string::npos) << open;
}

TEST_F(PortalTest, AnswersOfThePortal) {
  const struct {
    const char* mode;
    bool answered;  // false: another dialog is to be tried
    FileDialogResult::Outcome outcome;
    const char* path;
  } cases[] = {
      {"cancel", true, FileDialogResult::kCancelled, ""},
      {"choose:", true, FileDialogResult::kCancelled, ""},  // success with no file
      {"fail", false, FileDialogResult::kFailed, ""},
      {"error", false, FileDialogResult::kFailed, ""},
      {"choose:sftp://host/x.vornbass", true, FileDialogResult::kFailed, ""},
      {"elsewhere:file:///tmp/b.vornbass", true, FileDialogResult::kChosen, "/tmp/b.vornbass"},
      // A forged answer from another client of the bus is ignored; the portal's own counts.
      {"spoof:file:///tmp/real.vornbass", true, FileDialogResult::kChosen, "/tmp/real.vornbass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(startPortal(c.mode));
    FileDialogResult result;
    ASSERT_EQ(ask(true, result), c.answered);
    if (!c.answered) continue;
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.path.string(), c.path);
  }
}

TEST_F(PortalTest, AMissingOrSilentPortalFailsFast) {
  FileDialogResult result;
  long long start = nowMilliseconds();
  EXPECT_FALSE(ask(true, result));  // nobody owns the portal's name
  EXPECT_LT(nowMilliseconds() - start, 1000);

  ASSERT_TRUE(startPortal("silent"));
  start = nowMilliseconds();
  EXPECT_FALSE(ask(true, result, 400));
  const long long waited = nowMilliseconds() - start;
  EXPECT_GE(waited, 400);
  EXPECT_LT(waited, 2000);
  EXPECT_NE(recorded().find("SaveFile"), std::string::npos) << "the call did not reach the stand-in";

  // No session bus named: the portal is not looked for.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  start = nowMilliseconds();
  EXPECT_FALSE(ask(true, result));
  EXPECT_LT(nowMilliseconds() - start, 100);
}

// The editor's order: the portal, then a dialog program; nothing at all is kUnavailable.
TEST_F(PortalTest, ThePortalComesFirstThenTheDialogProgram) {
  const char* path = std::getenv("PATH");
  const std::string savedPath = path != nullptr ? path : "";
  const fs::path programs = folder / "bin";
  fs::create_directories(programs);
  // Only the test's own programs are found while the editor looks for a dialog.
  const auto run = [&](int replyMs) {
    setenv("PATH", programs.c_str(), 1);
    const FileDialogResult result = runDesktopFileDialog(presetFileDialog(false, folder, ""), "", -1, nullptr, replyMs);
    setenv("PATH", savedPath.c_str(), 1);
    return result;
  };

  EXPECT_EQ(run(400).outcome, FileDialogResult::kUnavailable);
  std::ofstream(programs / "zenity") << "#!/bin/sh\necho /tmp/from-zenity.vornbass\n";
  chmod((programs / "zenity").c_str(), 0755);
  EXPECT_EQ(run(400).path, "/tmp/from-zenity.vornbass");  // no portal on the bus
  ASSERT_TRUE(startPortal("silent"));
  EXPECT_EQ(run(400).path, "/tmp/from-zenity.vornbass");  // a portal that never answers
  ASSERT_TRUE(startPortal("choose:file:///tmp/from-portal.vornbass"));
  EXPECT_EQ(run(400).path, "/tmp/from-portal.vornbass");
}

TEST(FileUri, LocalPathsOnly) {
  const struct {
    const char* uri;
    const char* path;  // null: refused
  } cases[] = {
      {"file:///a/b.vornbass", "/a/b.vornbass"},
      {"file:///a%20b/%C3%A4%25.vornbass", "/a b/\xc3\xa4%.vornbass"},
      {"file://localhost/x", "/x"},
      {"file://otherhost/x", nullptr},
      {"file:/x", nullptr},
      {"https://a/b.vornbass", nullptr},
      {"file:///a%2", nullptr},
      {"file:///a%zz", nullptr},
      {"file:///a%00b", nullptr},
      {"file:///a?b", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(fileUriPath(c.uri, path), c.path != nullptr) << c.uri;
    if (c.path != nullptr) {
      EXPECT_EQ(path, c.path) << c.uri;
    }
  }
}

}  // namespace
}  // namespace bass::moduletest
