// The map window on a real web view under X, with local pages only.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>

#include "webbrowser/webbrowser.h"
#include "webview_fixture.h"

namespace {

using namespace std::chrono_literals;

// DrawCurrent keeps every call and shows the last one in the title.
const char kStubPage[] =
    "<html><head><title>start</title><script>"
    "var calls = [];"
    "function DrawCurrent(x, y) { calls.push(x + ',' + y); document.title = 'draw:' + x + ',' + y; }"
    "</script></head><body><div id='map-canvas'></div></body></html>";

// Each test gets a fresh, shown frame whose panel is the parent of every browser host it makes.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "map", wxPoint(0, 0), wxSize(700, 500));
    panel_ = new wxPanel(frame_);
    frame_->Show();
  }
  // Both test hooks are cleared so a failure case cannot carry into the next test. Destroy only
  // schedules the frame's deletion, so the short pump lets that deletion and the hosts' own
  // teardown run before the next SetUp.
  void TearDown() override {
    CWebBrowser::SetEnvironmentStarterForTest(nullptr);
    CWebBrowser::SetViewFactoryForTest(nullptr);
    frame_->Destroy();
    PumpFor(50ms);
  }
  // The test never deletes the returned host. It stays among panel_'s children (see CountViews)
  // and goes with the frame. EXPECT is used instead of ASSERT because gtest's ASSERT macros can
  // only be used in functions returning void.
  CWebBrowser* MakeReady() {
    CWebBrowser* browser = new CWebBrowser();
    EXPECT_TRUE(browser->CreateInParent(panel_, 1));
    EXPECT_TRUE(PumpUntil([&] { return browser->IsReady(); }));
    browser->MoveWindow(10, 10, 320, 240);
    return browser;
  }
  // Waiting for the stub's own title makes sure DrawCurrent is defined in the page before any test
  // calls it.
  void LoadStub(CWebBrowser* browser) {
    browser->NavigateToString(kStubPage);
    ASSERT_TRUE(PumpUntil([&] { return browser->GetTitle() == "start"; }));
  }
  // Each host is a child of panel_ and its web view is a child of the host. Counting grandchildren
  // therefore shows a duplicated view or one left behind after its host was destroyed.
  int CountViews() {
    int views = 0;
    for (wxWindow* child : panel_->GetChildren())
      for (wxWindow* inner : child->GetChildren())
        if (wxDynamicCast(inner, wxWebView)) ++views;
    return views;
  }

  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
};

// The host is made through wx's class-name factory, which checks its dynamic class registration.
// Creation returns before the view exists, and readiness only arrives once events are pumped. The
// data folder is checked under TestHome()/data because main points XDG_DATA_HOME there.
TEST_F(BrowserTest, BecomesReadyAfterTheQueuedCreationSteps) {
  wxObject* made = wxCreateDynamicObject("CWebBrowser");
  ASSERT_NE(wxDynamicCast(made, CWebBrowser), nullptr);
  CWebBrowser* browser = static_cast<CWebBrowser*>(made);
  ASSERT_TRUE(browser->CreateInParent(panel_, 1));
  EXPECT_EQ(browser->GetName(), "EdgeBrowserHost");
  EXPECT_EQ(browser->GetId(), 1);
  EXPECT_FALSE(browser->IsReady());  // the view comes later
  ASSERT_TRUE(PumpUntil([&] { return browser->IsReady(); }));
  EXPECT_EQ(browser->GetParentWnd(), panel_);
  EXPECT_TRUE(browser->GetLastErrorText().empty());
  EXPECT_TRUE(std::filesystem::is_directory(TestHome() + "/data/Korvane/KorvaneData"));
  EXPECT_EQ(CountViews(), 1);
}

// Every call here comes before readiness. The 800 ms pump after readiness gives any replay time to
// show: a callback firing, an "early" title or a location URL.
TEST_F(BrowserTest, CallsBeforeReadyDoNothingAndAreNotReplayed) {
  CWebBrowser* browser = new CWebBrowser();
  ASSERT_TRUE(browser->CreateInParent(panel_, 1));
  browser->MoveWindow(10, 10, 320, 240);
  bool navigated = false;
  browser->Navigate("about:blank", [&] { navigated = true; });
  browser->NavigateToString("<html><head><title>early</title></head></html>");
  browser->ExecuteScript("document.title = 'early script';");
  browser->DrawCurrent(1.0, 2.0);
  ASSERT_TRUE(PumpUntil([&] { return browser->IsReady(); }));
  PumpFor(800ms);
  EXPECT_FALSE(navigated);
  EXPECT_NE(browser->GetTitle(), "early");
  EXPECT_NE(browser->GetTitle(), "early script");
  EXPECT_TRUE(browser->GetLocationURL().empty());
}

