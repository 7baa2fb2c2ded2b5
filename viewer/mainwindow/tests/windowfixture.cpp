/*
 * Builds the card the window tests read, drives keys, clicks and drags through the simulated
 * input, and waits until the server, the player and the list reach the state the next step of a
 * test expects. Most helpers end by pumping pending events or by polling with PumpUntil, so the
 * step after them sees what came of theirs. EnterFullScreen waits for mode 2 over display 0's
 * client area; LeaveFullScreen and StopInWindowMode go back through BackInWindowMode, which waits
 * for the saved window rectangle on the server.
 */
#include "windowfixture.h"

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <algorithm>

#include "controlids.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"
#include "vistreldlg.h"

namespace dialogtest {

// Stops at the first recording that cannot be written, with ok false and the generator's error;
// the image path is set only once the tree and the settings files exist.
tCard MakeCard(const fs::path& dir, const std::vector<tCardRecording>& recordings, int imageMiB) {
  tCard card;
  card.dir = dir;
  const fs::path root = MakeCardTree(dir);
  for (const tCardRecording& r : recordings) {
    tRecGenResult res;
    if (!WriteRecording(root / r.path, r.channels, r.seconds, dir / "enc", true, &res)) {
      card.error = res.strError;
      return card;
    }
  }
  if (!WriteCameraSettings(root)) {
    card.error = "settings files";
    return card;
  }
  card.image = (dir / "card.img").string();
  card.ok = MakeCardImage(root, card.image, imageMiB);
  if (!card.ok) card.error = "card image";
  return card;
}

void Key(int code) {
  wxUIActionSimulator sim;
  // Pumping after the character lets the window handle the key before the caller looks for its
  // effect.
  sim.Char(code);
  uitest::PumpPending();
}

void Drag(const wxPoint& from, const wxPoint& to) {
  wxUIActionSimulator sim;
  PointAt(sim, from);
  sim.MouseDown();
  // The display is synced after the press so that the server has the button down before the
  // pointer starts to move.
  uitest::SyncDisplay();
  uitest::PumpPending();
  // Multiplying before dividing makes the eighth step land exactly on the target: from (100,100)
  // to (160,180) the first step is (107,110) and the last is (160,180).
  for (int step = 1; step <= 8; ++step) PointAt(sim, from + (to - from) * step / 8, true);
  sim.MouseUp();
  uitest::SyncDisplay();
  uitest::PumpPending();
}

void FocusMain(CVistrelDlg& dlg) { Click(dlg.GetControl(IDC_STATIC_GRAPH)); }

bool HasKeys(wxTopLevelWindow* window) {
  wxWindow* focus = wxWindow::FindFocus();
  // A focused control counts even where no window manager has marked the top-level window active.
  return window->IsActive() || (focus && wxGetTopLevelParent(focus) == window);
}

void ExpectKeysReachTheWindow(CVistrelDlg& dlg, const std::string& when) {
  const int before = dlg.GetVolumeSlider()->GetPos();
  // Up below 50 and Down from 50 on, so the position moves away from the end nearer to it.
  Key(before < 50 ? WXK_UP : WXK_DOWN);
  // Read right after the key, for the message shown only if the slider never moves.
  const wxWindow* focus = wxWindow::FindFocus();
  EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetVolumeSlider()->GetPos() != before; }))
      << when << ": the key went nowhere; the focus is on "
      << (focus ? std::to_string(focus->GetId()) + (focus->IsEnabled() ? "" : " (disabled)") : "nothing");
}

const wxSize kMainSize(1100, 690), kFifthSize(472, 321);

bool At(wxWindow* window, const wxRect& where, int timeoutMs) {
  return uitest::PumpUntil([&] { return window->IsShownOnScreen() && uitest::ServerRect(window) == where; },
                           timeoutMs);
}

void MoveMain(CVistrelDlg& dlg, const wxPoint& corner) {
  dlg.Move(corner);
  ASSERT_TRUE(At(&dlg, wxRect(corner, kMainSize))) << "asked for " << corner.x << "," << corner.y
                                                   << ", the server has " << Text(uitest::ServerRect(&dlg));
}

wxRect Dock(const wxPoint& main) {
  const wxRect area = GetWorkArea(nullptr);
  // The fifth window's right edge meets the main window's left edge, clamped into the work area:
  // with main.x 180 and the area starting at 0, 180 - 472 = -292 becomes 0.
  const int x = std::max(area.x, std::min(main.x - kFifthSize.x, area.GetRight() + 1 - kFifthSize.x));
  return wxRect(wxPoint(x, main.y), kFifthSize);
}

