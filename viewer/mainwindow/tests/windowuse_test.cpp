// The main window as a person uses it: the real window on a display of its
// own, a card of generated recordings with the camera's settings (five
// channels), pointer and keys through the X server (XTest), and what the
// server shows read back from the screen.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "controlids.h"
#include "dialogfixture.h"
#include "platform/uitest.h"
#include "vistreldlg.h"

namespace fs = std::filesystem;
using namespace dialogtest;

// Set by the window's card watch.
extern std::atomic<unsigned char> g_bCardPresent;

namespace {

// The card's continuous recordings, newest first as the list shows them.
struct tCardRecording {
  const char* name;
  int channels;
  int seconds;
};
const tCardRecording kRows[] = {
    {"N_20261210_100000_F.mp4", 2, 6},
    {"N_20261210_090000_F.mp4", 5, 30},
    {"N_20261210_080000_F.mp4", 4, 8},
};
constexpr int kTwoRow = 0, kFiveRow = 1, kFourRow = 2;

class WindowUseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = fs::path(VANTEL_TEST_WORKDIR) / "use";
    const fs::path root = MakeCardTree(s_dir);
    s_ok = true;
    for (const tCardRecording& r : kRows) {
      tRecGenResult res;
      if (!WriteRecording(root / "mov/normal" / r.name, r.channels, r.seconds, s_dir / "enc", true, &res)) {
        s_ok = false;
        s_error = res.strError;
        return;
      }
    }
    // The camera's settings name five channels: the fifth channel's button shows.
    if (Sh("bash '" VANTEL_SOURCE_DIR "/scripts/demo-card' --settings '" + (root / "cfg").string() + "'") != 0) {
      s_ok = false;
      s_error = "settings files";
      return;
    }
    s_image = (s_dir / "card.img").string();
    s_ok = MakeCardImage(root, s_image, 40);
  }

  void SetUp() override {
    ASSERT_TRUE(s_ok) << s_error;
    g_bCardPresent = 0;
    UseEnvironment(s_dir, s_image);
  }
  void TearDown() override { uiseam::Enable(false); }

  static fs::path s_dir;
  static std::string s_image, s_error;
  static bool s_ok;
};
fs::path WindowUseTest::s_dir;
std::string WindowUseTest::s_image, WindowUseTest::s_error;
bool WindowUseTest::s_ok = false;

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

// The pointer to a screen point, once the server has put it there and, with
// no button held, the window has handled the last release (a control that
// took the pointer at a press keeps it, and the next press, until then).
void PointAt(wxUIActionSimulator& sim, const wxPoint& at, bool held = false) {
  sim.MouseMove(at);
  uitest::PumpUntil([&] { return wxGetMousePosition() == at && (held || !wxWindow::GetCapture()); });
  uitest::SyncDisplay();
  uitest::PumpPending();
}

void ClickAt(const wxPoint& at) {
  wxUIActionSimulator sim;
  PointAt(sim, at);
  sim.MouseClick();
  uitest::PumpPending();
}

void Click(wxWindow* w) { ClickAt(ScreenRect(w).GetPosition() + ScreenRect(w).GetSize() / 2); }

// Presses at one screen point, moves in steps to another and lets go.
void Drag(const wxPoint& from, const wxPoint& to) {
  wxUIActionSimulator sim;
  PointAt(sim, from);
  sim.MouseDown();
  uitest::PumpPending();
  for (int step = 1; step <= 4; ++step) {
    PointAt(sim, from + (to - from) * step / 4, true);
  }
  sim.MouseUp();
  uitest::PumpPending();
}

void Key(int code) {
  wxUIActionSimulator sim;
  sim.Char(code);
  uitest::PumpPending();
}

// Plays a row as a person does, by a double-click on its date column once
// the card is listed; true once the row is open.
bool PlayRow(CVistrelDlg& dlg, long row) {
  if (!uitest::PumpUntil([&] { return dlg.GetRowCount() == (int)std::size(kRows); }, 10000)) return false;
  wxListCtrl* list = dlg.GetList();
  uitest::PumpPending();
  wxRect rect;
  if (!list->GetItemRect(row, rect)) return false;
  wxUIActionSimulator sim;
  PointAt(sim, list->ClientToScreen(wxPoint(rect.x + 200, rect.y + rect.height / 2)));
  sim.MouseDblClick();
  uitest::PumpPending();
  return uitest::PumpUntil([&] { return dlg.GetCurrentRow() == row; });
}

