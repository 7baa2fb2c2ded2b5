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
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "controlids.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"
#include "vistreldlg.h"
#include "windowfixture.h"

namespace fs = std::filesystem;
using namespace dialogtest;

namespace {

// The card's continuous recordings, newest first as the list shows them.
const tCardRecording kRows[] = {
    {"mov/normal/N_20261210_100000_F.mp4", 2, 12},
    {"mov/normal/N_20261210_090000_F.mp4", 5, 30},
    {"mov/normal/N_20261210_080000_F.mp4", 4, 8},
};
constexpr int kTwoRow = 0, kFiveRow = 1, kFourRow = 2;

class WindowUseTest : public CardTest<WindowUseTest> {
 protected:
  static void SetUpTestSuite() {
    s_card = MakeCard(fs::path(VANTEL_TEST_WORKDIR) / "use", {std::begin(kRows), std::end(kRows)}, 40);
  }
};

// Plays a row as a person does, by a double-click on its date column once
// the card is listed; true once the row is open.
bool PlayRow(CVistrelDlg& dlg, long row) {
  return uitest::PumpUntil([&] { return dlg.GetRowCount() == (int)std::size(kRows); }, 10000) &&
         DoubleClickRow(dlg, row);
}

// The recording's pictures as the screen shows them in full screen's four
// panes: each channel's pane has its quarter of the video area, keeps
// drawing and shows something other than black. The recording is paused
// once its panes have drawn.
void ExpectPictures(CVistrelDlg& dlg, int channels, const char* road) {
  SCOPED_TRACE(road);
  const wxSize client = dlg.GetClientSize();
  const wxSize quarter(client.x / 2, (client.y - 112) / 2);
  const int panes = std::min(channels, 4);
  for (int k = 0; k < panes; ++k) {
    SCOPED_TRACE("channel " + std::to_string(k + 1));
    CFramePane* pane = dlg.GetPane(k);
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->IsShownOnScreen() && pane->GetSize() == quarter; }))
        << "the pane is " << (pane->IsShownOnScreen() ? "shown" : "hidden") << " at "
        << pane->GetSize().x << "x" << pane->GetSize().y;
    const uint64_t drawn = pane->GetSlot()->GetDrawCount();
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->GetSlot()->GetDrawCount() >= drawn + 2; }, 8000));
  }
  PauseNow(dlg);
  for (int k = 0; k < panes; ++k)
    EXPECT_TRUE(uitest::PumpUntil([&] { return ShowsPicture(dlg.GetPane(k)); }))
        << "channel " << k + 1 << ": the screen shows black";
}

// A recording opened in full screen shows its pictures, whichever road
// opened it: the end of the one before, NEXT (PgUp) and PRE (PgDn).
TEST_F(WindowUseTest, FullScreenOpensShowTheirPicturesByEveryRoad) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(PlayRow(dlg, kFourRow));
    EnterFullScreen(dlg);
    ExpectPictures(dlg, kRows[kFourRow].channels, "opened in window mode");
    // Played on, its end opens the row above by itself.
    Key(WXK_SPACE);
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
    uitest::CaptureClient(&dlg).SaveFile((s_card.dir / "fullscreen-opened.png").string(), wxBITMAP_TYPE_PNG);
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
    uitest::CaptureClient(&dlg).SaveFile((s_card.dir / "fullscreen-clicked.png").string(), wxBITMAP_TYPE_PNG);
    Click(control(IDC_BUTTON_MAIN_RESTORESIZE));
    EXPECT_TRUE(BackInWindowMode(dlg)) << "restore";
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
    const wxPoint corner(180, 100);
    MoveMain(dlg, corner);
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    // Paused, so that the recording never ends under the test.
    Click(dlg.GetControl(IDC_BUTTON_MAIN_PAUSE));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    wxWindow* ch5 = dlg.GetControl(IDC_BUTTON_CHEXT);
    ASSERT_TRUE(ch5->IsShownOnScreen() && ch5->IsEnabled());

    // Short of room on the left, it docks at the screen's edge.
    const wxRect docked(0, corner.y, 472, 321);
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
    // Full screen and back right after: shown again, docked.
    EnterFullScreen(dlg);
    EXPECT_FALSE(ext->IsShown());
    Key(WXK_RETURN);
    ASSERT_TRUE(BackInWindowMode(dlg));
    EXPECT_TRUE(dockedOnServer()) << "dragged, hidden and shown by CH5, then full screen and back: " << where();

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
    uitest::CaptureScreen(wxRect(0, 0, 800, 500)).SaveFile((s_card.dir / "fifth-docked.png").string(), wxBITMAP_TYPE_PNG);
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
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1 && dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }, 30000))
          << "the end of the first row stops";
      if (fullScreen) {
        Key(WXK_RETURN);
        ASSERT_TRUE(BackInWindowMode(dlg));
      }
      EXPECT_TRUE(uitest::PumpUntil([&] {
        const int columns = GraphLineColumns(dlg);
        return columns > 0 && columns <= 2;
      })) << "the graph shows " << GraphLineColumns(dlg) << " columns of lines";
    }
    uitest::CaptureClient(&dlg).SaveFile((s_card.dir / "stopped.png").string(), wxBITMAP_TYPE_PNG);
  });
}

// A control clicked takes the focus; when the program then disables it (STOP
// at the top of the list, an open without the fifth channel or without a
// position yet), the keys still reach the window, in both screen modes.
TEST_F(WindowUseTest, KeysGoOnWhenTheFocusedControlIsDisabled) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    const struct {
      const char* what;
      long row;
      int button, key;
      long rowAfter;
    } cases[] = {
        {"ALL, then PgUp at the top row stops", kTwoRow, IDC_BUTTON_MAIN_ALL, WXK_PAGEUP, -1},
        {"CH5, then PgDn opens four channels", kFiveRow, IDC_BUTTON_CHEXT, WXK_PAGEDOWN, kFourRow},
        {"MAP, then PgUp opens another recording", kFiveRow, IDC_BUTTON_MAP, WXK_PAGEUP, kTwoRow},
    };
    for (bool fullScreen : {false, true}) {
      for (const auto& c : cases) {
        const std::string when = std::string(c.what) + (fullScreen ? " (full screen)" : " (window mode)");
        SCOPED_TRACE(when);
        ASSERT_TRUE(PlayRow(dlg, c.row));
        wxWindow* button = dlg.GetControl(c.button);
        // The map buttons wait for the recording's first position.
        ASSERT_TRUE(uitest::PumpUntil([&] { return button->IsEnabled(); }, 15000));
        PauseNow(dlg);
        if (fullScreen) EnterFullScreen(dlg);
        Click(button);
        ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == button; })) << "the click focuses it";
        Key(c.key);
        ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == c.rowAfter; }));
        ExpectKeysReachTheWindow(dlg, when);
        StopInWindowMode(dlg);
      }
    }
  });
}

