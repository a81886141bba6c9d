// The host side: where the module is looked for, and the queues and event list a process call
// reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/hostobjects.h"
#include "pluginhost.h"

namespace bass::render {
namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;

class ModuleSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vornbass-search-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "build" / "tools");
    fs::create_directories(root / "home");
    fs::create_directories(root / "elsewhere");
  }
  void TearDown() override { fs::remove_all(root); }

  // A bundle folder laid out as the build writes it; returns its binary's path.
  static std::string makeBundle(const fs::path& folder) {
    const fs::path binary = folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so");
    fs::create_directories(binary.parent_path());
    std::ofstream(binary) << "x";
    return binary.string();
  }

  fs::path root;
};

TEST_F(ModuleSearchTest, TakesTheFirstPlaceThatIsSetAndNeverFallsBackFromAnExplicitOne) {
  const std::string buildModule = makeBundle(root / "build" / "VornBass_1_0.vst3");
  const std::string homeModule = makeBundle(root / "home" / ".vst3" / "VornBass_1_0.vst3");
  const std::string otherModule = makeBundle(root / "elsewhere" / "Other.vst3");
  const std::string systemModule = makeBundle(root / "system" / "VornBass_1_0.vst3");
  const std::vector<std::string> systemDirs = {(root / "nowhere").string(), (root / "system").string()};
  const std::string exeDir = (root / "build" / "tools").string();
  const std::string home = (root / "home").string();
  const std::string missing = (root / "nowhere.vst3").string();

  const struct {
    const char* name;
    ModuleSearch search;
    std::string found;     // empty: must fail
    const char* message;   // part of the error when failing
  } cases[] = {
      {"--module bundle", {(root / "elsewhere" / "Other.vst3").string(), missing, exeDir, home, {}}, otherModule, ""},
      {"--module binary", {otherModule, "", exeDir, home, {}}, otherModule, ""},
      {"--module missing", {missing, "", exeDir, home, {}}, "", "--module"},
      {"environment", {"", (root / "elsewhere" / "Other.vst3/").string(), exeDir, home, {}}, otherModule, ""},
      {"environment missing", {"", missing, exeDir, home, {}}, "", "VORNBASS_MODULE"},
      {"build tree first", {"", "", exeDir, home, {}}, buildModule, ""},
      {"home before the system", {"", "", (root / "elsewhere").string(), home, systemDirs}, homeModule, ""},
      {"system folders last", {"", "", (root / "elsewhere").string(), (root / "elsewhere").string(), systemDirs},
       systemModule, ""},
      {"nothing", {"", "", (root / "elsewhere").string(), (root / "elsewhere").string(), {}}, "", "looked in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    std::string error;
    const bool found = findModule(c.search, path, error);
    EXPECT_EQ(found, !c.found.empty()) << error;
    if (found) {
      EXPECT_EQ(fs::weakly_canonical(path), fs::weakly_canonical(c.found));
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

TEST(HostQueues, PointsStayInOffsetOrderAndOneQueueServesEachParameter) {
  host::ParameterChanges changes(2, 3, host::PointOrder::kByOffset);
  int32 index = -1;
  IParamValueQueue* cutoff = changes.addParameterData(19, index);
  ASSERT_NE(cutoff, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(changes.addParameterData(19, index), cutoff);
  EXPECT_EQ(changes.getParameterCount(), 1);

  cutoff->addPoint(40, 0.4, index);
  cutoff->addPoint(10, 0.1, index);
  EXPECT_EQ(index, 0);
  cutoff->addPoint(40, 0.5, index);  // same offset: replaced
  cutoff->addPoint(20, 0.2, index);
  EXPECT_EQ(cutoff->addPoint(30, 0.3, index), kResultFalse);  // full
  ASSERT_EQ(cutoff->getPointCount(), 3);
  const std::pair<int32, double> expected[] = {{10, 0.1}, {20, 0.2}, {40, 0.5}};
  for (int32 i = 0; i < 3; ++i) {
    int32 offset = 0;
    ParamValue value = 0;
    ASSERT_EQ(cutoff->getPoint(i, offset, value), kResultOk);
    EXPECT_EQ(offset, expected[i].first);
    EXPECT_DOUBLE_EQ(value, expected[i].second);
  }
  int32 offset = 0;
  ParamValue value = 0;
  EXPECT_EQ(cutoff->getPoint(3, offset, value), kResultFalse);

  ASSERT_NE(changes.addParameterData(75, index), nullptr);
  EXPECT_EQ(changes.addParameterData(76, index), nullptr);  // all queues taken
  changes.clear();
  EXPECT_EQ(changes.getParameterCount(), 0);
  IParamValueQueue* reused = changes.addParameterData(8, index);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused->getParameterId(), 8u);
  EXPECT_EQ(reused->getPointCount(), 0);  // a reused queue starts empty
}

TEST(HostQueues, EventListKeepsOffsetOrderAndItsCapacity) {
  host::EventList events(2, host::EventOrder::kByOffset);
  Event event{};
  event.sampleOffset = 5;
  EXPECT_EQ(events.addEvent(event), kResultOk);
  event.sampleOffset = 4;
  EXPECT_EQ(events.addEvent(event), kInvalidArgument);
  event.sampleOffset = 5;
  EXPECT_EQ(events.addEvent(event), kResultOk);
  EXPECT_EQ(events.addEvent(event), kResultFalse);
  EXPECT_EQ(events.getEventCount(), 2);
  Event out{};
  EXPECT_EQ(events.getEvent(2, out), kResultFalse);
  events.clear();
  EXPECT_EQ(events.getEventCount(), 0);
}

}  // namespace
}  // namespace bass::render
