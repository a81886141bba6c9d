// The editor in real Win32 windows, drawn by GDI+ (under Wine and Xvfb here): a small host
// attaches views made through the module's factory, lets the refresh timer run, and reads the
// screen where the layout fixes a colour: the background, the panels, the CUTOFF knob's value
// arc and track, the current tab. Pages other than the first are reached through bass::Editor
// linked into this program, since only clicks (not the view interfaces) change the page.
// Every capture is saved as PNG into the build folder's editor-screenshots.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "editor/editor.h"
#include "editor/eqgraph.h"
#include "editor/layout.h"
#include "editor/palette.h"
#include "editor/win32/gdipluscanvas_win.h"
#include "editor_points.h"
#include "editor_window_fixture.h"
#include "module_fixture.h"
#include "params/identifiers.h"
#include "params/paramtable.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "host/hostdoubles.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::moduletest {
namespace {

std::wstring screenshotPath(const std::string& name) {
  const std::wstring folder = windowsPath(VORNBASS_BINARY_DIR "/editor-screenshots");
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\" + std::wstring(name.begin(), name.end());
}

bool savePicture(const EditorPicture& picture, const std::string& name) {
  return savePng(picture.capture, screenshotPath(name));
}

// The shared fixture as it stands.
class EditorWindowTest : public EditorViewFixture {};

TEST_F(EditorWindowTest, AttachesOnlyToAWindowOfItsPlatformType) {
  HostWindow host;
  ASSERT_NE(host.hwnd, nullptr);
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  for (FIDString type :
       {kPlatformTypeNSView, kPlatformTypeX11EmbedWindowID, "", "hwnd", static_cast<FIDString>(nullptr)}) {
    EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << (type ? type : "null");
    EXPECT_EQ(view->attached(host.hwnd, type), kResultFalse) << (type ? type : "null");
  }
  EXPECT_EQ(view->attached(nullptr, kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(host.editorWindow(), nullptr);

  // After all the refusals the view still attaches.
  ASSERT_EQ(view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  EXPECT_NE(host.editorWindow(), nullptr);
  EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(EditorWindowTest, EachAttachMakesAWindowThatRemovalOrReleaseDestroys) {
  HostWindow host;
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), kCanvasWidth);
  EXPECT_EQ(size.getHeight(), kCanvasHeight);

  ASSERT_EQ(view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  const HWND first = host.editorWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetParent(first), host.hwnd);
  RECT client{};
  GetClientRect(first, &client);
  EXPECT_EQ(client.right, kCanvasWidth);
  EXPECT_EQ(client.bottom, kCanvasHeight);
  pumpMessages(100);
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(host.editorWindow(), nullptr);

  ASSERT_EQ(view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  const HWND second = host.editorWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(IsWindowVisible(second));
  pumpMessages(100);
  // Released by the host while still attached: the window goes with the view.
  view = nullptr;
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(host.editorWindow(), nullptr);
}

TEST_F(EditorWindowTest, TwoEditorsOfOneControllerHaveAWindowEach) {
  HostWindow firstHost;
  HostWindow secondHost;
  IPtr<IPlugView> first = createEditor();
  IPtr<IPlugView> second = createEditor();
  ASSERT_TRUE(first && second);
  // The second attach finds the window class registered already.
  ASSERT_EQ(first->attached(firstHost.hwnd, kPlatformTypeHWND), kResultOk);
  ASSERT_EQ(second->attached(secondHost.hwnd, kPlatformTypeHWND), kResultOk);
  const HWND firstWindow = firstHost.editorWindow();
  const HWND secondWindow = secondHost.editorWindow();
  ASSERT_NE(firstWindow, nullptr);
  ASSERT_NE(secondWindow, nullptr);
  pumpMessages(100);

  EXPECT_EQ(first->removed(), kResultOk);
  EXPECT_FALSE(IsWindow(firstWindow));
  EXPECT_TRUE(IsWindow(secondWindow));
  // The survivor keeps painting: the first host window is gone from the screen above it.
  DestroyWindow(firstHost.hwnd);
  firstHost.hwnd = nullptr;
  RedrawWindow(secondWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EditorPicture survivor = picture(secondHost, 1.0);
  EXPECT_TRUE(survivor.fillAt(4, 4, kPalette.background));
  EXPECT_TRUE(survivor.fillAt(230, 205, kPalette.panel));
  EXPECT_EQ(second->removed(), kResultOk);
}

TEST_F(EditorWindowTest, DrawsTheLayoutAtEachContentScaleAndFollowsTheController) {
  HostWindow host;
  IPtr<IPlugView> view = attachWithFrame(host);
  ASSERT_TRUE(view);
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
  ASSERT_TRUE(scaling);
  const double cutoff = controller_->getParamNormalized(kFilterCutoff);
  ASSERT_GT(cutoff, 0.1);
  ASSERT_LT(cutoff, 0.7);

  struct Case {
    float factor;
    int width;
    int height;
    const char* file;
  };
  for (const Case& c : {Case{1.0f, 1040, 900, "editor-scale-1.png"}, Case{0.5f, 520, 450, "editor-scale-0.5.png"},
                        Case{2.0f, 2080, 1800, "editor-scale-2.png"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(scaling->setContentScaleFactor(c.factor), kResultOk);
    const EditorPicture shown = picture(host, c.factor);
    ASSERT_EQ(shown.capture.width, c.width);
    ASSERT_EQ(shown.capture.height, c.height);
    shown.expectLayout(0, cutoff);
    EXPECT_TRUE(savePicture(shown, c.file));
  }

  // A value set elsewhere (automation, another editor) shows after the next ticks.
  ASSERT_EQ(scaling->setContentScaleFactor(1.0f), kResultOk);
  pumpMessages(kTickWaitMs);
  constexpr double kNewCutoff = 0.8;
  ASSERT_EQ(controller_->setParamNormalized(kFilterCutoff, kNewCutoff), kResultOk);
  // The old track's midpoint comes to lie on the value arc; a loaded machine gets a few more
  // ticks to show it.
  const Point oldTrack = EditorPicture::cutoffArc((cutoff + 1) / 2);
  EditorPicture changed = picture(host, 1.0);
  for (int wait = 0; wait < 10 && !changed.strokeNear(oldTrack.x, oldTrack.y, kPalette.accent); ++wait) {
    changed = picture(host, 1.0);
  }
  EXPECT_TRUE(changed.strokeNear(oldTrack.x, oldTrack.y, kPalette.accent));
  changed.expectCutoffArc(kNewCutoff);
  EXPECT_TRUE(savePicture(changed, "editor-cutoff-changed.png"));

  EXPECT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
}

// The shared fixture as it stands.
class EditorWindowInProcessTest : public EditorInProcessFixture {};

TEST_F(EditorWindowInProcessTest, DrawsEachPageWithItsTab) {
  const double cutoff = controller->getParamNormalized(kFilterCutoff);
  const std::array<Point, kEqCurvePoints> curve = showShapedEqAndSpectrum(*controller);
  for (int page = 0; page < kNumPages; ++page) {
    SCOPED_TRACE(page);
    editor->selectPage(page);
    pumpMessages(kTickWaitMs);
    const EditorPicture shown(captureWindow(host->editorWindow()), 1.0);
    ASSERT_EQ(shown.capture.width, kCanvasWidth);
    shown.expectLayout(page, cutoff);
    if (page == kEqPage) {
      for (int k : {10, 60, 120, 170}) EXPECT_TRUE(shown.strokeNear(curve[k].x, curve[k].y, kPalette.accentWarm)) << k;
      shown.expectSpectrumBars();
    }
    EXPECT_TRUE(savePicture(shown, "editor-page-" + std::to_string(page) + ".png"));
  }
}

TEST_F(EditorWindowInProcessTest, ButtonUpOrLostCaptureEndsAKnobDrag) {
  const HWND window = host->editorWindow();
  ASSERT_NE(window, nullptr);
  const int cutoffKnob = controlIndex("CUTOFF");
  ASSERT_GE(cutoffKnob, 0);
  const std::string end = "end " + std::to_string(kFilterCutoff);

  editor->beginDrag(cutoffKnob, 205);
  EXPECT_EQ(GetCapture(), window);
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(930, 205));
  EXPECT_EQ(editor->dragIndex(), -1);
  EXPECT_NE(GetCapture(), window);
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), end), 1);

  // Another window takes the capture: the drag ends and the capture stays where it went.
  editor->beginDrag(cutoffKnob, 205);
  ASSERT_EQ(GetCapture(), window);
  SetCapture(host->hwnd);
  EXPECT_EQ(editor->dragIndex(), -1);
  EXPECT_EQ(GetCapture(), host->hwnd);
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), end), 2);
  ReleaseCapture();