bool ScreenBlack(wxWindow* pane) {
  if (pane->GetClientSize().x <= 0 || pane->GetClientSize().y <= 0) return true;
  const wxImage shot = uitest::CaptureClient(pane);
  const unsigned char* p = shot.GetData();
  return std::all_of(p, p + (size_t)shot.GetWidth() * shot.GetHeight() * 3,
                     [](unsigned char v) { return v == 0; });
}

// The recording's pictures as the screen shows them in full screen's four
// panes: each channel's pane has its quarter of the video area, keeps
// drawing and shows something other than black.
void ExpectPictures(CVistrelDlg& dlg, int channels, const char* road) {
  SCOPED_TRACE(road);
  const wxSize client = dlg.GetClientSize();
  const wxSize quarter(client.x / 2, (client.y - 112) / 2);
  for (int k = 0; k < std::min(channels, 4); ++k) {
    SCOPED_TRACE("channel " + std::to_string(k + 1));
    CFramePane* pane = dlg.GetPane(k);
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->IsShownOnScreen() && pane->GetSize() == quarter; }))
        << "the pane is " << (pane->IsShownOnScreen() ? "shown" : "hidden") << " at "
        << pane->GetSize().x << "x" << pane->GetSize().y;
    const uint64_t drawn = pane->GetSlot()->GetDrawCount();
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->GetSlot()->GetDrawCount() >= drawn + 2; }, 8000));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !ScreenBlack(pane); })) << "the screen shows black";
  }
}

bool WaitRow(CVistrelDlg& dlg, int row, int timeoutMs = 5000) {
  return uitest::PumpUntil([&] { return dlg.GetCurrentRow() == row; }, timeoutMs);
}

// Full screen on the whole display, entered with Enter.
void EnterFullScreen(CVistrelDlg& dlg) {
  Key(WXK_RETURN);
  const wxRect area = wxDisplay(0u).GetClientArea();
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 2 && dlg.GetRect() == area; }));
  uitest::SyncDisplay();
  uitest::PumpPending();
}

// A recording opened in full screen shows its pictures, whichever road
// opened it: the end of the one before, NEXT (PgUp) and PRE (PgDn).
TEST_F(WindowUseTest, FullScreenOpensShowTheirPicturesByEveryRoad) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(PlayRow(dlg, kFourRow));
    EnterFullScreen(dlg);
    ExpectPictures(dlg, kRows[kFourRow].channels, "opened in window mode");
    // Its end opens the row above by itself.
    ASSERT_TRUE(WaitRow(dlg, kFiveRow, 30000));
    ExpectPictures(dlg, kRows[kFiveRow].channels, "opened by the end of the recording before");
    const struct {
      int key, row;
      const char* road;
    } opens[] = {{WXK_PAGEUP, kTwoRow, "opened by PgUp"},
                 {WXK_PAGEDOWN, kFiveRow, "opened by PgDn"},
                 {WXK_PAGEDOWN, kFourRow, "opened by PgDn again"},
                 {WXK_PAGEUP, kFiveRow, "opened by PgUp again"}};
    for (const auto& open : opens) {
      Key(open.key);
      ASSERT_TRUE(WaitRow(dlg, open.row)) << open.road;
      ExpectPictures(dlg, kRows[open.row].channels, open.road);
    }
    uitest::CaptureClient(&dlg).SaveFile((s_dir / "fullscreen-opened.png").string(), wxBITMAP_TYPE_PNG);
  });
}

