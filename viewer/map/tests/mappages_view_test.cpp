// The real map pages in the main dialog's map window, with the map services
// replaced by recording stubs (no network: the service address is a closed
// port on this machine), and the dialog's map connection.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/webview.h>

#include <cstdlib>

#include "mapconnect.h"
#include "platform/folders.h"
#include "platform/internet.h"
#include "platform/profile.h"
#include "webbrowser/webbrowser.h"
#include "webview_fixture.h"

namespace {

using namespace std::chrono_literals;

// Stand-ins for the two services' script interfaces: every call is recorded
// in __calls, the objects keep what the page gave them.
const char kGoogleStub[] = R"js(
window.__calls = [];
window.google = { maps: {
  MapTypeId: { ROADMAP: 'roadmap' },
  LatLng: function (lat, lng) { this.lat = lat; this.lng = lng; },
  Map: function (element, options) {
    window.__map = this;
    this.element = element; this.zoom = options.zoom; this.center = options.center;
    this.mapTypeId = options.mapTypeId;
    this.panTo = function (p) { this.center = p; __calls.push('panTo ' + p.lat + ' ' + p.lng); };
    __calls.push('Map ' + element.id + ' ' + options.zoom + ' ' + options.mapTypeId);
  },
  Marker: function (options) {
    window.__marker = this;
    this.position = options.position; this.map = options.map;
    this.setPosition = function (p) { this.position = p; __calls.push('setPosition ' + p.lat + ' ' + p.lng); };
    __calls.push('Marker ' + options.position.lat + ' ' + options.position.lng);
  }
} };
)js";

// The Baidu stub takes points longitude first and records each control's kind, anchor and type, so
// the tests can check argument order.
const char kBaiduStub[] = R"js(
window.__calls = [];
window.BMAP_ANCHOR_TOP_LEFT = 'top-left';
window.BMAP_ANCHOR_BOTTOM_RIGHT = 'bottom-right';
window.BMAP_NAVIGATION_CONTROL_SMALL = 'small';
window.BMap = {
  Point: function (lng, lat) { this.lng = lng; this.lat = lat; },
  Map: function (id) {
    window.__map = this;
    this.zoom = 0;
    this.enableScrollWheelZoom = function (on) { __calls.push('wheel ' + on); };
    this.centerAndZoom = function (p, z) { this.center = p; this.zoom = z; __calls.push('centerAndZoom ' + p.lng + ' ' + p.lat + ' ' + z); };
    this.getZoom = function () { return this.zoom; };
    this.addControl = function (c) { __calls.push('control ' + c.kind + ' ' + c.options.anchor + ' ' + (c.options.type || '')); };
    this.addOverlay = function (m) { __calls.push('overlay ' + m.point.lng + ' ' + m.point.lat); };
    this.clearOverlays = function () { __calls.push('clear'); };
    __calls.push('Map ' + id);
  },
  MapTypeControl: function (options) { this.kind = 'type'; this.options = options; },
  NavigationControl: function (options) { this.kind = 'navigation'; this.options = options; },
  Marker: function (p) { this.point = p; }
};
)js";

class MapPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Map section is wiped first, so only the four keys set here reach the pages.
    WritePrivateProfileStringA("Map", nullptr, nullptr, VantelProfileFile().c_str());
    WriteAppProfileString("Map", "Page195Url", "https://127.0.0.1:9");
    WriteAppProfileString("Map", "Page195Key", "Test195-key");
    WriteAppProfileString("Map", "Page358Url", "https://127.0.0.1:9");
    WriteAppProfileString("Map", "Page358Key", "Test358key");
    frame_ = new wxFrame(nullptr, wxID_ANY, "map", wxPoint(0, 0), wxSize(1100, 690));
    panel_ = new wxPanel(frame_);
    frame_->Show();
    browser_ = new CWebBrowser();
    ASSERT_TRUE(browser_->CreateInParent(panel_, 1));
    // Waits for the shared browser to be ready before any test loads a page into it.
    ASSERT_TRUE(PumpUntil([&] { return browser_->IsReady(); }));
    PumpFor(50ms);  // the creation callback
  }
  void TearDown() override {
    // Each test sets its own online state and LANG; both are reset here so the next test starts
    // without them.
    SetInternetConnectedStateForTest(-1);
    unsetenv("LANG");
    frame_->Destroy();
    // Destroy is deferred, so pumping gives the frame time to go away before the next SetUp.
    PumpFor(50ms);
  }
  void LoadPage(int id, const char* stub, const char* title) {
    // Added before navigating, so the fake service objects exist before the page's scripts run.
    if (stub) browser_->GetWebView()->AddUserScript(stub);
    browser_->NavigateToString(LoadMapHtmlResource(id));
    browser_->MoveWindow(629, 91, 464, 265);
    // The title shows which page loaded, and readyState then confirms that its scripts have
    // finished.
    ASSERT_TRUE(PumpUntil([&] { return browser_->GetTitle() == title; }));
    ASSERT_TRUE(PumpUntil([&] { return Eval("document.readyState") == "complete"; }));
  }
  std::string Eval(const char* script) { return EvalScript(browser_->GetWebView(), script).utf8_string(); }
  // Calls the page's DrawCurrent directly and answers threw instead of quiet when it throws.
  std::string DrawCurrentQuietly() {
    return Eval("(function () { try { DrawCurrent('1.000000', '2.000000'); return 'quiet'; }"
                " catch (e) { return 'threw'; } })()");
  }

  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
  CWebBrowser* browser_ = nullptr;
};

