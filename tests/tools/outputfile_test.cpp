// The renderer's cleanup of temporary files left by renders killed outright: which names it takes
// for its own, and whose process must be gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "outputfile.h"
#include "support/render_smf.h"
#include "support/temp_folder.h"

namespace bass::render {
namespace {

namespace fs = std::filesystem;

class StaleTemporaryFiles : public testfiles::ScratchFolderTest {};

// The id of a process that has ended and been collected.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(StaleTemporaryFiles, OnlyTheRenderersOwnNamesOfEndedProcessesGoAndOnlyInTheFolder) {
  const std::string ended = std::to_string(endedProcess());
  const std::string running = std::to_string(::getpid());
  const std::string removed[] = {".vornbass-render-" + ended + "-0.tmp", ".vornbass-render-" + ended + "-17.tmp"};
  const std::string kept[] = {
      ".vornbass-render-" + running + "-0.tmp",  // a render still running
      ".vornbass-render-1-0.tmp",                // init: exists, even when it is another user's
      "vornbass-render-" + ended + "-0.tmp",     // not hidden: a user's file
      ".vornbass-render-" + ended + "-0.tmp.keep",
      ".vornbass-render-" + ended + ".tmp",
      ".vornbass-render-x" + ended + "-0.tmp",
      ".vornbass-render--0.tmp",
      "take.wav",
  };
  for (const std::string& name : removed) ASSERT_TRUE(rendertest::writeBytes(path(name), {1, 2, 3}));
  for (const std::string& name : kept) ASSERT_TRUE(rendertest::writeBytes(path(name), {1, 2, 3}));
  // A folder and a link with the name, and a file in a folder below, are not this folder's files.
  const std::string linkName = ".vornbass-render-" + ended + "-1.tmp";
  const std::string folderName = ".vornbass-render-" + ended + "-2.tmp";
  fs::create_symlink(path("take.wav"), path(linkName));
  fs::create_directory(path(folderName));
  fs::create_directory(path("below"));
  ASSERT_TRUE(rendertest::writeBytes(path("below/" + removed[0]), {1}));

  removeStaleTemporaryFiles(folder.path().string());

  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert({linkName, folderName, "below"});
  EXPECT_EQ(names(), expected);
  EXPECT_TRUE(fs::exists(path("below/" + removed[0])));
}

}  // namespace
}  // namespace bass::render