// The last three draws are sent back to back, so the page's calls array is what proves their
// order. Coordinates arrive with six decimals: 37.5660483 gives "37.566048" and 126.9779299 gives
// "126.977930".
TEST_F(BrowserTest, TitleReachesTheHostLabelAndMarkerCallsArriveInOrder) {
  CWebBrowser* browser = MakeReady();
  LoadStub(browser);
  ASSERT_TRUE(PumpUntil([&] { return browser->GetLabel() == "start"; }));

  browser->DrawCurrent(37.5660483, 126.9779299);
  ASSERT_TRUE(PumpUntil([&] { return browser->GetTitle() == "draw:37.566048,126.977930"; }));
  const double positions[][2] = {{37.5, 127.0}, {-33.8688, 151.2093}, {51.5, -0.125}};
  for (const auto& p : positions) browser->DrawCurrent(p[0], p[1]);
  ASSERT_TRUE(PumpUntil([&] { return browser->GetTitle() == "draw:51.500000,-0.125000"; }));
  EXPECT_EQ(browser->GetLabel(), "draw:51.500000,-0.125000");
  EXPECT_EQ(EvalScript(browser->GetWebView(), "calls.join(';')"),
            "37.566048,126.977930;37.500000,127.000000;-33.868800,151.209300;51.500000,-0.125000");
}

// The page calls alert, confirm and prompt before setting the title. The title only changes if
// none of these dialogs blocks the script.
TEST_F(BrowserTest, AnAlertInThePageDoesNotStopItsScript) {
  CWebBrowser* browser = MakeReady();
  PumpFor(100ms);  // the creation callback installs the dialog guard
  browser->NavigateToString(
      "<html><head><title>start</title><script>"
      "function DrawCurrent(x, y) { alert(x); confirm(y); prompt(x); document.title = 'after:' + x; }"
      "</script></head><body></body></html>");
  ASSERT_TRUE(PumpUntil([&] { return browser->GetTitle() == "start"; }));
  browser->DrawCurrent(1.5, 2.5);
  EXPECT_TRUE(PumpUntil([&] { return browser->GetTitle() == "after:1.500000"; }));
}

// Neither a thrown error nor a call to an undefined function should disturb the host. The
// following DrawCurrent must still reach the page.
TEST_F(BrowserTest, AThrowingScriptReachesNothing) {
  CWebBrowser* browser = MakeReady();
  LoadStub(browser);
  browser->ExecuteScript("throw new Error('boom');");
  browser->ExecuteScript("javascript:NoSuchFunction('1', '2')");
  browser->DrawCurrent(3.0, 4.0);
  EXPECT_TRUE(PumpUntil([&] { return browser->GetTitle() == "draw:3.000000,4.000000"; }));
}

TEST_F(BrowserTest, NavigateOpensALocalFileAndRunsItsCallbackOnce) {
  CWebBrowser* browser = MakeReady();
  const std::string path = TestHome() + "/page.html";
  std::ofstream(path) << "<html><head><title>file page</title></head><body></body></html>";
  int completed = 0;
  browser->Navigate(path, [&] { ++completed; });
  ASSERT_TRUE(PumpUntil([&] { return completed > 0; }));
  PumpFor(300ms);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(browser->GetLocationURL(), "file://" + path);
  EXPECT_TRUE(PumpUntil([&] { return browser->GetTitle() == "file page"; }));

  browser->Navigate("about:blank");
  ASSERT_TRUE(PumpUntil([&] { return browser->GetLocationURL().empty(); }));
}

// A second InitializeWebView on a ready host clears readiness. Calling it again before the first
// finishes must still end with a single view, and LoadStub shows that the surviving view works.
TEST_F(BrowserTest, ASecondInitializeLeavesOneView) {
  CWebBrowser* browser = MakeReady();
  EXPECT_EQ(CountViews(), 1);
  EXPECT_TRUE(browser->InitializeWebView());
  EXPECT_FALSE(browser->IsReady());
  EXPECT_TRUE(browser->InitializeWebView());  // again before the first finished
  ASSERT_TRUE(PumpUntil([&] { return browser->IsReady(); }));
  PumpFor(300ms);
  EXPECT_EQ(CountViews(), 1);
  LoadStub(browser);
}

