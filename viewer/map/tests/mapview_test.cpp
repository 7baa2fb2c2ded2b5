// The older map windows on a real web view: script calls by name, typed
// calls, page writing and the position-driven marker.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "explorermapview.h"
#include "mapgps.h"
#include "playerwin32.h"
#include "webbrowser/webbrowser.h"
#include "webview_fixture.h"

namespace {

using namespace std::chrono_literals;

// Stub page whose functions report back what they were given: Echo returns its two arguments and
// the argument count, Typed returns the script type and value of each parameter, and DrawCurrent
// appends "x,y" to draws and sets the title to the draw count, so tests read each call back
// through EvalScript.
const char kStub[] =
    "<html><head><title>stub</title><script>"
    "var draws = [];"
    "function Echo(a, b) { return a + '|' + b + '|' + arguments.length; }"
    "function Init() { return 'init'; }"
    "function Num() { return 42; }"
    "function Nothing() {}"
    "function Throw() { throw new Error('boom'); }"
    "function Typed(a, b, c) {"
    "  return typeof a + ':' + a + ',' + typeof b + ':' + b + ',' + typeof c + ':' + c; }"
    "function DrawCurrent(x, y) { alert(x); draws.push(x + ',' + y); document.title = 'draw ' + draws.length; }"
    "</script></head><body></body></html>";

// Each test gets a shown frame and a panel to parent its map windows. TearDown unregisters the
// records store first, because tests register one that lives on their own stack, then destroys the
// frame and pumps events so its deferred deletion finishes before the next test.
class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "map view", wxPoint(0, 0), wxSize(500, 400));
    panel_ = new wxPanel(frame_);
    frame_->Show();
  }
  void TearDown() override {
    RegisterMapRecords(nullptr);
    frame_->Destroy();
    PumpFor(50ms);
  }
  template <class T>
  void MakeWindow(T* window) {
    RECT rect = {10, 10, 330, 250};
    // Create takes a Win32-style RECT, style flags and id 7. The document may exist only after
    // events are processed, so this pumps until GetDocument returns one.
    ASSERT_TRUE(window->Create(nullptr, "map", WS_CHILD | WS_VISIBLE, rect, panel_, 7));
    ASSERT_TRUE(PumpUntil([&] { return window->GetDocument() != nullptr; }));
  }
  void LoadStub(CExplorerMapViewWnd* window) {
    window->GetDocument()->SetPage(kStub, wxString());
    // Setting the page is not enough; waiting until typeof Typed reads "function" makes sure the
    // stub's script has run before any call.
    ASSERT_TRUE(PumpUntil([&] { return EvalScript(window->GetDocument(), "typeof Typed") == "function"; }));
  }
  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
};

TEST_F(MapViewTest, CallScriptPassesTheTextsArgumentsAsStrings) {
  // Built by class name through wx dynamic creation, which needs the class registered. Before
  // Create there is no document, so calls return an empty string.
  wxObject* made = wxCreateDynamicObject("CExplorerMapViewWnd");
  CExplorerMapViewWnd* window = wxDynamicCast(made, CExplorerMapViewWnd);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetDocument(), nullptr);
  EXPECT_EQ(window->CallScript("Init()"), "");  // no window, no page
  MakeWindow(window);
  LoadStub(window);
  // Arguments arrive as text even when unquoted (Echo(one) gives one and a count of 1), and a
  // backslash or </script> arrives unchanged. Results are stringified, so 42 becomes "42". No
  // return value, a throw, an unknown function, empty text or text that is not one plain call all
  // give an empty string.
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"javascript:Echo('37.566048', '126.977930')", "37.566048|126.977930|2"},
      {"Init()", "init"},
      {"  Echo ( a\\b , c</script> )", "a\\b|c</script>|2"},
      {"Echo(one)", "one|undefined|1"},
      {"Num()", "42"},
      {"Nothing()", ""},
      {"Throw()", ""},
      {"Missing('1')", ""},
      {"", ""},
      {"Echo);document.title='taken'//(", ""},
      {"document.title='taken';Echo(1)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(window->CallScript(c.text), c.result) << c.text;
  // Neither assignment in the last two cases reached the page, because the title still reads the
  // stub's own.
  EXPECT_EQ(EvalScript(window->GetDocument(), "document.title"), "stub");
}