// A press on the fifth window's picture gives the keys to the main window,
// though the pointer stays on the fifth window.
TEST_F(WindowUseTest, APressOnTheFifthWindowLeavesTheKeysToTheMainWindow) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    MoveMain(dlg, wxPoint(180, 100));
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    Click(dlg.GetControl(IDC_BUTTON_CHEXT));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    ClickAt(ScreenRect(ext->GetVideoPane()).GetPosition() + wxPoint(200, 120));
    ExpectKeysReachTheWindow(dlg, "after a press on the fifth window's picture");
  });
}

bool Lit(CVistrelDlg& dlg, int id) { return static_cast<CxSkinButtonCtl*>(dlg.GetControl(id))->GetCheck() == 1; }

// The fifth channel's window and view follow the recording that is open:
// shown only while it has a fifth channel, CH5 lit exactly while it shows,
// and in full screen a recording without the channel opens in the four panes.
TEST_F(WindowUseTest, TheFifthChannelFollowsTheOpenRecording) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    wxWindow* ch5 = dlg.GetControl(IDC_BUTTON_CHEXT);
    MoveMain(dlg, wxPoint(180, 100));
    auto fifthShown = [&](bool shown) {
      return uitest::PumpUntil([&] { return ext->IsShownOnScreen() == shown && Lit(dlg, IDC_BUTTON_CHEXT) == shown; });
    };

    // Window mode.
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    Click(ch5);
    EXPECT_TRUE(fifthShown(true)) << "CH5 shows it";
    Key(WXK_PAGEDOWN);
    ASSERT_TRUE(WaitRow(dlg, kFourRow));
    PauseNow(dlg);
    EXPECT_TRUE(fifthShown(false)) << "a four-channel recording has none";
    EXPECT_FALSE(ch5->IsEnabled());
    Key(WXK_RETURN);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 2; }));
    Key(WXK_RETURN);
    ASSERT_TRUE(BackInWindowMode(dlg));
    EXPECT_TRUE(fifthShown(false)) << "full screen and back with four channels";
    Key(WXK_PAGEUP);
    ASSERT_TRUE(WaitRow(dlg, kFiveRow));
    PauseNow(dlg);
    EXPECT_TRUE(uitest::PumpUntil([&] { return ch5->IsEnabled(); }));
    Click(ch5);
    EXPECT_TRUE(fifthShown(true));
    Click(ext->FindWindow(IDC_CHEXT_CLOSE));
    EXPECT_TRUE(fifthShown(false)) << "its close button hides it and unlights CH5";
    Click(ch5);
    EXPECT_TRUE(fifthShown(true));
    Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
    EXPECT_TRUE(fifthShown(false)) << "STOP";
    EXPECT_FALSE(ch5->IsEnabled()) << "STOP";

    // Full screen: CH5 fills the screen; a recording without the channel
    // opens in the four panes, by key and by the end of the one before.
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    EnterFullScreen(dlg);
    Click(ch5);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nMainView == 5; }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return ShowsPicture(dlg.GetPane(4)); }));
    PauseNow(dlg);
    Key(WXK_PAGEDOWN);
    ASSERT_TRUE(WaitRow(dlg, kFourRow));
    EXPECT_EQ(dlg.GetViewState().nMainView, 6);
    EXPECT_TRUE(Lit(dlg, IDC_BUTTON_MAIN_ALL));
    EXPECT_FALSE(ch5->IsEnabled());
    ExpectPictures(dlg, kRows[kFourRow].channels, "four channels after CH5");
    Key(WXK_PAGEUP);
    ASSERT_TRUE(WaitRow(dlg, kFiveRow));
    Click(ch5);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nMainView == 5; }));
    // Sought to its end, the recording opens the row above by itself.
    dlg.GetPlayer().SeekMs((kRows[kFiveRow].seconds - 1) * 1000);
    ASSERT_TRUE(WaitRow(dlg, kTwoRow, 15000));
    EXPECT_EQ(dlg.GetViewState().nMainView, 6);
    ExpectPictures(dlg, kRows[kTwoRow].channels, "two channels after CH5, opened by the end of the one before");

    // Shown on entering full screen, a card pulled there leaves it hidden.
    Key(WXK_PAGEDOWN);
    ASSERT_TRUE(WaitRow(dlg, kFiveRow));
    PauseNow(dlg);
    Key(WXK_RETURN);
    ASSERT_TRUE(BackInWindowMode(dlg));
    Click(ch5);
    EXPECT_TRUE(fifthShown(true));
    EnterFullScreen(dlg);
    fs::rename(s_card.image, s_card.image + ".out");
    const bool pulled = uitest::PumpUntil([&] { return !g_bCardPresent; }, 10000);
    fs::rename(s_card.image + ".out", s_card.image);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(dlg.GetViewState().nScreenMode, 1);
    EXPECT_TRUE(fifthShown(false)) << "after the card was pulled in full screen";
    EXPECT_FALSE(ch5->IsEnabled());
    ASSERT_TRUE(uitest::PumpUntil([&] { return g_bCardPresent != 0; }, 10000));
  });
}

// Docked where the main window's left edge leaves no room, the fifth window
// comes onto the screen, and still follows the main window's moves.
TEST_F(WindowUseTest, TheDockedFifthWindowLiesOnTheScreen) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    Click(dlg.GetControl(IDC_BUTTON_CHEXT));
    const wxPoint start = uitest::ServerRect(&dlg).GetPosition();
    EXPECT_TRUE(uitest::PumpUntil([&] {
      const wxRect r = uitest::ServerRect(ext);
      return ext->IsShownOnScreen() && screen.Contains(r) && r.y == start.y &&
             r.x == std::max(screen.x, start.x - r.width);
    })) << "the main window at " << start.x << "," << start.y << ", the fifth at "
        << uitest::ServerRect(ext).x << "," << uitest::ServerRect(ext).y;
    // Corners where the whole window lies on the screen: a window manager
    // moves it there anyway.
    for (const wxPoint corner : {wxPoint(170, 50), wxPoint(60, 80)}) {
      dlg.Move(corner);
      const int x = std::max(screen.x, corner.x - 472);
      EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(ext).GetPosition() == wxPoint(x, corner.y); }))
          << "after the main window moved to " << corner.x << "," << corner.y;
    }
  });
}

// PLAY opens the row the user clicked, whichever row the last open marked.
TEST_F(WindowUseTest, PlayOpensTheClickedRow) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    wxListCtrl* list = dlg.GetList();
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    PauseNow(dlg);
    Key(WXK_PAGEUP);
    ASSERT_TRUE(WaitRow(dlg, kTwoRow));
    Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1; }));
    for (long row : {kFiveRow, kTwoRow}) {
      SCOPED_TRACE("row " + std::to_string(row));
      wxRect rect;
      ASSERT_TRUE(list->GetItemRect(row, rect));
      ClickAt(list->ClientToScreen(wxPoint(rect.x + 200, rect.y + rect.height / 2)));
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return list->GetSelectedItemCount() == 1 && list->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
      })) << list->GetSelectedItemCount() << " rows selected";
      Click(dlg.GetControl(IDC_BUTTON_MAIN_PLAY));
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == row; })) << "row " << dlg.GetCurrentRow() << " opened";
      EXPECT_EQ(list->GetSelectedItemCount(), 1);
      Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1 && !dlg.IsRecordingOpen(); }));
    }
  });
}

