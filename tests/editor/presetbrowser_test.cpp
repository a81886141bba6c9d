#include <gtest/gtest.h>

#include <fstream>

#include "editor/menus.h"
#include "params/processorstate.h"
#include "editor_fixture.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/presets_testing.h"

namespace bass::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kFactoryCount = 40;

class PresetBrowserTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    window = attach(*editor);
    window->appData = appData.path();
  }
  void TearDown() override {
    editor->removed();
    EditorTest::TearDown();
  }

  fs::path presetFolder() const { return appData.path() / "Vorn Audio" / "Vorn Bass 1.0" / "Presets"; }

  // A user preset file holding factory preset `factory`'s sound under a name of its own.
  fs::path writeUserPreset(const std::string& fileName, int factory, const std::string& storedName = "Stored") {
    fs::create_directories(presetFolder());
    Preset preset = factoryPresets()[static_cast<size_t>(factory)];
    preset.name = storedName;
    const fs::path path = presetFolder() / fs::u8path(fileName);
    std::string error;
    EXPECT_TRUE(savePresetFile(path, preset, error)) << error;
    return path;
  }

  void clickPreviousArrow() { editor->mouseDown({820, 40}); }
  void clickNextArrow() { editor->mouseDown({860, 40}); }
  void clickPresetField() { editor->mouseDown({600, 40}); }
  void clickSaveAs() { editor->mouseDown({650, 80}); }
  void clickLoad() { editor->mouseDown({760, 80}); }
  void clickFolder() { editor->mouseDown({840, 80}); }

  void chooseInDialog(const fs::path& path) {
    window->dialogAnswer.outcome = FileDialogResult::kChosen;
    window->dialogAnswer.path = path;
  }

  presettest::TempFolder appData;
  ScriptedWindow* window = nullptr;
};

TEST_F(PresetBrowserTest, MenuListsFactoryAndUserPresets) {
  ASSERT_EQ(editor->setContentScaleFactor(2.0f), kResultOk);
  controller->applyFactoryPreset(3);
  window->menuAnswers = {105};
  editor->mouseDown({1200, 80});
  ASSERT_EQ(window->menus.size(), 1u);
  EXPECT_FLOAT_EQ(window->menuPositions[0].x, 956);
  EXPECT_FLOAT_EQ(window->menuPositions[0].y, 144);
  const Menu& menu = window->menus[0];
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[0].kind, MenuItem::kSubmenu);
  EXPECT_EQ(menu[0].text, "FACTORY PRESETS");
  ASSERT_EQ(menu[0].items.size(), static_cast<size_t>(kFactoryCount));
  for (int i = 0; i < kFactoryCount; ++i) {
    EXPECT_EQ(menu[0].items[i].id, 100 + i);
    EXPECT_EQ(menu[0].items[i].text, factoryPresets()[i].name);
    EXPECT_EQ(menu[0].items[i].checked, i == 3);
  }
  EXPECT_EQ(menu[1].text, "USER PRESETS");
  ASSERT_EQ(menu[1].items.size(), 1u);
  EXPECT_EQ(menu[1].items[0].text, "No presets yet - use SAVE AS...");
  EXPECT_EQ(menu[1].items[0].id, 0);
  EXPECT_TRUE(menu[1].items[0].grayed);
  EXPECT_EQ(menu[2].kind, MenuItem::kSeparator);
  EXPECT_EQ(menu[3].text, "Save as...");
  EXPECT_EQ(menu[3].id, 1);
  EXPECT_EQ(menu[4].text, "Load file...");
  EXPECT_EQ(menu[5].text, "Open user preset folder");
  EXPECT_EQ(menu[5].id, 3);
  // The choice arrives as one group edit of the sound parameters.
  EXPECT_EQ(handler.calls.front(), "group");
  EXPECT_EQ(handler.calls.back(), "dirty 1");
  EXPECT_EQ(controller->currentFactoryIndex(), 5);
  EXPECT_TRUE(window->messages.empty());

  ASSERT_EQ(editor->setContentScaleFactor(1.0f), kResultOk);
  writeUserPreset("Bass & Drums.vornbass", 7);
  const fs::path second = writeUserPreset("Night.vornbass", 9);
  window->menuAnswers = {1001, 0};
  clickPresetField();
  EXPECT_EQ(controller->presetName(), "Night");
  clickPresetField();
  const Menu& withUsers = window->menus.back();
  ASSERT_EQ(withUsers[1].items.size(), 2u);
  EXPECT_EQ(withUsers[1].items[0].text, "Bass & Drums") << "menu texts are plain: a window escapes them itself";
  EXPECT_EQ(withUsers[1].items[1].id, 1001);
  EXPECT_TRUE(withUsers[1].items[1].checked);
  EXPECT_FALSE(withUsers[1].items[0].checked);
  for (const MenuItem& item : withUsers[0].items) EXPECT_FALSE(item.checked) << "a user preset is current";
}