TEST_F(MapViewTest, TypedCallsConvertAndReverseTheirArguments) {
  CExplorerMapViewWnd* window = new CExplorerMapViewWnd();
  wxString result;
  // With no document the typed call returns 1.
  EXPECT_EQ(window->CallScriptTyped("Typed", {}, {}, &result), 1);
  MakeWindow(window);
  LoadStub(window);
  // The first argument given arrives as the script's last parameter.
  EXPECT_EQ(window->CallScriptTyped("Typed", {"1.5", "42", "x\"y"}, {5, 3, 8}, &result), 0);
  EXPECT_EQ(result, "string:x\"y,number:42,number:1.5");
  // Under code 3, 99999999999 clamps to 2147483647, and under code 5, -2.5e1 reads as -25. With
  // only two arguments the third parameter is undefined.
  EXPECT_EQ(window->CallScriptTyped("Typed", {"99999999999", "-2.5e1"}, {3, 5}, &result), 0);
  EXPECT_EQ(result, "number:-25,number:2147483647,undefined:undefined");
  // An unknown function and a name that is not an identifier both give DISP_E_UNKNOWNNAME, and a
  // thrown error gives DISP_E_EXCEPTION. Code 11, or texts and codes of different counts, give
  // E_INVALIDARG.
  EXPECT_EQ(window->CallScriptTyped("Missing", {}, {}, &result), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(window->CallScriptTyped("no such", {}, {}, &result), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(window->CallScriptTyped("Throw", {}, {}, &result), DISP_E_EXCEPTION);
  EXPECT_EQ(window->CallScriptTyped("Typed", {"1"}, {11}, &result), E_INVALIDARG);
  EXPECT_EQ(window->CallScriptTyped("Typed", {"1"}, {}, &result), E_INVALIDARG);
}

TEST_F(MapViewTest, PagesAreWrittenUpToTheirFirstNulByte) {
  CMapView* view = new CMapView();
  MakeWindow(view);
  std::string bytes = "<html><head><title>before nul</title></head><body></body></html>";
  // Only the bytes before the first NUL are written, so the script after it never retitles the
  // page.
  bytes += '\0';
  bytes += "<script>document.title = 'after nul';</script>";
  view->WriteHtmlBytes(bytes);
  ASSERT_TRUE(PumpUntil([&] { return EvalScript(view->GetDocument(), "document.title") == "before nul"; }));
  view->WriteHtmlBytes(std::string("\0<title>x</title>", 17));  // empty text: nothing
  view->WriteHtmlResource(999);                               // no such page: nothing
  // The fixed wait gives an ignored write time to show up before the check that the title stayed
  // the same.
  PumpFor(300ms);
  EXPECT_EQ(EvalScript(view->GetDocument(), "document.title"), "before nul");
  // Resource 195 holds a page titled Remove Markers that defines DrawCurrent. Refresh writes that
  // page again, which undoes the title change made by the script.
  view->WriteHtmlResource(195);
  EXPECT_TRUE(PumpUntil([&] { return EvalScript(view->GetDocument(), "document.title") == "Remove Markers"; }));
  EXPECT_EQ(EvalScript(view->GetDocument(), "typeof DrawCurrent"), "function");
  EvalScript(view->GetDocument(), "document.title = 'changed'");
  view->Refresh();
  EXPECT_TRUE(PumpUntil([&] { return EvalScript(view->GetDocument(), "document.title") == "Remove Markers"; }));
}

// Latitude is in ddmm.mmmm form. The fixed longitude 12658.6758 is 126 degrees plus 58.6758/60,
// drawn as 126.977930.
CGPSData Fix(bool valid, double latitude) {
  CGPSData gps;
  gps.m_bValid = valid ? 1 : 0;
  gps.m_dLatitude = latitude;   // ddmm.mmmm
  gps.m_dLongitude = 12658.6758;
  gps.m_fSpeed = 61.9f;
  return gps;
}

TEST_F(MapViewTest, PositionsDrawTheirRecordOnce) {
  CMapView* view = new CMapView();
  MakeWindow(view);
  LoadStub(view);
  EXPECT_EQ(view->UpdatePosition(600000, 300000), -1);  // no main window
  CVistrelRecords records;
  RegisterMapRecords(&records);
  EXPECT_EQ(view->UpdatePosition(600000, 300000), -1);  // no records
  // Latitudes 3700 + 6i read as 37.0, 37.1 and so on. The index is position × count / length, so
  // 300000 × 10 / 600000 = 5 draws record 5 at 37.500000.
  for (int i = 0; i < 10; ++i) records.GetTextData().AppendGps(Fix(true, 3700.0 + 6 * i));
  EXPECT_EQ(view->UpdatePosition(600000, 300000), 5);
  EXPECT_EQ(EvalScript(view->GetDocument(), "draws.join(';')"), "37.500000,126.977930");
  // The same index returns 5 again but draws nothing; the later draws check shows only one earlier
  // entry.
  EXPECT_EQ(view->UpdatePosition(600000, 300000), 5);
  // A zero length or a negative position returns -1.
  EXPECT_EQ(view->UpdatePosition(0, 300000), -1);
  EXPECT_EQ(view->UpdatePosition(600000, -5), -1);
  EXPECT_EQ(view->UpdatePosition(600000, 900000), 15);  // past the list: read nothing
  // After the 900000 step the stored index is 15, so stepping back to 2 would draw nothing.
  // ResetPosition lets 120000 (index 2, latitude 37.2) draw.
  view->ResetPosition();
  EXPECT_EQ(view->UpdatePosition(600000, 120000), 2);
  EXPECT_EQ(EvalScript(view->GetDocument(), "draws.join(';')"),
            "37.500000,126.977930;37.200000,126.977930");
  records.GetTextData().AppendGps(Fix(false, 3800.0));
  // An eleventh, invalid fix makes 599999 × 11 / 600000 = 10 the index. The index is stored, but
  // the invalid fix is not drawn.
  EXPECT_EQ(view->UpdatePosition(600000, 599999), 10);
  EXPECT_EQ(view->m_nLastIndex, 10);
  // Direct draws skip an invalid fix and format a valid 3630 as 36.500000.
  view->DrawCurrent(Fix(false, 3900.0));
  view->DrawCurrent(Fix(true, 3630.0));
  EXPECT_EQ(EvalScript(view->GetDocument(), "draws.join(';')"),
            "37.500000,126.977930;37.200000,126.977930;36.500000,126.977930");
}

TEST_F(MapViewTest, TheTemporaryFileGoesWithTheView) {
  const std::string path = TestHome() + "/map.tmp";
  std::ofstream(path) << "x";
  {
    CMapView* view = new CMapView();
    MakeWindow(view);
    // Destroy removes the file named by m_strTempFile, which the existence check confirms once the
    // scope has closed.
    view->m_strTempFile = path;
    view->Destroy();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  std::unique_ptr<CPlayerWin32> player(new CPlayerWin32());
}

}  // namespace
