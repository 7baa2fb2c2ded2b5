// The main dialog with a real five-channel recording playing into its panes
// and the fifth-channel window.
#include <gtest/gtest.h>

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

  // What opening a recording does to the player and the window, in short.
  void Open(CVistrelDlg& dlg) {
    CE2WMediaPlayer& p = dlg.GetPlayer();
    p.SetChannelFps(15, 15, 15, 15);
    p.SetTotalFrames(s_rec.nFramesPerChannel);
    p.SetDurationMs((int)s_rec.nDurationMs);
    ASSERT_TRUE(p.OpenFile((s_dir / "five.mp4").c_str()));
    p.Play();
    dlg.UpdateViews();
  }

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

TEST_F(DialogPlaybackTest, PausedPictureRedrawnAfterExpose) {
  CVistrelDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.CallAfter([&] {
    EXPECT_TRUE(uitest::ShowAndWait(&dlg));
    Open(dlg);
    const HWND slot = dlg.GetPane(0)->GetSlot();
    EXPECT_TRUE(WaitDraws(slot, 3));
    dlg.GetPlayer().Pause();
    // Let the channel threads settle on the paused picture.
    uint64_t last = slot->GetDrawCount();
    uitest::PumpUntil([&] {
      const uint64_t now = slot->GetDrawCount();
      const bool still = now == last;
      last = now;
      return still;
    }, 2000);
    const uint64_t before = slot->GetDrawCount();
    dlg.Refresh();
    dlg.Update();
    EXPECT_TRUE(uitest::PumpUntil([&] { return slot->GetDrawCount() > before; }, 3000));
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