#ifndef _WIN32
// A Linux file name may hold any bytes; the menu shows the ill-formed ones as U+FFFD and still
// answers with the file.
TEST_F(PresetBrowserTest, MenuShowsFileNamesWithInvalidUtf8) {
  writeUserPreset("A.vornbass", 2);
  writeUserPreset("B \xff\xe2\x82.vornbass", 3);
  writeUserPreset("C.vornbass", 4);
  window->menuAnswers = {kMenuFirstUserPreset + 2};
  clickPresetField();
  ASSERT_EQ(window->menus.size(), 1u);
  const std::vector<MenuItem>& user = window->menus[0][1].items;
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user[1].text, "B \xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(user[2].text, "C");
  EXPECT_EQ(controller->presetName(), "C");
}
#endif

TEST_F(PresetBrowserTest, ArrowsStepThroughFactoryThenUserPresetsAndWrap) {
  enum Start { kFactory, kUser, kCustom, kNamed };
  const struct {
    bool withUsers;
    Start start;
    int index;  // factory index, or user entry
    int direction;
    const char* expectedUser;  // null: factory preset expectedFactory
    int expectedFactory;
  } cases[] = {
      {false, kFactory, 39, +1, nullptr, 0},   {false, kFactory, 0, -1, nullptr, 39},
      {false, kFactory, 12, +1, nullptr, 13},  {false, kCustom, 0, +1, nullptr, 0},
      {false, kCustom, 0, -1, nullptr, 0},     {true, kFactory, 39, +1, "Alpha", -1},
      {true, kUser, 1, +1, nullptr, 0},        {true, kFactory, 0, -1, "Beta", -1},
      {true, kUser, 0, +1, "Beta", -1},        {true, kNamed, 0, +1, nullptr, 0},
      {true, kNamed, 0, -1, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "users " << c.withUsers << " start " << c.start << " index " << c.index
                                      << " direction " << c.direction);
    fs::remove_all(presetFolder());
    std::vector<fs::path> users;
    if (c.withUsers) {
      users.push_back(writeUserPreset("Alpha.vornbass", 20));
      users.push_back(writeUserPreset("Beta.vornbass", 21));
    }
    switch (c.start) {
      case kFactory: controller->applyFactoryPreset(c.index); break;
      case kUser: editor->presetBrowser().loadPresetFile(users[static_cast<size_t>(c.index)]); break;
      case kCustom:
        controller->applyFactoryPreset(0);
        controller->setParamNormalized(kFilterCutoff, 0.123456);
        break;
      case kNamed: {
        Preset named{"COMPARE A", controller->snapshotValues()};
        controller->adoptPreset(named);
        break;
      }
    }
    c.direction > 0 ? clickNextArrow() : clickPreviousArrow();
    if (c.expectedUser != nullptr) {
      EXPECT_EQ(controller->presetName(), c.expectedUser);
      EXPECT_EQ(controller->currentPresetDisplayName(), c.expectedUser);
    } else {
      EXPECT_EQ(controller->presetName(), "");
      EXPECT_EQ(controller->currentFactoryIndex(), c.expectedFactory);
    }
    EXPECT_TRUE(window->messages.empty());
  }
}

