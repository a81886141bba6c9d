// The fixtures of the editor window tests, one for both platforms: views made through the
// module's factory, and bass::Editor linked into the test program. It includes the platform's
// host header (editor_host_win.h or editor_host_x11.h), which names:
//   kHostPlatformType       the platform type the views attach with
//   HostWindow              a top-level window: parent() to attach to, editorWindow() inside it
//   captureWindow(window)   what the screen shows of a window
//   HostRunLoop             the host's loop; pump(ms) serves it for that long
//   HostPlugFrame           the host's plug frame, which resizes the view: hostFrameFor(loop)
//   displayMissing()        why this program can show no window, or an empty text
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "controller/controller.h"
#include "editor/editor.h"
#include "editor_picture.h"
#include "module_fixture.h"
#include "params/identifiers.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "host/hostdoubles.h"
#ifdef _WIN32
#include "editor_host_win.h"
#else
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above, so the X11 tests
// include this header after all others too.
#include "editor_host_x11.h"
#endif

namespace bass::moduletest {

constexpr int kTickWaitMs = 250;  // five refresh ticks

// The window tests need a display. CI always has one (Xvfb, which Wine draws on too), so there a
// missing display fails the tests instead of letting them pass unseen; a developer who runs them
// by hand without one sets VORNBASS_SKIP_WINDOW_TESTS=1 to skip them.
inline void requireDisplay() {
  const std::string missing = displayMissing();
  if (missing.empty()) return;
  const char* skip = std::getenv("VORNBASS_SKIP_WINDOW_TESTS");
  if (skip != nullptr && std::string(skip) == "1") GTEST_SKIP() << missing;
  FAIL() << missing << " (run the tests under xvfb-run, or set VORNBASS_SKIP_WINDOW_TESTS=1 to skip them)";
}

// The controller made through the module's factory, and views made by it.
class EditorViewFixture : public ModuleTest {
 protected:
  void SetUp() override {
    requireDisplay();
    if (IsSkipped() || HasFatalFailure()) return;
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    controller_ = create<Steinberg::Vst::IEditController>(kControllerUid);
    ASSERT_TRUE(controller_);
    ASSERT_EQ(controller_->initialize(&host_), Steinberg::kResultOk);
  }

  void TearDown() override {
    if (controller_) controller_->terminate();
    controller_ = static_cast<Steinberg::Vst::IEditController*>(nullptr);
    ModuleTest::TearDown();
  }

  Steinberg::IPtr<Steinberg::IPlugView> createEditor() {
    Steinberg::IPtr<Steinberg::IPlugView> view =
        Steinberg::owned(controller_->createView(Steinberg::Vst::ViewType::kEditor));
    EXPECT_TRUE(view) << "createView(\"editor\") answered null";
    return view;
  }

  // A new view with the resizing plug frame, attached to host; null after a failure.
  Steinberg::IPtr<Steinberg::IPlugView> attachWithFrame(const HostWindow& host) {
    Steinberg::IPtr<Steinberg::IPlugView> view = createEditor();
    if (!view) return view;
    EXPECT_EQ(view->setFrame(&frame_), Steinberg::kResultOk);
    if (view->attached(host.parent(), kHostPlatformType) != Steinberg::kResultOk) {
      ADD_FAILURE() << "attached refused the host window";
      return Steinberg::IPtr<Steinberg::IPlugView>();
    }
    return view;
  }

  // An attached view drawn for a few ticks, captured from the screen.
  EditorPicture picture(const HostWindow& host, double scale) {
    runLoop_.pump(kTickWaitMs);
    return EditorPicture(captureWindow(host.editorWindow()), scale);
  }

  host::HostApplication host_{"Vorn test host"};
  HostRunLoop runLoop_;
  HostPlugFrame frame_ = hostFrameFor(runLoop_);
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
};

// bass::Editor linked into this program, with a controller made here, attached to a host
// window with the host's plug frame.
class EditorInProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    requireDisplay();
    if (IsSkipped() || HasFatalFailure()) return;
    host = std::make_unique<HostWindow>();
    ASSERT_NE(host->parent(), nullptr);
    controller = Steinberg::owned(new Controller());
    ASSERT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
    controller->setComponentHandler(&handler);
    attachEditor();
  }
  void attachEditor() {
    editor = Steinberg::owned(new Editor(controller));
    editor->setFrame(&frame);
    ASSERT_EQ(editor->attached(host->parent(), kHostPlatformType), Steinberg::kResultOk);
    runLoop.pump(100);
  }
  void TearDown() override {
    if (editor) {
      editor->removed();
      editor->setFrame(nullptr);
    }
    editor = nullptr;
    if (controller) {
      controller->setComponentHandler(nullptr);
      controller->terminate();
    }
    host.reset();
  }

  int controlIndex(const char* label) const {
    const auto& controls = editor->controls();
    for (size_t i = 0; i < controls.size(); ++i) {
      if (std::string(controls[i].label) == label) return static_cast<int>(i);
    }
    return -1;
  }

  std::unique_ptr<HostWindow> host;
  HostRunLoop runLoop;
  HostPlugFrame frame = hostFrameFor(runLoop);
  bass::testing::ComponentHandler handler;
  Steinberg::IPtr<Controller> controller;
  Steinberg::IPtr<Editor> editor;
};

}  // namespace bass::moduletest