TEST_F(MapPagesTest, GooglePageDrawsAtTheStartAndFollowsTheMarker) {
  LoadPage(195, kGoogleStub, "Remove Markers");
  ASSERT_EQ(Eval("typeof initMap"), "function");
  Eval("initMap()");  // what the service does once its script has loaded
  // Zoom 16, the roadmap type and the start coordinates here are the values the page's initMap
  // passes.
  EXPECT_EQ(Eval("__calls.join(';')"), "Map map-canvas 16 roadmap;Marker 37.5660483 126.9779299");
  EXPECT_EQ(Eval("String(__marker.map === __map)"), "true");

  Eval("__map.zoom = 12; __calls = [];");  // the user zoomed
  browser_->DrawCurrent(37.5, 127.0);
  browser_->DrawCurrent(35.1795543, 129.0756416);
  // Each DrawCurrent records two calls, so four means both updates arrived; the coordinates appear
  // with six decimals.
  ASSERT_TRUE(PumpUntil([&] { return Eval("String(__calls.length)") == "4"; }));
  EXPECT_EQ(Eval("__calls.join(';')"),
            "setPosition 37.500000 127.000000;panTo 37.500000 127.000000;"
            "setPosition 35.179554 129.075642;panTo 35.179554 129.075642");
  // The page moves the marker and pans but leaves the zoom the user chose.
  EXPECT_EQ(Eval("String(__map.zoom)"), "12");
  // The markers list is empty, and its helper functions are still defined.
  EXPECT_EQ(Eval("String(markers.length) + typeof deleteMarkers + typeof addMarker"),
            "0functionfunction");
}

TEST_F(MapPagesTest, BaiduPageTakesLongitudeFirstAndKeepsTheZoom) {
  LoadPage(358, kBaiduStub, "Baidu Map");
  // Point arguments print longitude first, so the start point reads 126.9779299 37.5660483, and
  // the page starts at zoom 18.
  EXPECT_EQ(Eval("__calls.join(';')"),
            "Map map-canvas;wheel true;centerAndZoom 126.9779299 37.5660483 18;"
            "control type top-left ;control navigation bottom-right small;"
            "overlay 126.9779299 37.5660483");
  Eval("__map.zoom = 14; __calls = [];");
  browser_->DrawCurrent(37.566048, 126.977930);
  // Three calls: the overlays are cleared, the map is centred with the user's zoom 14 rather than
  // 18, and the new marker is added.
  ASSERT_TRUE(PumpUntil([&] { return Eval("String(__calls.length)") == "3"; }));
  EXPECT_EQ(Eval("__calls.join(';')"),
            "clear;centerAndZoom 126.977930 37.566048 14;overlay 126.977930 37.566048");
}