// A host loads a factory preset file: the processor state of its sound, then the controller
// state that names it. The editor shows it as the factory preset it is, and ">" goes on to the
// next one.
TEST_F(PresetBrowserTest, AFactoryPresetLoadedByTheHostKeepsItsCaptionAndPlace) {
  const Preset& tunnel = factoryPresets()[11];
  MemoryStream component;
  ASSERT_EQ(writeProcessorState(&component, tunnel.values), kResultOk);
  MemoryStream own;
  IPtr<Controller> writer = owned(new Controller());
  writer->initialize(nullptr);
  ASSERT_TRUE(writer->applyPreset(tunnel));
  ASSERT_EQ(writer->getState(&own), kResultOk);
  writer->terminate();
  component.seek(0, IBStream::kIBSeekSet, nullptr);
  own.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(controller->setComponentState(&component), kResultOk);
  ASSERT_EQ(controller->setState(&own), kResultOk);

  RecordingCanvas canvas;
  editor->paint(canvas, 1040, 900);
  EXPECT_NE(canvas.text(tunnel.name), nullptr);
  EXPECT_NE(canvas.text("40 FACTORY PRESETS"), nullptr);
  EXPECT_EQ(canvas.text("USER PRESET"), nullptr);
  clickNextArrow();
  EXPECT_EQ(controller->currentFactoryIndex(), 12);
}

// User presets A, B (damaged) and C: an arrow that cannot load B shows its error once and the
// next click in either direction moves on from B's place, unless the sound changed meanwhile.
TEST_F(PresetBrowserTest, ArrowsMoveOnPastAnUnloadablePreset) {
  const struct {
    const char* start;
    int first;   // direction of the click that reaches B
    int second;  // direction of the click after it
    bool editBetween;
    const char* expected;
  } cases[] = {
      {"A", +1, +1, false, "C"},
      {"C", -1, -1, false, "A"},
      {"A", +1, -1, false, "A"},
      {"A", +1, +1, true, "A"},  // an edit in between: the step starts again from A and fails again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.start << " " << c.first << " then " << c.second
                                      << (c.editBetween ? " with an edit" : ""));
    fs::remove_all(presetFolder());
    const fs::path a = writeUserPreset("A.vornbass", 20);
    writeUserPreset("B.vornbass", 21);
    const fs::path cPath = writeUserPreset("C.vornbass", 22);
    std::ofstream(presetFolder() / "B.vornbass", std::ios::binary | std::ios::trunc) << "damaged";
    window->messages.clear();
    editor->presetBrowser().loadPresetFile(std::string(c.start) == "A" ? a : cPath);
    ASSERT_EQ(controller->presetName(), c.start);

    c.first > 0 ? clickNextArrow() : clickPreviousArrow();
    EXPECT_EQ(controller->presetName(), c.start) << "the damaged preset replaced the sound";
    EXPECT_EQ(window->messages.size(), 1u);
    if (c.editBetween) controller->setParamNormalized(kFilterCutoff, 0.123456);
    c.second > 0 ? clickNextArrow() : clickPreviousArrow();
    EXPECT_EQ(controller->presetName(), c.expected);
    EXPECT_EQ(window->messages.size(), c.editBetween ? 2u : 1u);
  }
}