  // A button release without a drag changes nothing.
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(930, 205));
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), end), 2);
}

// Each editor starts GDI+ when it is made and shuts it down when the host releases it.
TEST(EditorGraphics, EachEditorHoldsOneGdiplusSessionForItsLifetime) {
  IPtr<Controller> controller = owned(new Controller());
  ASSERT_EQ(controller->initialize(nullptr), kResultOk);
  const int before = liveGdiplusSessions();
  {
    IPtr<Editor> first = owned(new Editor(controller));
    IPtr<Editor> second = owned(new Editor(controller));
    EXPECT_EQ(liveGdiplusSessions(), before + 2);
  }
  EXPECT_EQ(liveGdiplusSessions(), before);
  controller->terminate();
}

// Texts fitted on a GDI+ graphics object at a content scale, as the canvas measures them before
// drawing: on a memory device context, since measuring needs no window.
class TextFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gdiplus.token, 0u);
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(Gdiplus::DllExports::GdipCreateFromHDC(dc, &graphics), Gdiplus::Ok);
    Gdiplus::DllExports::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAliasGridFit);
  }
  void TearDown() override {
    if (graphics != nullptr) Gdiplus::DllExports::GdipDeleteGraphics(graphics);
    if (dc != nullptr) DeleteDC(dc);
  }
  void scaleTo(float scale) {
    Gdiplus::DllExports::GdipResetWorldTransform(graphics);
    Gdiplus::DllExports::GdipScaleWorldTransform(graphics, scale, scale, Gdiplus::MatrixOrderPrepend);
  }

  // Shown is the whole text, or a start of it followed by an ellipsis, and fits width.
  static void expectWholeOrCut(const FittedText& fitted, const std::wstring& text, float width) {
    EXPECT_GE(fitted.width, 0);
    EXPECT_LE(fitted.width, width);
    if (fitted.shown == text) return;
    const size_t mark = fitted.shown.size() >= 3 && fitted.shown.compare(fitted.shown.size() - 3, 3, L"...") == 0
                            ? fitted.shown.size() - 3
                            : fitted.shown.size() - 1;
    ASSERT_FALSE(fitted.shown.empty());
    EXPECT_TRUE(fitted.shown.back() == L'\x2026' || fitted.shown.back() == L'.');
    EXPECT_EQ(text.compare(0, mark, fitted.shown, 0, mark), 0);
  }

  GdiplusSession gdiplus;
  HDC dc = nullptr;
  Gdiplus::GpGraphics* graphics = nullptr;
};