// The time slider seeks to the place its release reported, wherever a
// playback tick has put the slider since; and no tick moves it while it
// holds the pointer.
TEST_F(WindowUseTest, TheTimeSliderKeepsItsPlaceUntilReleased) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    CBitmapSliderCtl* slider = dlg.GetTimeSlider();
    CE2WMediaPlayer& player = dlg.GetPlayer();
    // Paused, released at 20 s; a tick moved the slider back to 3 s before
    // the window read the release.
    PauseNow(dlg);
    slider->SetPos(3);
    PostWinMessage(&dlg, WM_SLIDER_MOVED, IDC_SLIDER_TIME, 20);
    EXPECT_TRUE(uitest::PumpUntil([&] { return player.GetPlayTimeMs() == 21000; }))
        << "sought to " << player.GetPlayTimeMs() << " ms";

    // Held: two seconds of playing pass and the slider stays where it is held.
    player.SeekMs(2000);
    dlg.OnBnClickedButtonMainPlay();
    slider->CaptureMouse();
    slider->SetPos(25);
    const int from = player.GetPlayTimeMs();
    EXPECT_TRUE(uitest::PumpUntil([&] { return player.GetPlayTimeMs() >= from + 2000; }, 10000));
    EXPECT_EQ(slider->GetPos(), 25) << "a playback tick moved the held slider";
    slider->ReleaseMouse();
    EXPECT_TRUE(uitest::PumpUntil([&] { return slider->GetPos() < 25; })) << "released, it follows the clock again";
  });
}

// An open that fails leaves the window as STOP leaves it: nothing plays, no
// playback tick, PLAY shown and no recording open for the view layout.
TEST_F(WindowUseTest, AFailedOpenLeavesTheWindowStopped) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    for (bool fullScreen : {false, true}) {
      SCOPED_TRACE(fullScreen ? "full screen" : "window mode");
      ASSERT_TRUE(PlayRow(dlg, kFourRow));
      if (fullScreen) EnterFullScreen(dlg);
      EXPECT_FALSE(dlg.OpenSavedFile((s_card.dir / "gone.mp4").string()));
      EXPECT_FALSE(dlg.IsRecordingOpen());
      EXPECT_FALSE(dlg.IsTimerRunning(100));
      EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_STOPPED);
      EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
      EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PAUSE));
      EXPECT_EQ(dlg.GetCurrentRow(), -1);
      for (int k = 0; k < 4; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << "pane " << k;
      ExpectKeysReachTheWindow(dlg, "after the failed open");
      LeaveFullScreen(dlg);
    }
  });
}

// Nothing open and PLAY shown, as STOP leaves the window.
bool IsStopped(CVistrelDlg& dlg) { return !dlg.IsRecordingOpen() && dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }

// The list's marks: the row alone is selected and has the focus box (-1:
// no row is selected).
::testing::AssertionResult OneRowMarked(CVistrelDlg& dlg, long row) {
  wxListCtrl* list = dlg.GetList();
  const int selected = list->GetSelectedItemCount();
  const long focused = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  const bool ok = row < 0 ? selected == 0
                          : selected == 1 && list->GetItemState(row, wxLIST_STATE_SELECTED) != 0 && focused == row;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << selected << " rows selected, the focus box on row " << focused
                                       << " (row " << row << " expected)";
}

// The open recording sought to its last second and played on: its end
// opens the row above.
void PlayToTheEnd(CVistrelDlg& dlg, int seconds) {
  dlg.GetPlayer().SeekMs((seconds - 1) * 1000);
  if (dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY)) Key(WXK_SPACE);
}

// Waits for the pane of channel index k to draw twice more.
bool PaneDraws(CVistrelDlg& dlg, int k) {
  const HWND& slot = dlg.GetPane(k)->GetSlot();
  const uint64_t drawn = slot->GetDrawCount();
  return uitest::PumpUntil([&] { return slot->GetDrawCount() >= drawn + 2; }, 8000);
}

// A recording opened without the channel that the main view or the small
// pane shows does not leave the video area black: CH3 or CH4 give way to the
// four panes, S_CH3 or S_CH4 to no small pane, however the two-channel
// recording is opened and in both screen modes; a view chosen while the two
// channels play is kept through STOP and gives way at the next open.
TEST_F(WindowUseTest, AViewOfAChannelTheOpenedRecordingLacksGivesWay) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    const struct {
      const char* what;
      long row;                 // played first; its views clicked in turn
      std::vector<int> views;
      bool fullScreen;
      char road;                // 'k' PgUp, 'n' NEXT, 'e' the end of the recording, 's' STOP and a double-click
      int mainView, subView;    // once the two channels are open
    } cases[] = {
        {"CH3, PgUp", kFiveRow, {IDC_BUTTON_MAIN_CH3}, false, 'k', 6, 0},
        {"CH4, NEXT", kFiveRow, {IDC_BUTTON_MAIN_CH4}, false, 'n', 6, 0},
        {"CH3, the end of the recording", kFiveRow, {IDC_BUTTON_MAIN_CH3}, false, 'e', 6, 0},
        {"CH4 in full screen, PgUp", kFiveRow, {IDC_BUTTON_MAIN_CH4}, true, 'k', 6, 0},
        {"CH3 in full screen, the end of the recording", kFiveRow, {IDC_BUTTON_MAIN_CH3}, true, 'e', 6, 0},
        {"S_CH3 beside CH1, PgUp", kFiveRow, {IDC_BUTTON_SUB_CH3}, false, 'k', 1, 0},
        {"CH3 beside S_CH4, NEXT", kFiveRow, {IDC_BUTTON_MAIN_CH3, IDC_BUTTON_SUB_CH4}, false, 'n', 6, 0},
        {"CH3 chosen while two channels play, STOP", kTwoRow, {IDC_BUTTON_MAIN_CH3}, false, 's', 6, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(PlayRow(dlg, c.row));
      PauseNow(dlg);
      Click(dlg.GetControl(IDC_BUTTON_MAIN_ALL));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nMainView == 6; }));
      for (int id : c.views) {
        Click(dlg.GetControl(id));
        ASSERT_TRUE(uitest::PumpUntil([&] { return Lit(dlg, id); })) << "view button " << id;
      }
      if (c.fullScreen) EnterFullScreen(dlg);
      switch (c.road) {
        case 'k': Key(WXK_PAGEUP); break;
        case 'n': Click(dlg.GetControl(IDC_BUTTON_MAIN_NEXT)); break;
        case 'e': PlayToTheEnd(dlg, kRows[c.row].seconds); break;
        case 's':
          Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
          ASSERT_TRUE(uitest::PumpUntil([&] { return !dlg.IsRecordingOpen(); }));
          ASSERT_TRUE(PlayRow(dlg, kTwoRow));
          break;
      }
      ASSERT_TRUE(WaitRow(dlg, kTwoRow, 15000));
      const tViewState view = dlg.GetViewState();
      EXPECT_EQ(view.nMainView, c.mainView);
      EXPECT_EQ(view.nSubView, c.subView);
      EXPECT_TRUE(Lit(dlg, c.mainView == 6 ? IDC_BUTTON_MAIN_ALL : IDC_BUTTON_MAIN_CH1));
      for (int id : c.views) EXPECT_FALSE(Lit(dlg, id)) << "view button " << id;
      // What a person sees: the pictures of the two channels (of the first
      // where it fills the main view), paused once they have drawn.
      const int panes = c.mainView == 6 ? 2 : 1;
      for (int k = 0; k < panes; ++k) EXPECT_TRUE(PaneDraws(dlg, k)) << "channel " << k + 1 << " draws nothing";
      PauseNow(dlg);
      for (int k = 0; k < panes; ++k)
        EXPECT_TRUE(uitest::PumpUntil([&] { return ShowsPicture(dlg.GetPane(k)); }))
            << "channel " << k + 1 << ": the screen shows black";
      StopInWindowMode(dlg);
    }
  });
}