TEST_F(PresetBrowserTest, SuggestsASafeFileName) {
  const std::vector<Preset>& factory = factoryPresets();
  const struct {
    std::string name;
    int factoryIndex;
    std::string expected;
  } cases[] = {
      {"", -1, "My Bass.vornbass"},
      {"Night Shift", 2, "Night Shift.vornbass"},
      {"a<b>c:d\"e/f\\g|h?i*j\x01k\x1fl", -1, "a-b-c-d-e-f-g-h-i-j-k-l.vornbass"},
      {"B\xc3\xa4sse \xe2\x99\xaa", -1, "B\xc3\xa4sse \xe2\x99\xaa.vornbass"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestedPresetFileName(c.name, factory, c.factoryIndex), c.expected);
  std::string slashed = factory[0].name;
  ASSERT_NE(slashed.find('/'), std::string::npos);
  for (char& ch : slashed) ch = ch == '/' ? '-' : ch;
  EXPECT_EQ(suggestedPresetFileName("", factory, 0), slashed + ".vornbass");
}

TEST_F(PresetBrowserTest, SaveAsWritesTheFileAndMakesItTheCurrentPreset) {
  controller->applyFactoryPreset(4);
  controller->setParamNormalized(kFilterCutoff, 0.321);  // now "CUSTOM / MODIFIED"
  const fs::path target = presetFolder() / "Night.vornbass";
  chooseInDialog(target);
  clickSaveAs();
  ASSERT_EQ(window->dialogs.size(), 1u);
  EXPECT_TRUE(window->dialogs[0].save);
  EXPECT_EQ(window->dialogs[0].folder, presetFolder());
  EXPECT_EQ(window->dialogs[0].suggestedName, "My Bass.vornbass");
  // The texts the dialog shows come with the request.
  EXPECT_EQ(window->dialogRequests[0].title, "Save Vorn Bass 1.0 preset - choose a name");
  EXPECT_EQ(window->dialogRequests[0].filterName, "Vorn Bass 1.0 presets");
  EXPECT_EQ(window->dialogRequests[0].extension, "vornbass");
  EXPECT_TRUE(window->messages.empty());
  EXPECT_EQ(controller->presetName(), "Night");
  EXPECT_EQ(controller->currentPresetDisplayName(), "Night");
  Preset saved;
  std::string error;
  ASSERT_TRUE(readPresetFile(target, saved, error)) << error;
  EXPECT_EQ(saved.name, "Night");
  EXPECT_DOUBLE_EQ(saved.values[kFilterCutoff], 0.321);

  // Saving over it replaces the file with the new sound; the suggestion is the current name.
  controller->setParamNormalized(kFilterCutoff, 0.654);
  clickSaveAs();
  EXPECT_EQ(window->dialogs.back().suggestedName, "Night.vornbass");
  ASSERT_TRUE(readPresetFile(target, saved, error)) << error;
  EXPECT_DOUBLE_EQ(saved.values[kFilterCutoff], 0.654);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(presetFolder())) names.push_back(entry.path().filename().u8string());
  EXPECT_EQ(names, std::vector<std::string>{"Night.vornbass"});
}

