// What the map pane shows on screen: the page over the whole pane, nothing at
// size 0, the window background when no view could be made.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "webbrowser/webbrowser.h"
#include "webview_fixture.h"

namespace {

using namespace std::chrono_literals;

// The X server's own pixels of a rectangle of the window, read by ffmpeg's
// screen grabber (what a person sees, whatever the toolkit believes).
wxImage Screenshot(wxWindow* window, const wxRect& rect) {
  // x11grab takes screen coordinates, so the rectangle is moved from client to screen space; any
  // failure gives an invalid image, which IsColour treats as no match so polling goes on.
  const wxPoint origin = window->ClientToScreen(rect.GetTopLeft());
  const char* display = std::getenv("DISPLAY");
  if (!display) return wxImage();
  char cmd[256];
  std::snprintf(cmd, sizeof cmd,
                "ffmpeg -loglevel error -f x11grab -video_size %dx%d -i '%s+%d,%d' -frames:v 1 "
                "-f rawvideo -pix_fmt rgb24 - 2>/dev/null",
                rect.width, rect.height, display, origin.x, origin.y);
  FILE* pipe = popen(cmd, "r");
  if (!pipe) return wxImage();
  // rgb24 is three bytes per pixel: a 300x200 grab is 180000 bytes, and a short read counts as
  // failure.
  std::vector<unsigned char> rgb(static_cast<size_t>(rect.width) * rect.height * 3);
  size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
  pclose(pipe);
  if (got != rgb.size()) return wxImage();
  // Not cleared, since every byte is overwritten by the grab.
  wxImage image(rect.width, rect.height, false);
  std::copy(rgb.begin(), rgb.end(), image.GetData());
  return image;
}

bool IsColour(const wxImage& shot, int x, int y, const wxColour& colour) {
  // Exact match only: every channel must be equal, with no tolerance.
  return shot.IsOk() && shot.GetRed(x, y) == colour.Red() && shot.GetGreen(x, y) == colour.Green() &&
         shot.GetBlue(x, y) == colour.Blue();
}

// A factory that makes no view, driving the failed-view path.
wxWebView* NoView(wxWindow*) { return nullptr; }

class PixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PNG handler is needed only for the optional screenshot SaveFile.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    frame_ = new wxFrame(nullptr, wxID_ANY, "map pixels", wxPoint(0, 0), wxSize(520, 420));
    panel_ = new wxPanel(frame_);
    // Dark blue, unlike both the red test page and the window background, so any pixel shows which
    // one is on screen.
    panel_->SetBackgroundColour(wxColour(0, 0, 160));
    frame_->Show();
    PumpFor(200ms);
  }
  void TearDown() override {
    // Reset so later tests get real views again; the browsers are children of the panel and go
    // when the frame is destroyed.
    CWebBrowser::SetViewFactoryForTest(nullptr);
    frame_->Destroy();
    PumpFor(50ms);
  }
  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
};

TEST_F(PixelsTest, ThePageFillsThePaneAndSizeZeroShowsNothing) {
  CWebBrowser* browser = new CWebBrowser();
  ASSERT_TRUE(browser->CreateInParent(panel_, 1));
  ASSERT_TRUE(PumpUntil([&] { return browser->IsReady(); }));
  browser->NavigateToString(
      "<html><head><title>red</title></head><body style='margin:0;background:#ff0000'></body></html>");
  browser->MoveWindow(20, 30, 300, 200);
  const wxColour red(255, 0, 0);
  const wxRect pane(20, 30, 300, 200);
  wxImage shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = Screenshot(panel_, pane);
    // The centre and two points just inside opposite corners of the 300x200 pane must all be red,
    // so the page covers the whole pane.
    return IsColour(shot, 150, 100, red) && IsColour(shot, 2, 2, red) && IsColour(shot, 297, 197, red);
  }));
  if (const char* out = std::getenv("VANTEL_SCREENSHOT_DIR"))
    Screenshot(panel_, wxRect(0, 0, 400, 300)).SaveFile(std::string(out) + "/map-pane.png", wxBITMAP_TYPE_PNG);
  // Outside the pane the panel shows.
  wxImage around = Screenshot(panel_, wxRect(0, 0, 400, 300));
  EXPECT_TRUE(IsColour(around, 10, 10, wxColour(0, 0, 160)));
  // x 19 is just left of the pane, which starts at 20, and x 320 just right of it, which ends at
  // 319.
  EXPECT_TRUE(IsColour(around, 19, 150, wxColour(0, 0, 160)));
  EXPECT_TRUE(IsColour(around, 320, 150, wxColour(0, 0, 160)));
  EXPECT_TRUE(IsColour(around, 330, 250, wxColour(0, 0, 160)));

  // A size of 0 hides the host wherever it is placed; the same pane then shows the panel's blue.
  browser->MoveWindow(629, 91, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return IsColour(Screenshot(panel_, pane), 150, 100, wxColour(0, 0, 160)); }));
  browser->MoveWindow(20, 30, 300, 200);
  // Moving back shows the red page again without loading it a second time.
  EXPECT_TRUE(PumpUntil([&] { return IsColour(Screenshot(panel_, pane), 150, 100, red); }));
}

TEST_F(PixelsTest, WithoutAViewThePaneShowsTheWindowBackground) {
  CWebBrowser::SetViewFactoryForTest(NoView);
  CWebBrowser* browser = new CWebBrowser();
  ASSERT_TRUE(browser->CreateInParent(panel_, 1));
  browser->MoveWindow(20, 30, 300, 200);
  // With no view, kNoWebViewText is recorded; the host keeps the window background colour set when
  // it was made.
  ASSERT_TRUE(PumpUntil([&] { return !browser->GetLastErrorText().empty(); }));
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  EXPECT_TRUE(PumpUntil([&] {
    wxImage shot = Screenshot(panel_, wxRect(20, 30, 300, 200));
    return IsColour(shot, 150, 100, background) && IsColour(shot, 2, 2, background);
  }));
}

}  // namespace