void ShowFifth(CVistrelDlg& dlg, bool show) {
  CCHExtDlg* ext = dlg.GetChExtDlg();
  // CH5 toggles the window, so it is clicked only when the state differs.
  if (ext->IsShown() != show) Click(dlg.GetControl(IDC_BUTTON_CHEXT));
  ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen() == show; }));
}

bool FifthWindowOnScreen(CVistrelDlg& dlg) {
  CCHExtDlg* ext = dlg.GetChExtDlg();
  // Mode 1 is window mode; the mapped check asks the server as well as the toolkit's shown flag.
  return dlg.GetViewState().nScreenMode == 1 && ext->IsShownOnScreen() && uitest::IsMappedOnScreen(ext);
}

void SettleWindowManager() {
  EXPECT_TRUE(uitest::SyncWindowManager()) << "the window manager did not answer";
  uitest::SyncDisplay();
  uitest::PumpPending();
}

bool DoubleClickRow(CVistrelDlg& dlg, long row) {
  wxListCtrl* list = dlg.GetList();
  uitest::PumpPending();
  wxRect rect;
  if (!list->GetItemRect(row, rect)) return false;
  wxUIActionSimulator sim;
  // Aimed 200 pixels into the row and at its vertical middle.
  PointAt(sim, list->ClientToScreen(wxPoint(rect.x + 200, rect.y + rect.height / 2)));
  sim.MouseDblClick();
  uitest::PumpPending();
  return uitest::PumpUntil([&] { return dlg.GetCurrentRow() == row; });
}

void PauseNow(CVistrelDlg& dlg) {
  ASSERT_TRUE(uitest::PumpUntil([&] {
    // Pausing is left until the reader has started, running or idle.
    const int state = dlg.GetPlayer().GetReaderState();
    return state == E2W_READER_RUNNING || state == E2W_READER_IDLE;
  }));
  dlg.OnButtonMainPause();
  ASSERT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
}

void OpenFiveChannelsPaused(CVistrelDlg& dlg, long row, int listed) {
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == listed; }, 10000));
  ASSERT_TRUE(DoubleClickRow(dlg, row));
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetPlayer().GetReaderState() == E2W_READER_RUNNING; }));
  Click(dlg.GetControl(IDC_BUTTON_MAIN_PAUSE));
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
  // The wait lets a caller click CH5 next.
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetControl(IDC_BUTTON_CHEXT)->IsEnabled(); }));
}

bool WaitRow(CVistrelDlg& dlg, int row, int timeoutMs) {
  return uitest::PumpUntil([&] { return dlg.GetCurrentRow() == row; }, timeoutMs);
}

void EnterFullScreen(CVistrelDlg& dlg) {
  Key(WXK_RETURN);
  const wxRect area = wxDisplay(0u).GetClientArea();
  ASSERT_TRUE(uitest::PumpUntil([&] {
    return dlg.GetViewState().nScreenMode == 2 && dlg.GetRect() == area && uitest::ServerRect(&dlg) == area;
  }));
  uitest::SyncDisplay();
  uitest::PumpPending();
}

bool BackInWindowMode(CVistrelDlg& dlg) {
  const RECT& saved = dlg.GetSavedWindowRect();
  const bool back = uitest::PumpUntil([&] {
    // The saved RECT has edges, not a size: left 180 and right 1280 give a width of 1100.
    const wxRect before(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top);
    return dlg.GetViewState().nScreenMode == 1 && uitest::ServerRect(&dlg) == before;
  });
  uitest::SyncDisplay();
  uitest::PumpPending();
  return back;
}

void LeaveFullScreen(CVistrelDlg& dlg) {
  // Returns at once outside full screen, so a case can end this way from either mode.
  if (dlg.GetViewState().nScreenMode != 2) return;
  Click(dlg.GetControl(IDC_BUTTON_MAIN_RESTORESIZE));
  ASSERT_TRUE(BackInWindowMode(dlg)) << "back at " << Text(uitest::ServerRect(&dlg));
}

void StopInWindowMode(CVistrelDlg& dlg) {
  LeaveFullScreen(dlg);
  Click(dlg.GetControl(IDC_BUTTON_MAIN_STOP));
  // A current row of -1 with PLAY shown is the state STOP leaves.
  ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1 && dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
}

}  // namespace dialogtest