TEST_F(PresetBrowserTest, FailedDialogsAndFilesShowOneMessageAndChangeNothing) {
  controller->applyFactoryPreset(6);
  const std::vector<std::string> noEdits;
  fs::create_directories(presetFolder() / "Folder.vornbass");
  const fs::path corrupt = presetFolder() / "Corrupt.vornbass";
  presettest::writeBytes(corrupt, {'V', 'O', 'R', 'N', 'B', 'S', '1', '0', 1, 0});
  const fs::path blankName = writeUserPreset("   .vornbass", 8);
  const struct {
    const char* what;
    bool save;
    FileDialogResult::Outcome outcome;
    fs::path path;
    const char* message;  // null: none
  } cases[] = {
      {"cancelled save", true, FileDialogResult::kCancelled, {}, nullptr},
      {"cancelled load", false, FileDialogResult::kCancelled, {}, nullptr},
      {"dialog failed", true, FileDialogResult::kFailed, {}, "The file dialog could not be opened."},
      {"wrong extension on save", true, FileDialogResult::kChosen, presetFolder() / "Night.txt",
       "Please use the .vornbass file extension."},
      {"wrong extension on load", false, FileDialogResult::kChosen, presetFolder() / "Night.vornbass.bak",
       "Please use the .vornbass file extension."},
      {"save that cannot replace the target", true, FileDialogResult::kChosen, presetFolder() / "Folder.vornbass",
       "Cannot finish saving. The previous preset was preserved."},
      {"corrupt file", false, FileDialogResult::kChosen, corrupt, "This is not a Vorn Bass 1.0 .vornbass file."},
      {"missing file", false, FileDialogResult::kChosen, presetFolder() / "Gone.vornbass",
       "Cannot open this preset file."},
      {"name refused by the preset validation", false, FileDialogResult::kChosen, blankName,
       "Invalid preset name or settings. The current sound was kept."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->messages.clear();
    handler.calls.clear();
    window->dialogAnswer = {c.outcome, c.path};
    c.save ? clickSaveAs() : clickLoad();
    if (c.message == nullptr) {
      EXPECT_TRUE(window->messages.empty());
    } else {
      EXPECT_EQ(window->messages, std::vector<std::string>{c.message});
      EXPECT_EQ(window->messageTitle, "Vorn Bass 1.0 - Presets");
    }
    EXPECT_EQ(handler.calls, noEdits);
    EXPECT_EQ(controller->presetName(), "");
    EXPECT_EQ(controller->currentFactoryIndex(), 6);
  }
  EXPECT_FALSE(fs::exists(presetFolder() / "Night.txt"));
  EXPECT_TRUE(fs::is_directory(presetFolder() / "Folder.vornbass"));
}

TEST_F(PresetBrowserTest, LoadTakesTheFileNameAsThePresetName) {
  const fs::path path = writeUserPreset("Other.VORNBASS", 11, "Stored inside");
  chooseInDialog(path);
  clickLoad();
  EXPECT_FALSE(window->dialogs[0].save);
  EXPECT_EQ(window->dialogs[0].suggestedName, "");
  EXPECT_EQ(window->dialogRequests[0].title, "Load Vorn Bass 1.0 preset");
  EXPECT_TRUE(window->messages.empty());
  EXPECT_EQ(controller->presetName(), "Other");
  EXPECT_EQ(controller->snapshotValues()[kFilterCutoff], factoryPresets()[11].values[kFilterCutoff]);
  EXPECT_EQ(handler.calls.front(), "group");
}

// Windows file names are UTF-16 and may hold an unpaired surrogate, which no UTF-8 preset name
// can carry: such a name is refused like any other invalid one.
TEST_F(PresetBrowserTest, FileNameThatIsNotValidUtf16IsRefused) {
  if (sizeof(fs::path::value_type) != 2) GTEST_SKIP() << "file names are bytes on this platform";
  fs::path::string_type name;
  name.push_back(static_cast<fs::path::value_type>(0xD800));
  for (char c : std::string("Bass.vornbass")) name.push_back(static_cast<fs::path::value_type>(c));
  const fs::path path = presetFolder() / fs::path(name);
  fs::create_directories(presetFolder());
  // Some file systems cannot store such a name at all; then only the save can be tried.
  Preset preset = factoryPresets()[3];
  preset.name = "Stored";
  std::string error;
  const bool stored = savePresetFile(path, preset, error);
  controller->applyFactoryPreset(5);
  handler.calls.clear();
  for (bool save : {true, false}) {
    if (!save && !stored) continue;
    window->messages.clear();
    chooseInDialog(path);
    save ? clickSaveAs() : clickLoad();
    EXPECT_EQ(window->messages,
              std::vector<std::string>{"Invalid preset name or settings. The current sound was kept."});
  }
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->currentFactoryIndex(), 5);
  Preset onDisk;
  if (stored) {
    ASSERT_TRUE(readPresetFile(path, onDisk, error));
    EXPECT_EQ(onDisk.name, "Stored") << "the refused save left the file alone";
  } else {
    EXPECT_FALSE(readPresetFile(path, onDisk, error)) << "the refused save wrote nothing";
  }
}

