#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "presets/presetformat.h"
#include "presets/presetsave.h"
#include "support/presets_testing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#endif

namespace bass {
namespace {

using presettest::TempFolder;
using presettest::readBytes;
using presettest::writeBytes;
namespace fs = std::filesystem;

const char* const kNotFinished = "Cannot finish saving. The previous preset was preserved.";
const char* const kNotWritable = "Cannot save in this folder. Choose a writable location.";
const char* const kNameTooLong = "The file name is too long for this location. Choose a shorter name.";
const char* const kCannotOpen = "Cannot open this preset file.";

Preset namedPreset(const std::string& name, double cutoff = 0.3) {
  Preset p{name, defaultNormalizedValues()};
  p.values[kFilterCutoff] = cutoff;
  return p;
}

std::vector<uint8_t> imageOf(const Preset& preset) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(serializePreset(preset, bytes, error)) << error;
  return bytes;
}

TEST(PresetFiles, ExtensionRule) {
  const std::pair<const char*, bool> cases[] = {
      {"a.vornbass", true},        {"A.VORNBASS", true},      {"Bass.VornBass", true},
      {"a.txt.vornbass", true},    {"a..vornbass", true},     {"dir/x.vornbass", true},
      {".vornbass", false},        {"dir/.vornbass", false},  {"a.vornbass.txt", false},
      {"a.vornbas", false},        {"a.vornbasss", false},    {"a", false},
      {"a.", false},               {".", false},              {"..", false},
      {"dir/", false},             {"", false},               {"a.vornbass ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasPresetExtension(fs::u8path(c.first)), c.second) << c.first;
}

TEST(PresetFiles, SaveThenReadRoundTripsAndReplaces) {
  TempFolder folder;
  const fs::path target = folder / "D\xC3\xBCnn Bass.vornbass";
  std::string error = "stale";
  const Preset first = namedPreset("First", 0.125);
  ASSERT_TRUE(savePresetFile(target, first, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(readBytes(target), imageOf(first));

  const Preset second = factoryPresets()[17];
  ASSERT_TRUE(savePresetFile(target, second, error)) << error;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"D\xC3\xBCnn Bass.vornbass"});

  Preset back;
  error = "stale";
  ASSERT_TRUE(readPresetFile(target, back, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.name, second.name);
  EXPECT_EQ(back.values, second.values);
}

TEST(PresetFiles, ReadErrors) {
  TempFolder folder;
  std::vector<uint8_t> valid = imageOf(namedPreset("Big"));
  std::vector<uint8_t> oversized = valid;
  oversized.resize(65537);
  std::vector<uint8_t> largest = valid;
  largest.resize(65536);
  std::vector<uint8_t> damaged = valid;
  damaged[30] ^= 1;
  const std::vector<uint8_t> empty;
  struct Case {
    const char* file;
    const std::vector<uint8_t>* bytes;  // nullptr: no such file
    const char* error;
  };
  const Case cases[] = {
      {"missing.vornbass", nullptr, kCannotOpen},
      {"folder.vornbass", nullptr, kCannotOpen},
      {"oversized.vornbass", &oversized, "The preset file is too large or unreadable."},
      {"largest.vornbass", &largest, "The preset is incomplete or invalid."},
      {"empty.vornbass", &empty, "This is not a Vorn Bass 1.0 .vornbass file."},
      {"damaged.vornbass", &damaged, "The preset is damaged (checksum mismatch)."},
  };
  fs::create_directory(folder / "folder.vornbass");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.bytes != nullptr) writeBytes(folder / c.file, *c.bytes);
    Preset preset{"untouched", {}};
    std::string error = "stale";
    EXPECT_FALSE(readPresetFile(folder / c.file, preset, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(preset.name, "untouched");
    EXPECT_EQ(preset.values, (std::array<double, kNumParams>{}));
  }
}

#ifndef _WIN32
// A FIFO, a device or a link to either is refused at once, without waiting for a writer; a link
// to a regular file reads as the file.
TEST(PresetFiles, ReadsOnlyRegularFilesWithoutBlocking) {
  TempFolder folder;
  const fs::path fifo = folder / "pipe.vornbass";
  if (::mkfifo(fifo.c_str(), 0600) != 0) GTEST_SKIP() << "no FIFOs here";
  const Preset stored = namedPreset("Linked", 0.7);
  writeBytes(folder / "real.vornbass", imageOf(stored));
  fs::create_symlink(folder / "real.vornbass", folder / "file link.vornbass");
  fs::create_symlink(fifo, folder / "pipe link.vornbass");
  const std::pair<fs::path, const char*> cases[] = {
      {fifo, kCannotOpen},
      {folder / "pipe link.vornbass", kCannotOpen},
      {"/dev/null", kCannotOpen},
      {folder / "file link.vornbass", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Preset preset{"untouched", {}};
    std::string error = "stale";
    auto read = std::async(std::launch::async, [&] { return readPresetFile(c.first, preset, error); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // A reader blocked in open: a writer end releases it, so the test ends.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      read.wait();
      ADD_FAILURE() << "reading blocked";
      continue;
    }
    EXPECT_EQ(read.get(), c.second == nullptr);
    if (c.second != nullptr) {
      EXPECT_EQ(error, c.second);
      EXPECT_EQ(preset.name, "untouched");
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(preset.values, stored.values);
    }
  }
}
#endif

TEST(PresetFiles, SaveRefusals) {
  TempFolder folder;
  struct Case {
    const char* what;
    fs::path path;
    Preset preset;
    const char* error;
  };
  const Case cases[] = {
      {"ends in separator", folder.path() / "sub" / "", namedPreset("P"), "Choose a preset filename."},
      {"empty path", fs::path(), namedPreset("P"), "Choose a preset filename."},
      {"invalid value first", fs::path(), namedPreset("P", 2.0), "Invalid sound setting. The preset was not saved."},
      {"invalid name", folder / "x.vornbass", namedPreset(" "),
       "Use a non-empty name (up to 512 UTF-8 bytes), without control characters."},
      {"missing folder", folder / "no such folder" / "x.vornbass", namedPreset("P"), kNotWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(savePresetFile(c.path, c.preset, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(folder.names().empty());
  }
}

#ifndef _WIN32
TEST(PresetFiles, ReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempFolder folder;
  const fs::path target = folder / "Old.vornbass";
  const std::vector<uint8_t> old = imageOf(namedPreset("Old"));
  writeBytes(target, old);
  ::chmod(folder.path().c_str(), 0555);
  std::string error;
  EXPECT_FALSE(savePresetFile(target, namedPreset("New"), error));
  ::chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(error, kNotWritable);
  EXPECT_EQ(readBytes(target), old);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"Old.vornbass"});
}
#endif

enum class Fault {
  kStaleOnce, kAllStale, kCreateFails, kCreateNameTooLong, kWriteHalf, kFlushFails, kCloseFails,
  kReplaceFails, kReplaceNameTooLong,
};

// The platform's operations with one step made to fail; counts open handles.
class FaultyOps final : public PresetSaveOps {
 public:
  explicit FaultyOps(Fault fault) : fault_(fault) {}

  CreateResult createNew(const fs::path& path, PresetFileHandle& handle) const override {
    attempts.push_back(path);
    if (fault_ == Fault::kAllStale || (fault_ == Fault::kStaleOnce && attempts.size() == 1)) {
      std::ofstream(path, std::ios::binary) << "stale";
    }
    if (fault_ == Fault::kCreateFails) return CreateResult::kFailed;
    if (fault_ == Fault::kCreateNameTooLong) return CreateResult::kNameTooLong;
    const CreateResult result = real_.createNew(path, handle);
    if (result == CreateResult::kCreated) ++openHandles;
    return result;
  }
  bool writeAll(PresetFileHandle handle, const uint8_t* data, size_t size) const override {
    if (fault_ == Fault::kWriteHalf) {
      real_.writeAll(handle, data, size / 2);
      return false;
    }
    return real_.writeAll(handle, data, size);
  }
  bool flush(PresetFileHandle handle) const override {
    return fault_ != Fault::kFlushFails && real_.flush(handle);
  }
  bool close(PresetFileHandle handle) const override {
    --openHandles;
    return real_.close(handle) && fault_ != Fault::kCloseFails;
  }
  ReplaceResult replace(const fs::path& from, const fs::path& to) const override {
    if (fault_ == Fault::kReplaceFails) return ReplaceResult::kFailed;
    if (fault_ == Fault::kReplaceNameTooLong) return ReplaceResult::kNameTooLong;
    return real_.replace(from, to);
  }
  bool remove(const fs::path& path) const override { return real_.remove(path); }

  mutable std::vector<fs::path> attempts;
  mutable int openHandles = 0;

 private:
  Fault fault_;
  const PresetSaveOps& real_ = platformPresetSaveOps();
};

TEST(PresetFiles, FailedStepsPreserveTheTargetAndLeaveNoTemporary) {
  struct Case {
    const char* what;
    Fault fault;
    const char* error;  // nullptr: the save succeeds
  };
  const Case cases[] = {
      {"stale temporary", Fault::kStaleOnce, nullptr},
      {"64 stale temporaries", Fault::kAllStale, "Cannot create a temporary preset file."},
      {"create fails", Fault::kCreateFails, kNotWritable},
      {"create: name too long", Fault::kCreateNameTooLong, kNameTooLong},
      {"write stops half-way", Fault::kWriteHalf, kNotFinished},
      {"flush fails", Fault::kFlushFails, kNotFinished},
      {"close fails", Fault::kCloseFails, kNotFinished},
      {"replace fails", Fault::kReplaceFails, kNotFinished},
      {"replace: name too long", Fault::kReplaceNameTooLong, kNameTooLong},
  };
  const std::string prefix = ".vornbass-" + std::to_string(currentProcessId()) + "-";
  std::optional<unsigned long> previousCounter;
  for (const Case& c : cases) {
    for (const bool targetExists : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (targetExists ? ", over a file" : ", new file"));
      TempFolder folder;
      const fs::path target = folder / "Bass.vornbass";
      const std::vector<uint8_t> old = imageOf(namedPreset("Old", 0.1));
      if (targetExists) writeBytes(target, old);
      const Preset fresh = namedPreset("New", 0.9);

      FaultyOps ops(c.fault);
      std::string error = "stale";
      EXPECT_EQ(savePresetFileWith(ops, target, fresh, error), c.error == nullptr);
      EXPECT_EQ(error, c.error == nullptr ? "" : c.error);
      EXPECT_EQ(ops.openHandles, 0);

      // Temporary names: in the target's folder, the process ID and one counter value per attempt.
      ASSERT_FALSE(ops.attempts.empty());
      EXPECT_EQ(ops.attempts.size(), c.fault == Fault::kAllStale ? 64u : c.fault == Fault::kStaleOnce ? 2u : 1u);
      const std::string firstName = ops.attempts[0].filename().u8string();
      ASSERT_EQ(firstName.rfind(prefix, 0), 0u) << firstName;
      const unsigned long first = std::stoul(firstName.substr(prefix.size()));
      for (size_t k = 0; k < ops.attempts.size(); ++k) {
        EXPECT_EQ(ops.attempts[k], folder.path() / (prefix + std::to_string(first + k) + ".tmp"));
      }
      // The counter is shared across saves: a later save never reuses a value.
      if (previousCounter) {
        EXPECT_GT(first, *previousCounter);
      }
      previousCounter = first + ops.attempts.size() - 1;

      std::set<std::string> expectedNames;
      if (targetExists || c.error == nullptr) expectedNames.insert("Bass.vornbass");
      // Planted files belong to someone else and stay.
      if (c.fault == Fault::kStaleOnce) expectedNames.insert(ops.attempts[0].filename().u8string());
      if (c.fault == Fault::kAllStale) {
        for (const fs::path& stale : ops.attempts) expectedNames.insert(stale.filename().u8string());
      }
      const std::vector<std::string> names = folder.names();
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames);
      if (c.error == nullptr) {
        EXPECT_EQ(readBytes(target), imageOf(fresh));
      } else if (targetExists) {
        EXPECT_EQ(readBytes(target), old);
      }
    }
  }
}

// The longest name a folder takes is saved and read back; one unit longer is refused with its
// own message and leaves nothing behind. Linux allows 255 bytes of UTF-8; Windows 255 UTF-16
// units (Wine keeps the names as UTF-8 on Linux, so ASCII names are used there).
TEST(PresetFiles, LongestLegalNamesSave) {
  const std::string ending = ".vornbass";
  const auto nameOf = [&](const std::string& unit, size_t units) {
    std::string stem;
    for (size_t k = 0; k < units; ++k) stem += unit;
    return stem + ending;
  };
  struct Case {
    std::string name;
    bool fits;
  };
  std::vector<Case> cases = {
      {nameOf("a", 255 - ending.size()), true},
      {nameOf("a", 256 - ending.size()), false},
  };
#ifndef _WIN32
  // "\xE2\x82\xAC" is the euro sign: 82 of them and the ending make 255 bytes.
  cases.push_back({nameOf("\xE2\x82\xAC", 82), true});
  cases.push_back({nameOf("\xE2\x82\xAC", 82) + "x", false});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name.size() << " bytes");
    TempFolder folder;
    const fs::path target = folder / c.name;
    const Preset preset = namedPreset("Long", 0.4);
    std::string error = "stale";
    EXPECT_EQ(savePresetFile(target, preset, error), c.fits);
    if (c.fits) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(folder.names(), std::vector<std::string>{c.name});
      Preset back;
      ASSERT_TRUE(readPresetFile(target, back, error)) << error;
      EXPECT_EQ(back.values, preset.values);
    } else {
      EXPECT_EQ(error, kNameTooLong);
      EXPECT_TRUE(folder.names().empty());
    }
  }
}

// Saves and reads of one name from several threads all succeed, readers never see a torn file,
// and the end result is one writer's whole file. On Windows a replace must get past readers
// holding the file and other saves replacing it at the same moment. Windows does not replace a
// file while any handle is open on it, so the readers pause between reads, as a preset browser
// does; a reader that never lets go would hold saves off until their retry time ends.
TEST(PresetFiles, ConcurrentSavesLeaveOneWholeFile) {
  TempFolder folder;
  const fs::path target = folder / "Shared.vornbass";
  constexpr int kThreads = 8;
  constexpr int kSavesEach = 25;
  constexpr int kReaders = 2;
  std::atomic<int> reads{0};
  std::vector<Preset> presets;
  for (int t = 0; t < kThreads; ++t) presets.push_back(namedPreset("Writer " + std::to_string(t), 0.1 * t));
  std::string firstError;
  ASSERT_TRUE(savePresetFile(target, presets[0], firstError)) << firstError;

  std::mutex errorsLock;
  std::map<std::string, int> saveErrors;
  std::map<std::string, int> readErrors;
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        Preset p;
        std::string error;
        if (!readPresetFile(target, p, error)) {
          std::lock_guard<std::mutex> hold(errorsLock);
          ++readErrors[error];
        }
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kSavesEach; ++i) {
        std::string error;
        if (!savePresetFile(target, presets[t], error)) {
          std::lock_guard<std::mutex> hold(errorsLock);
          ++saveErrors[error];
        }
      }
    });
  }
  for (std::thread& w : writers) w.join();
  done = true;
  for (std::thread& r : readers) r.join();

  EXPECT_EQ(saveErrors, (std::map<std::string, int>{}));
  EXPECT_EQ(readErrors, (std::map<std::string, int>{}));
  EXPECT_GT(reads, 0);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"Shared.vornbass"});
  Preset last;
  std::string error;
  ASSERT_TRUE(readPresetFile(target, last, error)) << error;
  bool matchesOne = false;
  for (const Preset& p : presets) matchesOne = matchesOne || (p.name == last.name && p.values == last.values);
  EXPECT_TRUE(matchesOne) << last.name;
}