// In full screen every control shown there answers the mouse as in window
// mode: buttons, check buttons and the three sliders, clicked and dragged.
TEST_F(WindowUseTest, FullScreenControlsAnswerTheMouse) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    // The map buttons wait for the recording's first position.
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetControl(IDC_BUTTON_MAP)->IsEnabled(); }, 15000));
    EnterFullScreen(dlg);
    const wxSize client = dlg.GetClientSize();
    SCOPED_TRACE("screen " + std::to_string(client.x) + "x" + std::to_string(client.y));
    auto control = [&](int id) { return dlg.GetControl(id); };
    auto shown = [&](int id) { return dlg.IsControlShown(id); };

    Click(control(IDC_BUTTON_MAIN_PAUSE));
    EXPECT_TRUE(uitest::PumpUntil([&] { return shown(IDC_BUTTON_MAIN_PLAY); })) << "Pause";
    EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_STOPPED);

    const struct {
      int id, mainView, mapMode;
    } views[] = {
        {IDC_BUTTON_MAIN_CH1, 1, 0}, {IDC_BUTTON_MAIN_CH4, 4, 0}, {IDC_BUTTON_CHEXT, 5, 0},
        {IDC_BUTTON_MAIN_ALL, 6, 0}, {IDC_BUTTON_MAP, 6, 1},       {IDC_BUTTON_MAP, 6, 0},
    };
    for (const auto& v : views) {
      SCOPED_TRACE("view button " + std::to_string(v.id));
      Click(control(v.id));
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return dlg.GetViewState().nMainView == v.mainView && dlg.GetViewState().nMapMode == v.mapMode;
      }));
    }

    for (int press = 0; press < 2; ++press) {
      const int next = (dlg.GetMirrorState(0) + 1) % 4;
      Click(control(IDC_BUTTON_MIRROR1));
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetMirrorState(0) == next; })) << "mirror button";
    }

    auto* mute = static_cast<CxSkinButtonCtl*>(control(IDC_CHECK_MUTE));
    const int muted = mute->GetCheck();
    Click(mute);
    EXPECT_TRUE(uitest::PumpUntil([&] { return mute->GetCheck() != muted; })) << "mute";
    Click(mute);
    EXPECT_TRUE(uitest::PumpUntil([&] { return mute->GetCheck() == muted; })) << "mute";

    // Volume: pressed in its middle and dragged past its left end: 0, muted.
    const wxRect volume = ScreenRect(dlg.GetVolumeSlider());
    const wxPoint middle(volume.x + volume.width / 2, volume.y + volume.height / 2);
    Drag(middle, wxPoint(volume.x - 20, middle.y));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetVolumeSlider()->GetPos() == 0 && mute->GetCheck() == 1; }))
        << "volume at " << dlg.GetVolumeSlider()->GetPos();
    // Brightness: a click at its right end.
    const wxRect bright = ScreenRect(dlg.GetBrightnessSlider());
    ClickAt(wxPoint(bright.GetRight() - 2, bright.y + bright.height / 2));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetBrightnessSlider()->GetPos() == 5; }))
        << "brightness at " << dlg.GetBrightnessSlider()->GetPos();
    // Time: a quick click at three quarters of the 30 s seeks there, whenever
    // the playback tick (which moves the slider to the clock) comes.
    const wxRect time = ScreenRect(dlg.GetTimeSlider());
    ClickAt(wxPoint(time.x + time.width * 3 / 4, time.y + time.height / 2));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetPlayer().GetPlayTimeMs() >= 18000; }))
        << "time at " << dlg.GetPlayer().GetPlayTimeMs() << " ms";
    const int at = dlg.GetPlayer().GetPlayTimeMs();
    Click(control(IDC_BUTTON_MAIN_SECBACKWARD));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetPlayer().GetPlayTimeMs() <= at - 9000; })) << "back 10 s";

    Click(control(IDC_BUTTON_MAIN_PLAY));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !shown(IDC_BUTTON_MAIN_PLAY); })) << "PLAY";
    Click(control(IDC_BUTTON_MAIN_STOP));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1 && shown(IDC_BUTTON_MAIN_PLAY); }))
        << "STOP";
    uitest::CaptureClient(&dlg).SaveFile((s_dir / "fullscreen-clicked.png").string(), wxBITMAP_TYPE_PNG);
    Click(control(IDC_BUTTON_MAIN_RESTORESIZE));
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 1; })) << "restore";
  });
}