// Without any file dialog (Linux with no portal and no dialog program) SAVE AS still saves, in
// the user folder under the suggested name, never over an existing file, and says where.
TEST_F(PresetBrowserTest, SaveAsWithoutAFileDialogSavesUnderAFreeNameAndSaysWhere) {
  window->dialogAnswer.outcome = FileDialogResult::kUnavailable;
  writeUserPreset("My Bass.vornbass", 1);
  writeUserPreset("My Bass 2.vornbass", 2);
  const struct {
    int factory;  // -1: a modified sound
    std::string saved;
  } cases[] = {{-1, "My Bass 3"},
               {-1, "My Bass 4"},
               {9, fs::u8path(suggestedPresetFileName("", factoryPresets(), 9)).stem().u8string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    if (c.factory >= 0) {
      controller->applyFactoryPreset(c.factory);
    } else {
      controller->applyFactoryPreset(4);
      controller->setParamNormalized(kFilterCutoff, 0.321);
    }
    window->messages.clear();
    const NormalizedValues before = controller->snapshotValues();
    clickSaveAs();
    const fs::path saved = presetFolder() / fs::u8path(c.saved + ".vornbass");
    Preset onDisk;
    std::string error;
    ASSERT_TRUE(readPresetFile(saved, onDisk, error)) << error;
    EXPECT_EQ(onDisk.values, before);
    EXPECT_EQ(controller->snapshotValues(), before) << "saving changes no parameter";
    EXPECT_EQ(controller->presetName(), c.saved);
    ASSERT_EQ(window->messages.size(), 1u);
    const std::string& message = window->messages[0];
    EXPECT_NE(message.find("\"" + c.saved + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(presetFolder().u8string()), std::string::npos) << message;
#ifndef _WIN32
    EXPECT_EQ(message.find("Windows"), std::string::npos) << message;
#endif
  }
  // The files that were there keep their sounds.
  for (const auto& [name, factory] : {std::pair<const char*, int>{"My Bass", 1}, {"My Bass 2", 2}}) {
    Preset onDisk;
    std::string error;
    ASSERT_TRUE(readPresetFile(presetFolder() / (std::string(name) + ".vornbass"), onDisk, error)) << error;
    EXPECT_EQ(onDisk.values[kFilterCutoff], factoryPresets()[static_cast<size_t>(factory)].values[kFilterCutoff]);
  }
}

// LOAD without any file dialog says what is missing and offers the user presets in the menu.
TEST_F(PresetBrowserTest, LoadWithoutAFileDialogOffersTheUserPresetsInTheMenu) {
  window->dialogAnswer.outcome = FileDialogResult::kUnavailable;
  writeUserPreset("Deep.vornbass", 12);
  controller->applyFactoryPreset(2);
  window->menuAnswers = {kMenuFirstUserPreset};
  clickLoad();
  ASSERT_EQ(window->messages.size(), 1u);
  EXPECT_NE(window->messages[0].find("preset menu"), std::string::npos) << window->messages[0];
  ASSERT_EQ(window->menus.size(), 1u);
  EXPECT_EQ(controller->presetName(), "Deep");
  EXPECT_EQ(controller->snapshotValues()[kFilterCutoff], factoryPresets()[12].values[kFilterCutoff]);

  // Dismissing the menu changes nothing.
  window->messages.clear();
  handler.calls.clear();
  clickLoad();
  EXPECT_EQ(window->menus.size(), 2u);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->presetName(), "Deep");
}

TEST_F(PresetBrowserTest, FolderProblemsAreReportedAndTheBrowserGoesOn) {
#ifdef _WIN32
  const std::string noUserFolder = "Cannot locate your Windows user folder.";
  const std::string cannotOpen = "Cannot open the preset folder in Explorer.";
#else
  // Names of another system's parts mean nothing here.
  const std::string noUserFolder = "Cannot locate your home folder.";
  const std::string cannotOpen = "Cannot open the preset folder in the file manager.";
#endif
  window->shellOpens = false;
  clickFolder();
  EXPECT_EQ(window->messages, std::vector<std::string>{cannotOpen});
  ASSERT_EQ(window->openedFolders.size(), 1u);
  EXPECT_EQ(window->openedFolders[0], presetFolder());
  EXPECT_TRUE(fs::is_directory(presetFolder())) << "created with its parents";

  window->appData.clear();
  window->messages.clear();
  clickFolder();
  clickPresetField();  // the menu still opens, with no user presets
  controller->applyFactoryPreset(2);
  clickNextArrow();  // and the arrows still step
  EXPECT_EQ(window->messages, std::vector<std::string>(3, noUserFolder));
  EXPECT_EQ(window->menus.size(), 1u);
  EXPECT_EQ(controller->currentFactoryIndex(), 3);

  presettest::TempFolder other;
  presettest::writeBytes(other / "Vorn Audio", {1});  // a file where the folder should be
  window->appData = other.path();
  window->messages.clear();
  clickFolder();
  EXPECT_EQ(window->messages, std::vector<std::string>{"Cannot create your user preset folder."});
}

TEST_F(PresetBrowserTest, CompareFlipsBetweenTwoSoundsAndCopyMakesThemEqual) {
  controller->applyFactoryPreset(1);
  IPtr<Editor> view = owned(new Editor(controller));  // opened on factory preset 1
  attach(*view);
  controller->setParamNormalized(kFilterCutoff, 0.77);  // the edited sound
  view->mouseDown({80, 290});
  EXPECT_EQ(view->presetBrowser().abCurrent(), 1);
  EXPECT_EQ(controller->presetName(), "COMPARE B");
  EXPECT_EQ(controller->currentPresetDisplayName(), "COMPARE B");
  EXPECT_EQ(controller->getParamNormalized(kFilterCutoff), factoryPresets()[1].values[kFilterCutoff]);
  view->mouseDown({80, 290});
  EXPECT_EQ(view->presetBrowser().abCurrent(), 0);
  EXPECT_EQ(controller->presetName(), "COMPARE A");
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), 0.77);

  // The gap between the buttons counts as copy: both slots hold the sound, nothing moves.
  handler.calls.clear();
  view->mouseDown({137, 290});
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(view->presetBrowser().abSlots()[0], view->presetBrowser().abSlots()[1]);
  view->mouseDown({80, 290});
  EXPECT_EQ(controller->presetName(), "COMPARE B");
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), 0.77);

  // After a compare the arrows start over at factory preset 0.
  clickNextArrow();
  EXPECT_EQ(controller->currentFactoryIndex(), 0);
  view->removed();
}