// A small pane chosen from the four panes shows its channel beside the
// channel next to it: S_CH1 beside CH2, as S_CH2 beside CH1.
TEST_F(WindowUseTest, ASmallPaneFromTheFourPanesShowsBesideItsNeighbour) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(PaneDraws(dlg, k));
    PauseNow(dlg);
    const struct {
      int subButton, small, mainButton, big;  // channels 1..4
    } cases[] = {
        {IDC_BUTTON_SUB_CH1, 1, IDC_BUTTON_MAIN_CH2, 2},
        {IDC_BUTTON_SUB_CH2, 2, IDC_BUTTON_MAIN_CH1, 1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("S_CH" + std::to_string(c.small));
      Click(dlg.GetControl(IDC_BUTTON_MAIN_ALL));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nMainView == 6; }));
      Click(dlg.GetControl(c.subButton));
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return dlg.GetViewState().nSubView == c.small && dlg.GetViewState().nMainView == c.big;
      })) << "main view " << dlg.GetViewState().nMainView;
      EXPECT_TRUE(Lit(dlg, c.subButton));
      EXPECT_TRUE(Lit(dlg, c.mainButton));
      const struct {
        int channel;
        tViewRect rc;
      } panes[] = {{c.big, CViewLayout::kMainRect}, {c.small, CViewLayout::kSubRect}};
      for (const auto& p : panes) {
        CFramePane* pane = dlg.GetPane(p.channel - 1);
        const tViewRect at{pane->GetPosition().x, pane->GetPosition().y, pane->GetSize().x, pane->GetSize().y};
        EXPECT_EQ(at, p.rc) << "channel " << p.channel << " at " << at.x << "," << at.y << " " << at.cx << "x" << at.cy;
        EXPECT_TRUE(uitest::PumpUntil([&] { return ShowsPicture(pane); }))
            << "channel " << p.channel << ": the screen shows black";
      }
    }
  });
}

// PLAY on the list's last row keeps that row the current one, marked alone:
// NEXT (PgUp) and the end of its recording open the row above, PRE (PgDn)
// stops. Also in full screen, after PgDn past the last row, by Space.
TEST_F(WindowUseTest, PlayOnTheLastRowKeepsItCurrent) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    wxListCtrl* list = dlg.GetList();
    const long last = (long)std::size(kRows) - 1;
    const struct {
      const char* what;
      bool fullScreen;
      int playKey;  // 0: a click on PLAY
      char then;    // 'u' PgUp, 'd' PgDn, 'e' the end of the recording
      long rowAfter;
    } cases[] = {
        {"PLAY, then PgUp", false, 0, 'u', last - 1},
        {"Space, then PgDn", false, WXK_SPACE, 'd', -1},
        {"PLAY, then the end of the recording", false, 0, 'e', last - 1},
        {"full screen: Space, then PgUp", true, WXK_SPACE, 'u', last - 1},
        {"full screen: Space, then the end of the recording", true, WXK_SPACE, 'e', last - 1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.fullScreen) {
        // PgDn past the last row stops, leaving the last row selected.
        ASSERT_TRUE(PlayRow(dlg, last));
        PauseNow(dlg);
        EnterFullScreen(dlg);
        Key(WXK_PAGEDOWN);
        ASSERT_TRUE(uitest::PumpUntil([&] { return IsStopped(dlg); }));
      } else {
        ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == (int)std::size(kRows); }, 10000));
        uitest::PumpPending();
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(last, rect));
        ClickAt(list->ClientToScreen(wxPoint(rect.x + 200, rect.y + rect.height / 2)));
        ASSERT_TRUE(uitest::PumpUntil([&] { return OneRowMarked(dlg, last); }));
      }
      if (c.playKey)
        Key(c.playKey);
      else
        Click(dlg.GetControl(IDC_BUTTON_MAIN_PLAY));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsRecordingOpen(); })) << "the last row opens";
      EXPECT_EQ(dlg.GetCurrentRow(), last);
      EXPECT_TRUE(OneRowMarked(dlg, last));
      PauseNow(dlg);
      switch (c.then) {
        case 'u': Key(WXK_PAGEUP); break;
        case 'd': Key(WXK_PAGEDOWN); break;
        case 'e': PlayToTheEnd(dlg, kRows[last].seconds); break;
      }
      if (c.rowAfter < 0) {
        EXPECT_TRUE(uitest::PumpUntil([&] { return IsStopped(dlg); }))
            << "row " << dlg.GetCurrentRow() << " is open";
      } else {
        EXPECT_TRUE(WaitRow(dlg, (int)c.rowAfter, 15000)) << "row " << dlg.GetCurrentRow() << " is current";
        EXPECT_TRUE(dlg.IsRecordingOpen());
        EXPECT_TRUE(OneRowMarked(dlg, c.rowAfter));
      }
      StopInWindowMode(dlg);
    }
  });
}

// After NEXT (PgUp), PRE (PgDn) or the end of a recording the row opened
// alone is marked: the selection and the focus box leave the row opened
// before.
TEST_F(WindowUseTest, TheRowOpenedAloneIsMarked) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    const struct {
      const char* what;
      long row;
      char then;  // 'u' PgUp, 'd' PgDn, 'e' the end of the recording
      long rowAfter;
    } cases[] = {
        {"PgUp", kFourRow, 'u', kFiveRow},
        {"PgDn", kTwoRow, 'd', kFiveRow},
        {"the end of the recording", kFourRow, 'e', kFiveRow},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(PlayRow(dlg, c.row));
      EXPECT_TRUE(OneRowMarked(dlg, c.row));
      PauseNow(dlg);
      switch (c.then) {
        case 'u': Key(WXK_PAGEUP); break;
        case 'd': Key(WXK_PAGEDOWN); break;
        case 'e': PlayToTheEnd(dlg, kRows[c.row].seconds); break;
      }
      ASSERT_TRUE(WaitRow(dlg, (int)c.rowAfter, 15000));
      EXPECT_TRUE(OneRowMarked(dlg, c.rowAfter));
      StopInWindowMode(dlg);
    }
  });
}

