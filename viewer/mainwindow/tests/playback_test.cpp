// The main dialog with a real five-channel recording playing into its panes
// and the fifth-channel window.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>

#include "controlids.h"
#include "platform/uitest.h"
#include "recgen/recgen.h"
#include "vistreldlg.h"

namespace fs = std::filesystem;

namespace {

class DialogPlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = fs::path(VANTEL_TEST_WORKDIR) / "playback";
    fs::remove_all(s_dir);
    fs::create_directories(s_dir / "vantel");
    tRecGenOptions o;
    o.nChannels = 5;
    o.nSeconds = 20;
    o.nFps = 15;
    o.strOutput = (s_dir / "five.mp4").string();
    s_ok = RecGenWrite(o, &s_rec);
  }
  void SetUp() override {
    ASSERT_TRUE(s_ok) << s_rec.strError;
    setenv("XDG_CONFIG_HOME", s_dir.c_str(), 1);
    uiseam::Enable(true);
  }
  void TearDown() override { uiseam::Enable(false); }

  // The recording opened as the window opens a file from a folder.
  void Open(CVistrelDlg& dlg) { ASSERT_TRUE(dlg.OpenSavedFile((s_dir / "five.mp4").string())); }

  static fs::path s_dir;
  static tRecGenResult s_rec;
  static bool s_ok;
};
fs::path DialogPlaybackTest::s_dir;
tRecGenResult DialogPlaybackTest::s_rec;
bool DialogPlaybackTest::s_ok = false;

bool WaitDraws(const HWND& slot, uint64_t more, int timeoutMs = 8000) {
  const uint64_t start = slot->GetDrawCount();
  return uitest::PumpUntil([&] { return slot->GetDrawCount() >= start + more; }, timeoutMs);
}

TEST_F(DialogPlaybackTest, FifthChannelFollowsItsWindow) {
  CVistrelDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.CallAfter([&] {
    EXPECT_TRUE(uitest::ShowAndWait(&dlg));
    dlg.OnBnClickedButtonChExt();
    CCHExtDlg* ext = dlg.GetChExtDlg();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    Open(dlg);
    // Four panes in the grid and channel 4 in the fifth window.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(dlg.GetPane(k)->IsShown()) << k;
    EXPECT_TRUE(WaitDraws(dlg.GetPane(0)->GetSlot(), 3));
    EXPECT_TRUE(WaitDraws(ext->GetVideoWnd(), 3));
    uitest::RepaintNow(&dlg);
    uitest::RepaintNow(ext);
    uitest::CaptureScreen(wxRect(0, 0, 1280, 1024))
        .SaveFile((s_dir / "window-playing.png").string(), wxBITMAP_TYPE_PNG);

    // Its enlarge request: the main window's own pane takes channel 4 in full screen.
    PostWinMessage(&dlg, WM_CHEXT_FULLSCREEN, 0, 0);
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 2; }));
    EXPECT_EQ(dlg.GetViewState().nMainView, 5);
    EXPECT_TRUE(dlg.GetPane(4)->IsShown());
    EXPECT_FALSE(ext->IsShown());
    EXPECT_EQ(dlg.GetPane(4)->GetRect().GetSize(), dlg.GetClientSize() - wxSize(0, 112));
    EXPECT_TRUE(WaitDraws(dlg.GetPane(4)->GetSlot(), 3));

    // Back to four panes in full screen, then CH_EXT there: pane 817 again.
    dlg.OnBnClickedButtonMainChannel(VIEW_QUAD);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(dlg.GetPane(k)->IsShown()) << k;
    EXPECT_FALSE(dlg.GetPane(4)->IsShown());
    dlg.OnBnClickedButtonChExt();
    EXPECT_TRUE(dlg.GetPane(4)->IsShown());
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << k;
    EXPECT_FALSE(ext->IsShown());
    EXPECT_TRUE(WaitDraws(dlg.GetPane(4)->GetSlot(), 3));

    // Restore: the fifth window shows channel 4 again.
    dlg.OnBnClickedButtonMainRestoreSize();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    EXPECT_EQ(dlg.GetViewState().nMainView, 6);
    EXPECT_TRUE(WaitDraws(ext->GetVideoWnd(), 3));
    dlg.Close();
  });
  dlg.DoModal();
  EXPECT_TRUE(dlg.IsDestroyed());
}