std::vector<std::string> listedNames(const fs::path& folder, std::string& error) {
  std::vector<std::string> names;
  for (const UserPresetEntry& e : listUserPresets(folder, error)) {
    EXPECT_EQ(e.path.parent_path(), folder);
    names.push_back(e.name);
  }
  return names;
}

TEST(PresetFiles, ListingKeepsOnlyPresetFilesDirectlyInTheFolder) {
  TempFolder folder;
  const std::vector<uint8_t> image = imageOf(namedPreset("Inside"));
  for (const char* name : {"b.vornbass", "A.VORNBASS", "c.txt", ".vornbass"}) writeBytes(folder / name, image);
  fs::create_directory(folder / "d.vornbass");
  writeBytes(folder / "d.vornbass" / "nested.vornbass", image);
  std::string error = "stale";
  EXPECT_EQ(listedNames(folder.path(), error), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(error, "");

  // Links count by what they point to: a file yes, a folder or nothing no.
  std::error_code linkError;
  fs::create_symlink(folder / "b.vornbass", folder / "e.vornbass", linkError);
  if (linkError) GTEST_SKIP() << "no symbolic links here";
  fs::create_directory_symlink(folder / "d.vornbass", folder / "f.vornbass");
  fs::create_symlink(folder / "missing", folder / "g.vornbass");
  EXPECT_EQ(listedNames(folder.path(), error), (std::vector<std::string>{"A", "b", "e"}));
  EXPECT_EQ(error, "");
}

TEST(PresetFiles, ListingSortsByBytesIgnoringAsciiCase) {
  TempFolder folder;
  // "\xC3\x84" is an A with diaeresis: a lead byte above 0x7F sorts after every ASCII letter.
  for (const char* name : {"bass1", "\xC3\x84ther", "Bass 2", "zulu", "bass 10", "Bass", "my.preset"}) {
    std::ofstream(folder / (std::string(name) + ".vornbass")) << "damaged";
  }
  std::string error;
  EXPECT_EQ(listedNames(folder.path(), error),
            (std::vector<std::string>{"Bass", "bass 10", "Bass 2", "bass1", "my.preset", "zulu", "\xC3\x84ther"}));
  EXPECT_EQ(error, "");

  // The listing does not look inside; the damage shows only when the file is read.
  Preset preset;
  EXPECT_FALSE(readPresetFile(folder / "zulu.vornbass", preset, error));
  EXPECT_EQ(error, "This is not a Vorn Bass 1.0 .vornbass file.");
}

TEST(PresetFiles, ListingAMissingFolder) {
  TempFolder folder;
  std::string error;
  EXPECT_TRUE(listUserPresets(folder / "absent", error).empty());
  EXPECT_EQ(error, "Cannot open the user preset folder.");
  writeBytes(folder / "plain file", {1});
  EXPECT_TRUE(listUserPresets(folder / "plain file", error).empty());
  EXPECT_EQ(error, "Cannot open the user preset folder.");
}

TEST(PresetFileStem, ReplacesWhatFileSystemsRefuse) {
  EXPECT_EQ(presetFileStem("01 / DEEP / DUB / Abyss"), "01 - DEEP - DUB - Abyss");
  EXPECT_EQ(presetFileStem("a<b>c:d\"e\\f|g?h*i\tj"), "a-b-c-d-e-f-g-h-i-j");
  EXPECT_EQ(presetFileStem("Caf\xc3\xa9 Bass"), "Caf\xc3\xa9 Bass");
}

}  // namespace
}  // namespace bass