// Back from the full screen its enlarge button asked for, the fifth window
// is as before: a press on its picture drags it, and hands the keys to the
// main window.
TEST_F(WindowUseTest, TheFifthWindowBackFromItsEnlargeButtonDragsAndHandsOnTheKeys) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    const wxPoint corner(180, 100);
    MoveMain(dlg, corner);
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    PauseNow(dlg);
    Click(dlg.GetControl(IDC_BUTTON_CHEXT));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    Click(ext->FindWindow(IDC_CHEXT_ENLARGE));
    ASSERT_TRUE(uitest::PumpUntil([&] {
      return dlg.GetViewState().nScreenMode == 2 && dlg.GetViewState().nMainView == 5;
    })) << "the enlarge button: channel 5 fills the screen";
    Key(WXK_RETURN);
    const wxPoint docked(std::max(wxDisplay(0u).GetClientArea().x, corner.x - ext->GetSize().x), corner.y);
    ASSERT_TRUE(uitest::PumpUntil([&] {
      return dlg.GetViewState().nScreenMode == 1 && ext->IsShownOnScreen() &&
             uitest::ServerRect(ext).GetPosition() == docked;
    })) << "back in window mode, the fifth window docked";

    // Pressed where the main window, which may lie over its right part,
    // leaves it, and dragged.
    const wxPoint picture = ScreenRect(ext->GetVideoPane()).GetPosition() + wxPoint(40, 120);
    ASSERT_LT(picture.x, corner.x);
    Drag(picture, picture + wxPoint(60, 80));
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(ext).GetPosition() == docked + wxPoint(60, 80); }))
        << "dragged, it is at " << uitest::ServerRect(ext).x << "," << uitest::ServerRect(ext).y;
    ExpectKeysReachTheWindow(dlg, "after a press on the fifth window's picture");
    // And keys act while it has the focus.
    GiveKeyFocus(ext);
    ASSERT_TRUE(uitest::PumpUntil([&] {
      wxWindow* focus = wxWindow::FindFocus();
      return focus && wxGetTopLevelParent(focus) == ext;
    }));
    ExpectKeysReachTheWindow(dlg, "while the fifth window has the focus");
  });
}

// Channel 5 shown while the recording is paused shows its paused picture at
// once, in its window as in full screen's main view.
TEST_F(WindowUseTest, TheFifthChannelShownWhilePausedShowsItsPicture) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    MoveMain(dlg, wxPoint(180, 100));
    for (bool fullScreen : {false, true}) {
      SCOPED_TRACE(fullScreen ? "full screen" : "window mode");
      ASSERT_TRUE(PlayRow(dlg, kFiveRow));
      // Two seconds in, so that every channel has pictures.
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetPlayer().GetPlayTimeMs() >= 2000; }, 10000));
      PauseNow(dlg);
      if (fullScreen) EnterFullScreen(dlg);
      Click(dlg.GetControl(IDC_BUTTON_CHEXT));
      wxWindow* pane = fullScreen ? (wxWindow*)dlg.GetPane(4) : (wxWindow*)ext->GetVideoPane();
      ASSERT_TRUE(uitest::PumpUntil([&] { return pane->IsShownOnScreen(); }));
      EXPECT_TRUE(uitest::PumpUntil([&] { return ShowsPicture(pane); })) << "the screen shows black";
      EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY)) << "still paused";
      uitest::CaptureScreen(wxDisplay(0u).GetGeometry())
          .SaveFile((s_card.dir / (fullScreen ? "fifth-paused-full.png" : "fifth-paused.png")).string(), wxBITMAP_TYPE_PNG);
      StopInWindowMode(dlg);
    }
  });
}

// The view buttons as a person sees them: each one's enabled state and check.
std::vector<std::pair<bool, bool>> ViewButtonLooks(CVistrelDlg& dlg) {
  std::vector<std::pair<bool, bool>> looks;
  for (int id : {IDC_BUTTON_CHEXT, IDC_BUTTON_MAIN_ALL, IDC_BUTTON_MAIN_CH1, IDC_BUTTON_MAIN_CH2,
                 IDC_BUTTON_MAIN_CH3, IDC_BUTTON_MAIN_CH4, IDC_BUTTON_MAP, IDC_BUTTON_SUB_CH1,
                 IDC_BUTTON_SUB_CH2, IDC_BUTTON_SUB_CH3, IDC_BUTTON_SUB_CH4, IDC_BUTTON_SMALLMAP})
    looks.push_back({dlg.GetControl(id)->IsEnabled(), Lit(dlg, id)});
  return looks;
}

// What the screen shows of window mode's two rows of view buttons.
wxImage ViewButtonRows(CVistrelDlg& dlg) {
  uitest::RepaintNow(&dlg);
  uitest::SyncDisplay();
  return uitest::CaptureScreen(wxRect(dlg.ClientToScreen(wxPoint(0, 48)), wxSize(1100, 40)));
}

bool SameImage(const wxImage& a, const wxImage& b) {
  return a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + (size_t)a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// A lit view button names the view on screen. Back from full screen with
// CH2 beside S_CH1 before it, whether the fifth window's enlarge button or
// the full-screen button (the fifth window shown) went there, the view is
// the four panes, lit as such, with no small pane and no S_CHn lit.
TEST_F(WindowUseTest, BackFromTheFifthChannelsFullScreenNoSmallPaneIsLit) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    MoveMain(dlg, wxPoint(180, 100));
    const struct {
      const char* road;
      bool enlarge;
    } cases[] = {
        {"the enlarge button, back by the restore button", true},
        {"Enter with the fifth window shown, back by Enter", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.road);
      ASSERT_TRUE(PlayRow(dlg, kFiveRow));
      PauseNow(dlg);
      Click(dlg.GetControl(IDC_BUTTON_SUB_CH1));
      ASSERT_TRUE(uitest::PumpUntil([&] {
        return dlg.GetPane(0)->IsShownOnScreen() && dlg.GetPane(0)->GetRect() == wxRect(629, 91, 464, 265);
      })) << "CH1 in the small pane";
      ShowFifth(dlg, true);
      if (c.enlarge) {
        Click(ext->FindWindow(IDC_CHEXT_ENLARGE));
        ASSERT_TRUE(uitest::PumpUntil([&] {
          return dlg.GetViewState().nScreenMode == 2 && dlg.GetViewState().nMainView == 5;
        }));
        uitest::SyncDisplay();
        uitest::PumpPending();
        LeaveFullScreen(dlg);
      } else {
        EnterFullScreen(dlg);
        Key(WXK_RETURN);
        ASSERT_TRUE(BackInWindowMode(dlg));
      }
      ASSERT_TRUE(uitest::PumpUntil([&] {
        for (int k = 0; k < 4; ++k)
          if (!dlg.GetPane(k)->IsShownOnScreen() || dlg.GetPane(k)->GetSize() != wxSize(308, 178)) return false;
        return ext->IsShownOnScreen();
      })) << "the four panes and the fifth window";
      EXPECT_TRUE(Lit(dlg, IDC_BUTTON_MAIN_ALL));
      EXPECT_TRUE(Lit(dlg, IDC_BUTTON_CHEXT));
      for (int id : kSubViewButtonIds) EXPECT_FALSE(Lit(dlg, id)) << id;
      // CH3 then shows alone: the small pane's channel went with the view.
      Click(dlg.GetControl(IDC_BUTTON_MAIN_CH3));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetPane(2)->GetRect() == wxRect(6, 91, 616, 356); }));
      EXPECT_FALSE(dlg.GetPane(0)->IsShownOnScreen());
      for (int id : kSubViewButtonIds) EXPECT_FALSE(Lit(dlg, id)) << id;
      StopInWindowMode(dlg);
    }
  });
}