std::wstring wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// Every label of the control table in its box (a knob's 76 units, a selector's width), at half,
// full and double size: whole where the narrower face or a size down to 85 % makes it fit, cut
// with an ellipsis otherwise. At full size and above, the labels that overflowed the regular face
// show whole (at half size, hinting widens 4.5 px text too much for some).
TEST_F(TextFitTest, EveryControlLabelShowsWholeOrEndsInAnEllipsis) {
  const std::vector<std::string> mustShowWhole = {"LOW MID FREQ", "HIGH MID GAIN", "HIGH MID FREQ", "COMP RELEASE",
                                                  "PUMP RECOVERY", "MORPH CUTOFF"};
  for (float scale : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    scaleTo(scale);
    int refitted = 0;
    int cut = 0;
    int labels = 0;
    for (const EditorControl& control : controlTable()) {
      if (control.label[0] == '\0') continue;
      SCOPED_TRACE(control.label);
      ++labels;
      const float width = control.isSelector ? control.w : 76.0f;
      const TextStyle style{9, true, control.isSelector ? Align::kLeft : Align::kCentre};
      const std::wstring label = wide(control.label);
      const FittedText fitted = fitText(graphics, label, width, style);
      expectWholeOrCut(fitted, label, width);
      EXPECT_GE(fitted.sizePx, 0.85f * style.sizePx);
      if (fitted.face == TextFace::kNarrow) ++refitted;
      if (fitted.shown != label) ++cut;
      if (scale >= 1 && std::find(mustShowWhole.begin(), mustShowWhole.end(), control.label) != mustShowWhole.end()) {
        EXPECT_EQ(fitted.shown, label);
      }
    }
    std::printf("label fit: scale %g: %d of %d labels too wide for the regular face, %d cut\n", scale, refitted,
                labels, cut);
    std::fflush(stdout);
  }
}