// Visibility follows the size at once, but the view's bounds catch up later, so they are polled.
TEST_F(BrowserTest, ZeroSizeHidesTheHostAndARealSizeShowsIt) {
  CWebBrowser* browser = MakeReady();
  EXPECT_TRUE(browser->IsShown());
  browser->MoveWindow(629, 91, 0, 0);
  EXPECT_FALSE(browser->IsShown());
  browser->MoveWindow(629, 91, 464, 265);
  EXPECT_TRUE(browser->IsShown());
  EXPECT_EQ(browser->GetRect(), wxRect(629, 91, 464, 265));
  ASSERT_TRUE(PumpUntil([&] {
    RECT b = browser->GetBounds();
    return b.right - b.left == 464 && b.bottom - b.top == 265;
  }));
}

// NoEngine and EngineRefuses are environment starters that return failure codes. NoView is a view
// factory that yields no view.
HRESULT NoEngine() { return static_cast<HRESULT>(0x80070002u); }
HRESULT EngineRefuses() { return E_FAIL; }
wxWebView* NoView(wxWindow*) { return nullptr; }

// In the two starter cases, CreateAsync is expected to return FALSE. In the factory case it
// returns TRUE and the error is recorded later. In all three the host never becomes ready, the
// created callback never runs, later calls change no title, and the background keeps the system
// window colour.
TEST_F(BrowserTest, FailuresAreRecordedAndLeaveAnEmptyPane) {
  struct Case {
    CWebBrowser::EnvironmentStarter starter;
    CWebBrowser::ViewFactory factory;
    bool created;
    const char* error;
  };
  const Case cases[] = {
      {NoEngine, nullptr, false, CWebBrowser::kNoComponentText},
      {EngineRefuses, nullptr, false, CWebBrowser::kNoEnvironmentText},
      {nullptr, NoView, true, CWebBrowser::kNoWebViewText},
  };
  // The hooks must be set before the host is created. TearDown resets them after the last case.
  for (const Case& c : cases) {
    CWebBrowser::SetEnvironmentStarterForTest(c.starter);
    CWebBrowser::SetViewFactoryForTest(c.factory);
    CWebBrowser* browser = new CWebBrowser();
    bool createdCallback = false;
    RECT rect = {0, 0, 200, 100};
    EXPECT_EQ(browser->CreateAsync(WS_CHILD | WS_VISIBLE, rect, panel_, 2,
                                   [&] { createdCallback = true; }),
              c.created ? TRUE : FALSE);
    EXPECT_TRUE(PumpUntil([&] { return browser->GetLastErrorText() == c.error; }, 3000ms))
        << c.error;
    PumpFor(200ms);
    EXPECT_FALSE(browser->IsReady());
    EXPECT_FALSE(createdCallback);
    browser->NavigateToString(kStubPage);
    browser->DrawCurrent(1, 2);
    EXPECT_TRUE(browser->GetTitle().empty());
    EXPECT_EQ(browser->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    browser->Destroy();
  }
}

// The POST navigation is expected to record kNoPostText at once and load nothing, so the stub's
// title stays.
TEST_F(BrowserTest, PostNavigationIsRecordedNotSent) {
  CWebBrowser* browser = MakeReady();
  LoadStub(browser);
  browser->NavigatePost("http://127.0.0.1:9/", "a=1", "");
  EXPECT_EQ(browser->GetLastErrorText(), CWebBrowser::kNoPostText);
  PumpFor(200ms);
  EXPECT_EQ(browser->GetTitle(), "start");
}

// Round 0 destroys the host while its creation steps are still queued. Round 1 destroys it after
// queued draws, and round 2 adds a reload. Afterwards no view may remain under panel_.
TEST_F(BrowserTest, DestroyingTheHostWithCallsQueuedIsHarmless) {
  for (int round = 0; round < 3; ++round) {
    CWebBrowser* browser = new CWebBrowser();
    ASSERT_TRUE(browser->CreateInParent(panel_, 1));
    if (round > 0) {
      ASSERT_TRUE(PumpUntil([&] { return browser->IsReady(); }));
      browser->MoveWindow(0, 0, 100, 100);
      browser->NavigateToString(kStubPage);
      for (int i = 0; i < 5; ++i) browser->DrawCurrent(i, i);
    }
    if (round == 2) browser->Reload();
    browser->Destroy();  // queued creation steps, title callbacks, script results pending
    PumpFor(400ms);
  }
  EXPECT_EQ(CountViews(), 0);
  // Views kept for their outstanding results are gone once those came in.
  EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.GetCount() == 1; }));
}

}  // namespace