// After STOP the view buttons look as STOP left them (dark, disabled) and no
// pane shows, in full screen and back in window mode.
TEST_F(WindowUseTest, StopThenFullScreenAndBackLeavesTheViewButtonsAsStopped) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    MoveMain(dlg, wxPoint(180, 100));
    ASSERT_TRUE(PlayRow(dlg, kFiveRow));
    PauseNow(dlg);
    Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1; }));
    const std::vector<std::pair<bool, bool>> stopped = ViewButtonLooks(dlg);
    for (const auto& [enabled, lit] : stopped) {
      EXPECT_FALSE(enabled);
      EXPECT_FALSE(lit);
    }
    const wxImage rows = ViewButtonRows(dlg);
    for (const char* step : {"full screen", "back in window mode"}) {
      SCOPED_TRACE(step);
      if (dlg.GetViewState().nScreenMode == 1) {
        EnterFullScreen(dlg);
      } else {
        Key(WXK_RETURN);
        ASSERT_TRUE(BackInWindowMode(dlg));
        EXPECT_TRUE(SameImage(ViewButtonRows(dlg), rows)) << "the buttons' rows look otherwise than after STOP";
      }
      EXPECT_EQ(ViewButtonLooks(dlg), stopped);
      for (int k = 0; k < 5; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShownOnScreen()) << "pane " << k + 1;
    }
  });
}

// A card whose list of every category holds, between readable recordings,
// one whose blocks cannot be read, and a recording of another category than
// the continuous ones.
const tCardRecording kAllRows[] = {
    {"mov/normal/N_20261210_100000_F.mp4", 2, 10},
    {"mov/event/E_20261210_093000_F.mp4", 2, 3},  // unreadable
    {"mov/normal/N_20261210_090000_F.mp4", 5, 10},
    {"mov/normal/N_20261210_080000_F.mp4", 4, 10},
    {"mov/event/E_20261210_070000_F.mp4", 2, 5},
};
constexpr long kAllTwo = 0, kAllUnreadable = 1, kAllFive = 2, kAllFour = 3, kAllEvent = 4;
// The continuous list holds rows 0, 2 and 3 of every category's list.
constexpr int kNormalRows = 3;

class WindowUseListTest : public CardTest<WindowUseListTest> {
 protected:
  static void SetUpTestSuite() {
    s_card = MakeCard(fs::path(VANTEL_TEST_WORKDIR) / "use-list", {std::begin(kAllRows), std::end(kAllRows)}, 40);
    if (!s_card.ok) return;
    s_card.ok = false;
    // A folder the OPEN button lists: two recordings and, between them, a
    // file of 2 GiB (sparse) that the player refuses.
    const fs::path root = s_card.dir / "root", folder = s_card.dir / "folder";
    fs::create_directories(folder);
    fs::copy_file(root / kAllRows[kAllTwo].path, folder / "N_20261211_120000_F.mp4");
    fs::copy_file(root / kAllRows[kAllEvent].path, folder / "N_20261211_100000_F.mp4");
    fs::copy_file(root / kAllRows[kAllEvent].path, folder / "N_20261211_110000_F.mp4");
    fs::resize_file(folder / "N_20261211_110000_F.mp4", uint64_t(2) << 30);
    // The unreadable recording's data lie past the file system's end: its
    // first extent (i_block[5] holds where it starts) is moved there.
    const std::string file = std::string("/") + kAllRows[kAllUnreadable].path;
    if (Sh("debugfs -w -R 'sif " + file + " block[5] 30000000' '" + s_card.image + "?offset=1048576' >/dev/null 2>&1") != 0) {
      s_card.error = "debugfs";
      return;
    }
    s_card.ok = true;
  }
};

// Shows the list of every category by its button, once the card is listed.
void ShowEveryCategory(CVistrelDlg& dlg) {
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() > 0; }, 10000));
  Click(dlg.GetControl(IDC_BUTTON_LIST_ALL));
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetListType() == 5 && dlg.GetRowCount() == (int)std::size(kAllRows); }));
}

// Switching to the continuous list (F2) while a recording plays: its row
// there becomes the current one, marked alone, and PgUp opens the row above
// it; a recording not in that list leaves no current row, and PgUp stops.
TEST_F(WindowUseListTest, TheListSwitchFindsTheOpenRecordingsRow) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    const struct {
      const char* what;
      long row;       // in the list of every category
      long rowAfter;  // in the continuous list
    } cases[] = {
        {"a continuous recording", kAllFour, 2},
        {"an event recording", kAllEvent, -1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ShowEveryCategory(dlg);
      ASSERT_TRUE(DoubleClickRow(dlg, c.row));
      PauseNow(dlg);
      Key(WXK_F2);
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetListType() == 1 && dlg.GetRowCount() == kNormalRows; }));
      EXPECT_EQ(dlg.GetCurrentRow(), c.rowAfter);
      EXPECT_TRUE(OneRowMarked(dlg, c.rowAfter));
      EXPECT_TRUE(dlg.IsRecordingOpen());
      const int before = dlg.GetCurrentRow();
      Key(WXK_PAGEUP);
      if (c.rowAfter > 0) {
        // The row PgUp opened (the one after it opens by itself in time).
        ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() != before; }));
        EXPECT_EQ(dlg.GetCurrentRow(), c.rowAfter - 1);
        EXPECT_TRUE(dlg.IsRecordingOpen());
        EXPECT_TRUE(OneRowMarked(dlg, c.rowAfter - 1));
      } else {
        EXPECT_TRUE(uitest::PumpUntil([&] { return IsStopped(dlg); }))
            << "PgUp without a current row stops";
      }
      StopInWindowMode(dlg);
    }
  });
}

// A recording whose blocks cannot be read, reached by PRE (PgDn) or NEXT
// (PgUp) in the middle of the list, leaves the window stopped with its row
// current: the next PgDn or PgUp steps on from there. A double-click on it
// leaves no current row.
TEST_F(WindowUseListTest, AnUnreadableRecordingInTheMiddleOfTheList) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    const struct {
      const char* what;
      long row;
      int key;
      long rowAfter;
    } cases[] = {
        {"PgDn", kAllTwo, WXK_PAGEDOWN, kAllFive},
        {"PgUp", kAllFive, WXK_PAGEUP, kAllTwo},
    };
    ShowEveryCategory(dlg);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(DoubleClickRow(dlg, c.row));
      PauseNow(dlg);
      Key(c.key);
      ASSERT_TRUE(uitest::PumpUntil([&] { return IsStopped(dlg); }))
          << "the open fails and stops";
      EXPECT_EQ(dlg.GetCurrentRow(), kAllUnreadable);
      EXPECT_FALSE(dlg.IsTimerRunning(100));
      Key(c.key);
      EXPECT_TRUE(WaitRow(dlg, (int)c.rowAfter)) << "row " << dlg.GetCurrentRow() << " is current";
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsRecordingOpen(); }));
      EXPECT_TRUE(OneRowMarked(dlg, c.rowAfter));
      StopInWindowMode(dlg);
    }
    // A double-click on it, while another recording is open.
    SCOPED_TRACE("double-click");
    ASSERT_TRUE(DoubleClickRow(dlg, kAllTwo));
    PauseNow(dlg);
    wxListCtrl* list = dlg.GetList();
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(kAllUnreadable, rect));
    wxUIActionSimulator sim;
    PointAt(sim, list->ClientToScreen(wxPoint(rect.x + 200, rect.y + rect.height / 2)));
    sim.MouseDblClick();
    EXPECT_TRUE(uitest::PumpUntil([&] { return !dlg.IsRecordingOpen(); })) << "the open fails and stops";
    EXPECT_EQ(dlg.GetCurrentRow(), -1);
  });
}