TEST_F(PresetBrowserTest, LocksKeepTheirParametersThroughPresetsAndCompare) {
  controller->applyFactoryPreset(0);
  IPtr<Editor> view = owned(new Editor(controller));
  attach(*view);
  controller->setParamNormalized(kLockSub, 1.0);
  controller->setParamNormalized(kSubLevel, 0.05);
  controller->setParamNormalized(kFilterCutoff, 0.66);
  view->mouseDown({80, 290});  // to B, opened with factory 0's sub level
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kSubLevel), 0.05);
  EXPECT_EQ(controller->getParamNormalized(kFilterCutoff), factoryPresets()[0].values[kFilterCutoff]);
  view->mouseDown({80, 290});  // back to A: slot B was left with the locked value in it
  EXPECT_DOUBLE_EQ(view->presetBrowser().abSlots()[1][kSubLevel], 0.05);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), 0.66);

  controller->setParamNormalized(kLockPump, 1.0);
  controller->setParamNormalized(kPumpDepth, 0.11);
  window->menuAnswers = {100 + 17};
  clickPresetField();
  const Preset& chosen = factoryPresets()[17];
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    const bool locked = (id >= kSubLevel && id <= kSubRelease) || (id >= kPumpMode && id <= kSidechainRelease);
    if (!locked) {
      EXPECT_EQ(controller->getParamNormalized(id), chosen.values[id]) << id;
    }
  }
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kSubLevel), 0.05);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kPumpDepth), 0.11);

  // A lock switch is a selector: its menu sends one edit of its own id and nothing else.
  handler.calls.clear();
  window->menuAnswers = {200};
  editor->mouseDown({900, 290});
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 77", "perform 77", "end 77"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kLockPump), 0.0);
  view->removed();
}