// Texts no fit keeps whole: the longest start that fits with the ellipsis, never half a
// surrogate pair, and nothing at all where not even the ellipsis fits.
TEST_F(TextFitTest, TooLongTextsAreCutAtTheLongestStartThatFits) {
  struct Case {
    std::wstring text;
    float width;
    float sizePx;
    float scale;
  };
  const std::wstring smiles = L"\xd83d\xde00\xd83d\xde00\xd83d\xde00\xd83d\xde00\xd83d\xde00\xd83d\xde00";
  const std::vector<Case> cases = {
      {L"MY VERY OWN USER PRESET NAME THAT GOES ON AND ON FOREVER", 306, 11, 1.0f},
      {L"MY VERY OWN USER PRESET NAME THAT GOES ON AND ON FOREVER", 306, 11, 0.5f},
      {L"COMPRESSOR RELEASE TIME", 76, 9, 2.0f},
      {L"AB" + smiles + smiles + smiles, 40, 11, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    SCOPED_TRACE(c.scale);
    scaleTo(c.scale);
    const FittedText fitted = fitText(graphics, c.text, c.width, TextStyle{c.sizePx, true, Align::kLeft});
    ASSERT_NE(fitted.shown, c.text);
    expectWholeOrCut(fitted, c.text, c.width);
    EXPECT_EQ(fitted.sizePx, c.sizePx);
    const std::wstring ellipsis = fitted.shown.back() == L'.' ? L"..." : L"\x2026";
    const size_t kept = fitted.shown.size() - ellipsis.size();
    ASSERT_LT(kept, c.text.size());
    EXPECT_NE(c.text[kept > 0 ? kept - 1 : 0] & 0xfc00, 0xd800) << "a high surrogate without its pair";
    // One more character (two for a pair) past the spaces dropped at the cut would not fit.
    size_t longer = kept;
    while (c.text[longer] == L' ') ++longer;
    longer += (c.text[longer] & 0xfc00) == 0xd800 ? 2 : 1;
    EXPECT_GT(measureText(graphics, c.text.substr(0, longer) + ellipsis, fitted.face, fitted.sizePx, true), c.width);
  }

  scaleTo(1.0f);
  EXPECT_TRUE(fitText(graphics, L"WIDTH", 3, TextStyle{9, true, Align::kCentre}).shown.empty());
  EXPECT_TRUE(fitText(graphics, L"", 76, TextStyle{9, true, Align::kCentre}).shown.empty());
}

// Answers the next popup menu from inside its modal loop: a thread timer fires there, picks
// item `pick` with the keyboard (on Wine item k takes k + 1 downs), or dismisses the menu when
// pick is negative. A menu still open on a later tick is dismissed, so a test never hangs.
int menuPick = -1;
bool menuKeysSent = false;
UINT_PTR menuTimer = 0;

void CALLBACK answerMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND menu = FindWindowW(L"#32768", nullptr);
  if (menu == nullptr) {
    if (menuKeysSent) KillTimer(nullptr, timer);  // answered and closed
    return;                                       // else not open yet: the next tick tries again
  }
  if (menuPick < 0 || menuKeysSent) {
    EndMenu();
    KillTimer(nullptr, timer);
    return;
  }
  for (int i = 0; i <= menuPick; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  menuKeysSent = true;
}

void answerNextMenuWith(int pick) {
  if (menuTimer != 0) KillTimer(nullptr, menuTimer);
  menuPick = pick;
  menuKeysSent = false;
  menuTimer = SetTimer(nullptr, 0, 100, answerMenu);
}

LPARAM clientPoint(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(EditorWindowInProcessTest, MouseMessagesDragWheelAndSwitchPages) {
  const HWND window = host->editorWindow();
  ASSERT_NE(window, nullptr);
  controller->setParamNormalized(kFilterCutoff, 0.2);
  handler.calls.clear();
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(930, 205));
  SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(930, 155));
  SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(930, 105));
  SendMessageW(window, WM_LBUTTONUP, 0, clientPoint(930, 105));
  ASSERT_GE(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls.front(), "begin 19");
  EXPECT_EQ(handler.calls.back(), "end 19");
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "begin 19"), 1);
  EXPECT_NEAR(controller->getParamNormalized(kFilterCutoff), 0.6, 1e-12);
  EXPECT_NE(GetCapture(), window);

  // One notch on OSC A TUNE: the wheel message carries screen coordinates.
  const double tune = controller->getParamNormalized(kOscATune);
  POINT onTune{437, 415};
  ClientToScreen(window, &onTune);
  SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(onTune.x, onTune.y));
  EXPECT_NEAR(controller->getParamNormalized(kOscATune), tune + 1.0 / 48.0, 1e-12);

  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(400, 335));
  SendMessageW(window, WM_LBUTTONUP, 0, clientPoint(400, 335));
  EXPECT_EQ(editor->page(), 1);
  pumpMessages(kTickWaitMs);
  const EditorPicture shown(captureWindow(window), 1.0);
  EXPECT_TRUE(shown.fillAt(280, 335, kSelectedTabFill));
  EXPECT_TRUE(shown.fillAt(30, 335, kPalette.panel));
}