TEST_F(MapPagesTest, WithoutTheServiceDrawCurrentRaisesNothing) {
  // With no stub, the page runs without any service objects at all.
  LoadPage(195, nullptr, "Remove Markers");
  EXPECT_EQ(DrawCurrentQuietly(), "quiet");
  LoadPage(358, nullptr, "Baidu Map");
  EXPECT_EQ(DrawCurrentQuietly(), "quiet");
  // Removing the 195 key and the 358 address makes each page load without its service script.
  WriteAppProfileString("Map", "Page195Key", nullptr);
  WriteAppProfileString("Map", "Page358Url", nullptr);
  for (int id : {195, 358}) {
    LoadPage(id, nullptr, id == 195 ? "Remove Markers" : "Baidu Map");
    EXPECT_EQ(Eval("String(document.scripts.length)"), "1");  // the page's own script only
    EXPECT_EQ(DrawCurrentQuietly(), "quiet");
    // The browser's own DrawCurrent must also be harmless on such a page.
    browser_->DrawCurrent(3.0, 4.0);
  }
}

TEST_F(MapPagesTest, ConnectLoadsThePageOnceWhenOnline) {
  // ConnectMapWindow reads the language from this LANG; the test expects 9 below.
  setenv("LANG", "en_US.UTF-8", 1);
  BYTE connected = 0;
  WORD language = 0xFFFF;
  browser_->MoveWindow(629, 91, 464, 265);
  SetInternetConnectedStateForTest(0);
  ConnectMapWindow(*browser_, &connected, &language);
  // Offline, neither the flag nor the language is touched.
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(language, 0xFFFF);
  EXPECT_FALSE(browser_->IsShown());  // parked at (629, 91) with size 0
  EXPECT_EQ(browser_->GetPosition(), wxPoint(629, 91));
  // Waiting here shows that nothing was loaded while offline.
  PumpFor(300ms);
  EXPECT_TRUE(browser_->GetTitle().empty());

  SetInternetConnectedStateForTest(1);
  ConnectMapWindow(*browser_, &connected, &language);
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(language, 9);
  ASSERT_TRUE(PumpUntil([&] { return browser_->GetTitle() == "Remove Markers"; }));
  // Retitling marks this load, so a second load would show up as the title changing back.
  Eval("document.title = 'still the first load'");
  ASSERT_TRUE(PumpUntil([&] { return browser_->GetTitle() == "still the first load"; }));
  // connected is now 1, so this call only moves the window.
  ConnectMapWindow(*browser_, &connected, &language);
  PumpFor(500ms);
  EXPECT_EQ(browser_->GetTitle(), "still the first load");
}

TEST_F(MapPagesTest, ChineseGetsTheBaiduPage) {
  // A Chinese LANG selects page 358, which is checked by its title.
  setenv("LANG", "zh_TW.UTF-8", 1);
  SetInternetConnectedStateForTest(1);
  BYTE connected = 0;
  WORD language = 0;
  ConnectMapWindow(*browser_, &connected, &language);
  EXPECT_EQ(language, 4);
  ASSERT_TRUE(PumpUntil([&] { return browser_->GetTitle() == "Baidu Map"; }));
}

// The first open comes before the map window is ready (its view takes
// seconds on a busy machine): the page waits and is loaded once the view is
// ready; later opens do not load it again, and a marker update made before
// that is dropped.
TEST_F(MapPagesTest, ConnectBeforeTheWindowIsReadyLoadsThePageWhenReady) {
  setenv("LANG", "ko_KR.UTF-8", 1);
  SetInternetConnectedStateForTest(1);
  // This second browser is not waited on, so ConnectMapWindow meets a window that is not ready
  // yet.
  CWebBrowser* early = new CWebBrowser();
  ASSERT_TRUE(early->CreateInParent(panel_, 2));
  BYTE connected = 0;
  WORD language = 0;
  ConnectMapWindow(*early, &connected, &language);
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(language, 18);
  early->DrawCurrent(1.0, 2.0);
  // Still not ready right after the connect call, so the page has been held rather than loaded.
  EXPECT_FALSE(early->IsReady());
  ASSERT_TRUE(PumpUntil([&] { return early->IsReady(); }));
  ASSERT_TRUE(PumpUntil([&] { return early->GetTitle() == "Remove Markers"; }));
  // The held page's script is in place once it loads, since DrawCurrent is defined.
  EXPECT_EQ(EvalScript(early->GetWebView(), "typeof DrawCurrent").utf8_string(), "function");
  EvalScript(early->GetWebView(), "document.title = 'still the first load'");
  ASSERT_TRUE(PumpUntil([&] { return early->GetTitle() == "still the first load"; }));
  ConnectMapWindow(*early, &connected, &language);  // later opens do not load it again
  PumpFor(600ms);
  EXPECT_EQ(early->GetTitle(), "still the first load");
}

}  // namespace