// Back from full screen, the fifth window shows only while a recording with
// a fifth channel is open: not after STOP or a failed open while channel 5
// filled the screen.
TEST_F(WindowUseListTest, TheFifthWindowComesBackOnlyForAnOpenFiveChannelRecording) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    const wxPoint corner(180, 100);
    MoveMain(dlg, corner);
    ShowEveryCategory(dlg);
    const struct {
      const char* what;
      int key;  // 0: a click on STOP
    } cases[] = {{"STOP", 0}, {"a failed open (PgUp)", WXK_PAGEUP}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(DoubleClickRow(dlg, kAllFive));
      PauseNow(dlg);
      EnterFullScreen(dlg);
      Click(dlg.GetControl(IDC_BUTTON_CHEXT));
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nMainView == 5; }));
      if (c.key)
        Key(c.key);
      else
        Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
      ASSERT_TRUE(uitest::PumpUntil([&] { return IsStopped(dlg); }));
      Key(WXK_RETURN);
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 1 && uitest::ServerRect(&dlg).GetPosition() == corner; }));
      uitest::SyncDisplay();
      uitest::PumpPending();
      EXPECT_FALSE(ext->IsShown());
      EXPECT_FALSE(Lit(dlg, IDC_BUTTON_CHEXT));
      EXPECT_EQ(dlg.GetViewState().nMainView, 6);
      StopInWindowMode(dlg);
    }
  });
}

// A folder's file that the player refuses (2 GiB), reached by NEXT (PgUp):
// the row above it opens instead.
TEST_F(WindowUseListTest, AFolderFileThePlayerRefusesGoesOnToTheRowAbove) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() > 0; }, 10000));
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((s_card.dir / "folder/N_20261211_100000_F.mp4").string()));
    Click(dlg.GetControl(IDC_BUTTON_MAIN_OPEN));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsFolderList() && dlg.GetCurrentRow() == 2 && dlg.IsRecordingOpen(); }));
    ASSERT_EQ(dlg.GetRowCount(), 3);
    PauseNow(dlg);
    Key(WXK_PAGEUP);
    EXPECT_TRUE(WaitRow(dlg, 0)) << "row " << dlg.GetCurrentRow() << " is current";
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsRecordingOpen() && !dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    EXPECT_TRUE(OneRowMarked(dlg, 0));
    EXPECT_EQ(dlg.GetRowText(0).rfind("N_20261211_120000_F.mp4,", 0), 0u) << dlg.GetRowText(0);
  });
}

// The same file chosen by OPEN, or double-clicked with the pointer: the row
// above it opens, marked alone, and the keys stay with the window.
TEST_F(WindowUseListTest, AFolderFileThePlayerRefusesOpensTheRowAboveWhenChosen) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() > 0; }, 10000));
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((s_card.dir / "folder/N_20261211_110000_F.mp4").string()));
    Click(dlg.GetControl(IDC_BUTTON_MAIN_OPEN));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsFolderList() && dlg.GetRowCount() == 3; }));
    EXPECT_TRUE(WaitRow(dlg, 0)) << "row " << dlg.GetCurrentRow() << " is current";
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsRecordingOpen() && !dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    EXPECT_TRUE(OneRowMarked(dlg, 0));
    PauseNow(dlg);

    // From the recording below it, a double-click on the file.
    ASSERT_TRUE(DoubleClickRow(dlg, 2));
    PauseNow(dlg);
    wxListCtrl* list = dlg.GetList();
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(1, rect));
    wxUIActionSimulator sim;
    PointAt(sim, list->ClientToScreen(wxPoint(rect.x + 200, rect.y + rect.height / 2)));
    sim.MouseDblClick();
    EXPECT_TRUE(WaitRow(dlg, 0)) << "row " << dlg.GetCurrentRow() << " is current";
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsRecordingOpen() && !dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    EXPECT_TRUE(OneRowMarked(dlg, 0));
    PauseNow(dlg);
    ExpectKeysReachTheWindow(dlg, "after the double-click");
  });
}

// ---------------------------------------------------------------------------
// On a desktop. Under a window manager (the runs named after one; none on a
// bare X server) each window mapped is given the focus, a window clicked is
// raised, and minimise is the manager's. What the program's windows do there
// is checked on a bare X server too.

// Where the keys go once the fifth window has appeared (by CH5, by full
// screen and back, by its enlarge button and back) or has been given the
// focus: the main window's keys act, and the fifth window never takes the
// focus by appearing. The magnifier, a window with keys of its own, takes
// them, and hands them back when it closes.
TEST_F(WindowUseTest, KeysWhenAWindowAppears) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenFiveChannelsPaused(dlg, kFiveRow, (int)std::size(kRows));
    const std::string wm = uitest::WindowManager();
    const struct {
      const char* action;
      std::function<void()> act;
      bool fifthFocused;
    } cases[] = {
        {"CH5 shows the fifth window", [&] { Click(dlg.GetControl(IDC_BUTTON_CHEXT)); }, false},
        {"Enter, Enter while it shows",
         [&] {
           EnterFullScreen(dlg);
           Key(WXK_RETURN);
         },
         false},
        {"its enlarge button, then Enter",
         [&] {
           Click(ext->FindWindow(IDC_CHEXT_ENLARGE));
           ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nMainView == 5; }));
           SettleWindowManager();
           Key(WXK_RETURN);
         },
         false},
        {"the desktop gives it the focus",
         [&] {
           uitest::ActivateAsTaskList(ext);
           ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsActive(); }));
         },
         true},
    };
    for (const auto& c : cases) {
      const std::string when = wm + ": " + c.action;
      SCOPED_TRACE(when);
      c.act();
      ASSERT_TRUE(uitest::PumpUntil([&] { return FifthWindowOnScreen(dlg); }));
      SettleWindowManager();
      if (!c.fifthFocused) {
        EXPECT_FALSE(HasKeys(ext)) << "the fifth window took the focus: "
                                   << (ext->IsActive() ? "active" : "not active") << ", the focus on "
                                   << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetId() : 0);
      }
      ExpectKeysReachTheWindow(dlg, when);
    }

    SCOPED_TRACE(wm + ": the magnifier");
    Click(dlg.GetControl(IDC_BUTTON_MAIN_ZOOM));
    CZoomDlgWnd* zoom = nullptr;
    ASSERT_TRUE(uitest::PumpUntil([&] { return (zoom = dlg.GetZoomDlg()) && zoom->IsShownOnScreen(); }));
    SettleWindowManager();
    Key(WXK_ESCAPE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !zoom->IsShown(); })) << "Escape did not reach the magnifier";
    SettleWindowManager();
    ExpectKeysReachTheWindow(dlg, wm + ": after the magnifier closed");
  });
}