// A host may remove and release the view while a menu or dialog of a click is open (on Windows
// their loops run the host's messages). The click then ends touching nothing: no edit, no file,
// no further message; the window leaves at once and its object once the click has returned.
// A platform whose menus do not wait (X11) answers after the click has returned: the choice is
// applied then, as the same edits; a view removed before the answer sends nothing.
TEST_F(PresetBrowserTest, MenusThatAnswerLaterApplyTheChoiceThen) {
  window->deferMenus = true;
  controller->setParamNormalized(kFilterMode, 0.0);
  handler.calls.clear();
  window->menuAnswers = {202, kMenuFirstFactoryPreset + 4};
  editor->mouseDown({100, 680});  // FILTER MODE
  EXPECT_TRUE(handler.calls.empty()) << "an edit before the menu answered";
  window->finishMenu();
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 21", "perform 21", "end 21"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterMode), 1.0);

  clickPresetField();
  EXPECT_NE(controller->currentFactoryIndex(), 4);
  const int invalidations = window->invalidations;
  window->finishMenu();
  EXPECT_EQ(controller->currentFactoryIndex(), 4);
  EXPECT_GT(window->invalidations, invalidations);

  for (const auto& click : {std::make_pair(100, 680), std::make_pair(600, 40)}) {
    IPtr<Editor> view = owned(new Editor(controller));
    bool destroyed = false;
    ScriptedWindow* scripted = attach(*view, &destroyed);
    scripted->appData = appData.path();
    scripted->deferMenus = true;
    scripted->menuAnswers = {201};
    handler.calls.clear();
    view->mouseDown({click.first, click.second});
    ASSERT_TRUE(scripted->pendingMenu) << "no menu open";
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(destroyed) << "the window, and the menu's answer with it, outlived the view";
    EXPECT_TRUE(handler.calls.empty()) << ::testing::PrintToString(handler.calls);
  }
}

TEST_F(PresetBrowserTest, ViewRemovedWhileAMenuOrDialogIsOpenEndsTheClickUntouched) {
  const fs::path existing = writeUserPreset("Existing.vornbass", 7);
  const struct {
    const char* what;
    int x, y;
    void (*script)(ScriptedWindow&, const fs::path& folder, const fs::path& existing);
  } cases[] = {
      {"value menu", 100, 680, [](ScriptedWindow& w, const fs::path&, const fs::path&) { w.menuAnswers = {202}; }},
      {"preset menu", 600, 40,
       [](ScriptedWindow& w, const fs::path&, const fs::path&) { w.menuAnswers = {kMenuFirstFactoryPreset + 3}; }},
      {"save dialog", 650, 80,
       [](ScriptedWindow& w, const fs::path& folder, const fs::path&) {
         w.dialogAnswer = {FileDialogResult::kChosen, folder / "New.vornbass"};
       }},
      {"load dialog", 760, 80,
       [](ScriptedWindow& w, const fs::path&, const fs::path& file) {
         w.dialogAnswer = {FileDialogResult::kChosen, file};
       }},
      {"message before the step", 860, 40, [](ScriptedWindow& w, const fs::path&, const fs::path&) { w.appData.clear(); }},
      {"folder that fails to open", 840, 80,
       [](ScriptedWindow& w, const fs::path&, const fs::path&) { w.shellOpens = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller->applyFactoryPreset(1);
    const std::string preset = controller->currentPresetDisplayName();
    const double filterMode = controller->getParamNormalized(kFilterMode);
    IPtr<Editor> view = owned(new Editor(controller));
    bool destroyed = false;
    ScriptedWindow* scripted = attach(*view, &destroyed);
    scripted->appData = appData.path();
    c.script(*scripted, presetFolder(), existing);
    bool destroyedInside = true;
    int closesInside = 0;
    scripted->whileOpen = [&] {
      EXPECT_EQ(view->removed(), kResultOk);
      view = nullptr;  // the host's release
      destroyedInside = destroyed;
      closesInside = scripted->closes;
      scripted->whileOpen = [] { ADD_FAILURE() << "the removed window was asked for a menu or dialog"; };
    };
    handler.calls.clear();
    Editor* clicked = view.get();
    clicked->mouseDown({c.x, c.y});
    EXPECT_FALSE(view) << "nothing was opened";
    EXPECT_FALSE(destroyedInside) << "the window object went while its call was running";
    EXPECT_EQ(closesInside, 1);
    EXPECT_TRUE(destroyed) << "the window outlived the click";
    EXPECT_TRUE(handler.calls.empty()) << ::testing::PrintToString(handler.calls);
    EXPECT_EQ(controller->currentPresetDisplayName(), preset);
    EXPECT_EQ(controller->getParamNormalized(kFilterMode), filterMode);
    EXPECT_FALSE(fs::exists(presetFolder() / "New.vornbass"));
  }
}

}  // namespace
}  // namespace bass::testing