TEST_F(EditorWindowInProcessTest, MenusAnswerWithTheChosenItemOrNothing) {
  const HWND window = host->editorWindow();
  ASSERT_NE(window, nullptr);
  controller->setParamNormalized(kFilterMode, 0.0);
  handler.calls.clear();
  answerNextMenuWith(2);  // "HIGH-PASS"
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(100, 680));
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 21", "perform 21", "end 21"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterMode), 1.0);

  // The preset menu dismissed without a choice: no edit, the same preset.
  const std::string before = controller->currentPresetDisplayName();
  handler.calls.clear();
  answerNextMenuWith(-1);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(600, 40));
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->currentPresetDisplayName(), before);
}

// A double click as Windows delivers it to a window whose class asks for double clicks: down,
// up, then a double-click message in place of the second down, and up.
TEST_F(EditorWindowInProcessTest, DoubleClickOnStopAllOverOutputStopsOnceAndLeavesOutput) {
  const HWND window = host->editorWindow();
  ASSERT_NE(window, nullptr);
  int x = 0;
  int y = 0;
  overlapOf(*editor, kStopAllButton, controlIndex("OUTPUT"), x, y);
  controller->setParamNormalized(kOutput, 0.3);
  handler.calls.clear();
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(x, y));
  SendMessageW(window, WM_LBUTTONUP, 0, clientPoint(x, y));
  SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, clientPoint(x, y));
  SendMessageW(window, WM_LBUTTONUP, 0, clientPoint(x, y));
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 79", "perform 79", "end 79"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kAllSoundsOff), 1.0);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kOutput), 0.3);
}

// Removes and releases the view from inside the next popup menu, as a host may in one of its
// own messages, which the menu's loop dispatches. A menu still open on a later tick is
// dismissed and noted.
IPtr<Editor>* viewToRemove = nullptr;
bool removedInMenu = false;
bool menuLeftOpen = false;
int sessionsInMenu = -1;

void CALLBACK removeViewInMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  if (FindWindowW(L"#32768", nullptr) == nullptr) return;  // not open yet
  if (removedInMenu) {
    menuLeftOpen = true;
    EndMenu();
    KillTimer(nullptr, timer);
    return;
  }
  EXPECT_EQ((*viewToRemove)->removed(), kResultOk);
  *viewToRemove = nullptr;  // the host's release
  removedInMenu = true;
  sessionsInMenu = liveGdiplusSessions();
}

TEST_F(EditorWindowInProcessTest, ViewRemovedFromInsideAMenuEndsItAndLeavesNothing) {
  editor->removed();
  editor = nullptr;
  const int sessions = liveGdiplusSessions();
  const struct {
    const char* menu;
    int x, y;
  } cases[] = {{"value menu", 100, 680}, {"preset menu", 600, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    attachEditor();
    const HWND window = host->editorWindow();
    ASSERT_NE(window, nullptr);
    viewToRemove = &editor;
    removedInMenu = false;
    menuLeftOpen = false;
    handler.calls.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, removeViewInMenu);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(c.x, c.y));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(removedInMenu) << "no menu opened";
    EXPECT_FALSE(menuLeftOpen) << "the menu stayed open after its view was removed";
    EXPECT_EQ(sessionsInMenu, sessions + 1) << "the editor went while its click was running";
    EXPECT_EQ(liveGdiplusSessions(), sessions) << "the editor outlived the click";
    EXPECT_FALSE(editor);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(host->editorWindow(), nullptr);
  }
  viewToRemove = nullptr;
}

}  // namespace
}  // namespace bass::moduletest