// The fifth window and the magnifier belong to the main window: the desktop
// lists neither in its task list or pager, each has a title, and each stays
// above the main window when a click activates it (what the fifth window
// shows where the two overlap stays on the screen).
TEST_F(WindowUseTest, OwnedWindowsStayAboveTheMainWindow) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenFiveChannelsPaused(dlg, kFiveRow, (int)std::size(kRows));
    const std::string wm = uitest::WindowManager();
    const struct {
      const char* name;
      std::function<wxTopLevelWindow*()> show;
    } cases[] = {
        {"the fifth window",
         [&]() -> wxTopLevelWindow* {
           Click(dlg.GetControl(IDC_BUTTON_CHEXT));
           if (!uitest::PumpUntil([&] { return FifthWindowOnScreen(dlg); })) return nullptr;
           // Active, so that the click below goes to an inactive main window.
           uitest::ActivateAsTaskList(ext);
           if (!uitest::PumpUntil([&] { return ext->IsActive(); })) return nullptr;
           return ext;
         }},
        {"the magnifier",
         [&]() -> wxTopLevelWindow* {
           Click(dlg.GetControl(IDC_BUTTON_MAIN_ZOOM));
           CZoomDlgWnd* zoom = nullptr;
           if (!uitest::PumpUntil([&] { return (zoom = dlg.GetZoomDlg()) && zoom->IsShownOnScreen(); }))
             return nullptr;
           return zoom;
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(wm + ": " + c.name);
      wxTopLevelWindow* owned = c.show();
      ASSERT_NE(owned, nullptr) << "not shown";
      SettleWindowManager();
      EXPECT_TRUE(uitest::IsTransientFor(owned, &dlg));
      EXPECT_TRUE(uitest::HasNetWmState(owned, "_NET_WM_STATE_SKIP_TASKBAR"));
      EXPECT_TRUE(uitest::HasNetWmState(owned, "_NET_WM_STATE_SKIP_PAGER"));
      EXPECT_FALSE(uitest::WindowTitle(owned).empty());
      EXPECT_FALSE(uitest::WindowTitle(&dlg).empty());

      // A click on the list, where no other window of the program lies.
      wxRect free = ScreenRect(dlg.GetList());
      for (wxWindow* w : {static_cast<wxWindow*>(ext), static_cast<wxWindow*>(dlg.GetZoomDlg())}) {
        if (!w || !w->IsShownOnScreen()) continue;
        const wxRect r = uitest::ServerRect(w);
        if (r.x <= free.x && r.GetRight() >= free.x) {
          free.width -= r.GetRight() + 1 - free.x;
          free.x = r.GetRight() + 1;
        } else if (r.x > free.x) {
          free.width = std::min(free.width, r.x - free.x);
        }
      }
      ASSERT_GT(free.width, 4) << "no free spot of the list";
      const wxRect overlap = uitest::ServerRect(ext).Intersect(uitest::ServerRect(&dlg));
      const bool seen = owned == ext && !overlap.IsEmpty();
      const wxImage before = seen ? uitest::CaptureScreen(overlap) : wxImage();
      ClickAt(wxPoint(free.x + free.width / 2, free.y + free.height / 2));
      SettleWindowManager();
      EXPECT_TRUE(uitest::IsStackedAbove(owned, &dlg)) << "the main window came on top";
      if (seen) {
        const wxImage after = uitest::CaptureScreen(overlap);
        EXPECT_TRUE(std::equal(before.GetData(), before.GetData() + before.GetWidth() * before.GetHeight() * 3,
                               after.GetData()))
            << "the screen no longer shows the fifth window where it lies over the main window";
      }
    }
  });
}

// Minimised by its button, the main window is brought back by the task
// list, in both screen modes; the fifth window goes and comes back with it.
TEST_F(WindowUseTest, MinimisedAndBroughtBackByTheTaskList) {
  if (!uitest::UnderWindowManager()) GTEST_SKIP() << "a bare X server has no minimised windows";
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenFiveChannelsPaused(dlg, kFiveRow, (int)std::size(kRows));
    const std::string wm = uitest::WindowManager();
    // Task lists show normal windows: a dialog-type main window would have no
    // entry to come back by (mutter also refuses to minimise one).
    EXPECT_TRUE(uitest::HasWindowType(&dlg, "_NET_WM_WINDOW_TYPE_NORMAL"));
    Click(dlg.GetControl(IDC_BUTTON_CHEXT));
    ASSERT_TRUE(uitest::PumpUntil([&] { return FifthWindowOnScreen(dlg); }));
    for (bool fullScreen : {false, true}) {
      SCOPED_TRACE(wm + (fullScreen ? ": full screen" : ": window mode, the fifth window shown"));
      if (fullScreen) EnterFullScreen(dlg);
      SettleWindowManager();
      const bool fifth = ext->IsShown();
      const wxRect mainRect = uitest::ServerRect(&dlg), fifthRect = uitest::ServerRect(ext);
      Click(dlg.GetControl(IDC_BUTTON_MAIN_MINIMIZE));
      // Minimised windows may stay mapped for a compositing manager's
      // previews; their state says what the desktop shows.
      EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::IsIconic(&dlg); })) << "not minimised";
      if (fifth) {
        EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::IsIconic(ext); })) << "the fifth window stayed";
      }
      uitest::ActivateAsTaskList(&dlg);
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return !uitest::IsIconic(&dlg) && uitest::IsMappedOnScreen(&dlg) &&
               (fifth ? !uitest::IsIconic(ext) && uitest::IsMappedOnScreen(ext) : !uitest::IsMappedOnScreen(ext));
      })) << "not brought back";
      SettleWindowManager();
      EXPECT_EQ(uitest::ServerRect(&dlg), mainRect);
      if (fifth) {
        EXPECT_EQ(uitest::ServerRect(ext), fifthRect);
      }
      ExpectKeysReachTheWindow(dlg, wm + " after the task list brought it back");
    }
  });
}

// The desktop's close request (Alt+F4 under each of these window managers)
// closes the main window without a question, as its system menu's Close
// does.
TEST_F(WindowUseTest, TheDesktopsCloseRequestClosesTheMainWindow) {
  if (!uitest::UnderWindowManager()) GTEST_SKIP() << "a bare X server makes no close request";
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SettleWindowManager();
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsActive(); }));
    wxUIActionSimulator sim;
    sim.Char(WXK_F4, wxMOD_ALT);
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsDestroyed(); }))
        << uitest::WindowManager() << " left the window open";
    EXPECT_TRUE(uiseam::MessageBoxCalls().empty());
  });
}

}  // namespace