// The pane's picture as the screen shows it, against its slot's canvas.
bool ScreenShowsCanvas(CFramePane* pane) {
  const wxImage shot = uitest::CaptureClient(pane);
  CFrameSlot::Canvas canvas(*pane->GetSlot());
  if (!shot.IsOk() || shot.GetWidth() != canvas.Width() || shot.GetHeight() != canvas.Height())
    return false;
  const unsigned char* rgb = shot.GetData();
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x, rgb += 3) {
      const uint8_t* bgr = canvas.Pixel(x, y);
      if (rgb[0] != bgr[2] || rgb[1] != bgr[1] || rgb[2] != bgr[0]) return false;
    }
  return true;
}

// Paused, the panes keep their pictures: a paint of the window beneath them
// draws none of them again (each such draw repaints the window beneath once
// more, without end), and a pane uncovered shows its picture again.
TEST_F(DialogPlaybackTest, PausedPictureRedrawnAfterExpose) {
  CVistrelDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.CallAfter([&] {
    EXPECT_TRUE(uitest::ShowAndWait(&dlg));
    Open(dlg);
    const HWND slot = dlg.GetPane(0)->GetSlot();
    EXPECT_TRUE(WaitDraws(slot, 3));
    dlg.GetPlayer().Pause();
    int paints = 0;
    auto countPaint = [&paints](wxPaintEvent& event) {
      ++paints;
      event.Skip();
    };
    dlg.Bind(wxEVT_PAINT, countPaint);
    uint64_t draws[4];
    for (int k = 0; k < 4; ++k) draws[k] = dlg.GetPane(k)->GetSlot()->GetDrawCount();
    // A channel may still finish the one frame it had taken when the pause came.
    constexpr int kPaints = 5;
    for (int i = 0; i < kPaints; ++i) {
      const int before = paints;
      dlg.Refresh();
      const bool painted = uitest::PumpUntil([&] { return paints > before; });
      EXPECT_TRUE(painted) << "the window was not painted";
      if (!painted) break;
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_LE(dlg.GetPane(k)->GetSlot()->GetDrawCount() - draws[k], 1u)
          << "pane " << k << " was drawn again on every paint of the window";

    // Covered by another window and uncovered: the picture is back on screen.
    CFramePane* pane = dlg.GetPane(0);
    const wxRect area(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
    wxFrame* cover = new wxFrame(nullptr, wxID_ANY, "cover", area.GetPosition(), area.GetSize(),
                                 wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
    cover->SetBackgroundColour(wxColour(255, 0, 255));
    cover->Show();
    const wxPoint middle(area.width / 2, area.height / 2);
    EXPECT_TRUE(uitest::PumpUntil([&] {
      const wxImage shot = uitest::CaptureClient(pane);
      return shot.IsOk() && shot.GetRed(middle.x, middle.y) == 255 &&
             shot.GetGreen(middle.x, middle.y) == 0 && shot.GetBlue(middle.x, middle.y) == 255;
    })) << "the cover never showed";
    cover->Destroy();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ScreenShowsCanvas(pane); }))
        << "the uncovered pane does not show its picture";
    dlg.Unbind(wxEVT_PAINT, countPaint);
    // A full-screen switch while playing lays the grid over the video area.
    dlg.GetPlayer().Play();
    dlg.OnBnClickedButtonMainFullScreen();
    const wxSize client = dlg.GetClientSize();
    EXPECT_EQ(dlg.GetPane(3)->GetRect(),
              wxRect(client.x / 2, 48 + (client.y - 112) / 2, client.x / 2, (client.y - 112) / 2));
    EXPECT_TRUE(WaitDraws(dlg.GetPane(3)->GetSlot(), 3));
    uitest::RepaintNow(&dlg);
    uitest::CaptureClient(&dlg).SaveFile((s_dir / "fullscreen-playing.png").string(),
                                         wxBITMAP_TYPE_PNG);
    // STOP while playing in full screen parks every pane.
    dlg.OnBnClickedButtonMainStop();
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << k;
    dlg.Close();
  });
  dlg.DoModal();
}

}  // namespace
