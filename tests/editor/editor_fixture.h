// The editor tests' fixture: a real controller whose edits a component handler records, and
// an editor attached to scripted windows.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/source/fobject.h"
#include "controller/controller.h"
#include "editor/editor.h"
#include "editor_doubles.h"
#include "host/hostdoubles.h"

namespace bass::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host's plug frame: answers a resize request by sizing the view, as hosts do.
class ResizingFrame : public IPlugFrame {
 public:
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
    ++requests;
    return view->onSize(newSize);
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  int requests = 0;
};

// A controller with the editor as its view, a recording component handler, and an editor made
// by it.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = owned(new Controller(&createEditorView));
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    controller->setComponentHandler(&handler);
    editor = owned(new Editor(controller));
  }
  void TearDown() override {
    editor = nullptr;
    controller->setComponentHandler(nullptr);
    controller->terminate();
  }

  // Attaches a scripted window; the pointer stays valid until the editor lets the window go.
  ScriptedWindow* attach(Editor& view, bool* destroyed = nullptr) {
    auto window = std::make_unique<ScriptedWindow>(destroyed);
    ScriptedWindow* raw = window.get();
    EXPECT_EQ(view.attachWindow(std::move(window), &parentWindow, "HWND"), kResultOk);
    return raw;
  }

  ViewRect size() {
    ViewRect r;
    EXPECT_EQ(editor->getSize(&r), kResultTrue);
    return r;
  }

  int parentWindow = 0;  // stands for the host's window handle
  ComponentHandler handler;
  IPtr<Controller> controller;
  IPtr<Editor> editor;
};

}  // namespace bass::testing