// The fifth channel's window docks to the main window's left edge each time
// it is shown, as the server places it: after a drag and a hide by CH5 or by
// its close button, and after full screen and back.
TEST_F(WindowUseTest, FifthWindowDocksEachTimeItIsShown) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    ASSERT_NE(ext, nullptr);
    const wxPoint corner(300, 100);
    dlg.Move(corner);
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(&dlg).GetPosition() == corner; }));
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    // Paused, so that the recording never ends under the test.
    Click(dlg.GetControl(IDC_BUTTON_MAIN_PAUSE));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    wxWindow* ch5 = dlg.GetControl(IDC_BUTTON_CHEXT);
    ASSERT_TRUE(ch5->IsShownOnScreen() && ch5->IsEnabled());

    const wxRect docked(corner.x - 472, corner.y, 472, 321);
    auto dockedOnServer = [&] {
      return uitest::PumpUntil([&] { return ext->IsShownOnScreen() && uitest::ServerRect(ext) == docked; });
    };
    auto dragAway = [&] {
      const wxRect pane = ScreenRect(ext->GetVideoPane());
      const wxPoint from(std::max(pane.x, 0) + 40, pane.y + 100);
      Drag(from, from + wxPoint(60, 80));
      ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(ext).GetPosition() == docked.GetPosition() + wxPoint(60, 80); }));
    };
    auto where = [&] {
      const wxRect r = uitest::ServerRect(ext);
      return "the server has it at " + std::to_string(r.x) + "," + std::to_string(r.y);
    };

    Click(ch5);
    EXPECT_TRUE(dockedOnServer()) << "first shown: " << where();

    dragAway();
    Click(ch5);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !ext->IsShown(); })) << "CH5 hides it";
    Click(ch5);
    EXPECT_TRUE(dockedOnServer()) << "hidden by CH5, shown by CH5: " << where();

    dragAway();
    Click(ext->FindWindow(IDC_CHEXT_CLOSE));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !ext->IsShown(); })) << "its close button hides it";
    Click(ch5);
    EXPECT_TRUE(dockedOnServer()) << "hidden by its close button, shown by CH5: " << where();

    // Full screen hides it; back in window mode it shows docked again.
    EnterFullScreen(dlg);
    EXPECT_FALSE(ext->IsShown());
    Key(WXK_RETURN);
    ASSERT_TRUE(uitest::PumpUntil([&] {
      return dlg.GetViewState().nScreenMode == 1 && uitest::ServerRect(&dlg).GetPosition() == corner;
    }));
    EXPECT_TRUE(dockedOnServer()) << "back from full screen: " << where();
    uitest::CaptureScreen(wxRect(0, 0, 800, 500)).SaveFile((s_dir / "fifth-docked.png").string(), wxBITMAP_TYPE_PNG);
  });
}

// The x extent of the G-sensor lines on screen: the columns of the graph
// that show one of the three line colours.
int GraphLineColumns(CVistrelDlg& dlg) {
  wxWindow* graph = dlg.GetControl(IDC_STATIC_GRAPH);
  if (!graph->IsShownOnScreen()) return -1;
  const wxImage shot = uitest::CaptureClient(graph);
  const wxColour lines[] = {wxColour(87, 187, 255), wxColour(75, 255, 0), wxColour(255, 66, 70)};
  int first = -1, last = -1;
  for (int x = 0; x < shot.GetWidth(); ++x)
    for (int y = 0; y < shot.GetHeight(); ++y)
      for (const wxColour& c : lines)
        if (std::abs(shot.GetRed(x, y) - c.Red()) + std::abs(shot.GetGreen(x, y) - c.Green()) +
                std::abs(shot.GetBlue(x, y) - c.Blue()) < 40) {
          if (first < 0) first = x;
          last = x;
        }
  return first < 0 ? 0 : last - first + 1;
}

// The end of the list's first row stops playback (NEXT at the top), and the
// G-sensor graph then shows its resting values (one point each), in window
// mode and after full screen.
TEST_F(WindowUseTest, StopAtTheEndOfTheListShowsTheRestingGraph) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    for (bool fullScreen : {false, true}) {
      SCOPED_TRACE(fullScreen ? "played in full screen" : "played in window mode");
      ASSERT_TRUE(PlayRow(dlg, kTwoRow));
      // Seconds of samples: the lines reach across the graph.
      ASSERT_TRUE(uitest::PumpUntil([&] { return GraphLineColumns(dlg) >= 16; }, 10000));
      if (fullScreen) EnterFullScreen(dlg);
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1 && dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }, 20000))
          << "the end of the first row stops";
      if (fullScreen) {
        Key(WXK_RETURN);
        ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 1; }));
      }
      EXPECT_TRUE(uitest::PumpUntil([&] {
        const int columns = GraphLineColumns(dlg);
        return columns > 0 && columns <= 2;
      })) << "the graph shows " << GraphLineColumns(dlg) << " columns of lines";
    }
    uitest::CaptureClient(&dlg).SaveFile((s_dir / "stopped.png").string(), wxBITMAP_TYPE_PNG);
  });
}

}  // namespace
