// The main window driven as a person drives it, for the window-use and
// desktop tests: a card of generated recordings for the suite, keys, clicks
// and drags through the X server (XTest), and waits for where the server has
// the windows and for what the window shows.
#pragma once

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogfixture.h"
#include "platform/ui.h"

class CVistrelDlg;
class CCHExtDlg;
class wxTopLevelWindow;

// Set by the window's card watch.
extern std::atomic<unsigned char> g_bCardPresent;

namespace dialogtest {

// ---------------------------------------------------------------------------
// The card

// A recording on the card: its path under the card's root.
struct tCardRecording {
  const char* path;
  int channels;
  int seconds;
};

// A suite's card: its folder (the window's settings beside the card's tree),
// the card image, and why it could not be made.
struct tCard {
  fs::path dir;
  std::string image, error;
  bool ok = false;
};

// Makes in dir the card's tree with the recordings (over the card list's
// 1 MiB each) and the camera's settings (five channels: the fifth channel's
// button shows), and a card image of imageMiB of it. The tree stays for a
// suite to add to its image.
tCard MakeCard(const fs::path& dir, const std::vector<tCardRecording>& recordings, int imageMiB);

// A suite whose tests open the window on its card: Suite::SetUpTestSuite
// makes s_card; every test then has the window read it and the seams answer.
template <class Suite>
class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_card.ok) << s_card.error;
    g_bCardPresent = 0;
    UseEnvironment(s_card.dir, s_card.image);
  }
  void TearDown() override { uiseam::Enable(false); }

  inline static tCard s_card;
};

// ---------------------------------------------------------------------------
// Keys, clicks and drags

// A key pressed and released, to whichever window has the keyboard.
void Key(int code);

// Presses at one screen point, moves there in steps, each once the pointer
// is there, and lets go.
void Drag(const wxPoint& from, const wxPoint& to);

// The keys to the main window as a person gives them: a click on a spot of
// it that does nothing else, the G-sensor graph (under a window manager the
// click gives the window the keys; on a bare server they follow the pointer).
void FocusMain(CVistrelDlg& dlg);

// The window has the keyboard: it is the active one, or a control of it has
// the focus.
bool HasKeys(wxTopLevelWindow* window);

// Keys reach the window's own key handling: Up or Down moves the volume.
void ExpectKeysReachTheWindow(CVistrelDlg& dlg, const std::string& when);

// ---------------------------------------------------------------------------
// Window places

// The main window's and the fifth window's sizes.
extern const wxSize kMainSize, kFifthSize;

// Whether the server has the window at where, waiting for it: a window
// manager may move it a moment after the program did.
bool At(wxWindow* window, const wxRect& where, int timeoutMs = 5000);

// The main window moved by the program to a corner, and taken there.
void MoveMain(CVistrelDlg& dlg, const wxPoint& corner);

// The dock the program gives the fifth window (left of the main window, on
// the screen) for the main window's corner.
wxRect Dock(const wxPoint& main);

// The fifth window shown by CH5 (or hidden), as the server has it.
void ShowFifth(CVistrelDlg& dlg, bool show);

// In window mode, the fifth window shown and mapped on the server.
bool FifthWindowOnScreen(CVistrelDlg& dlg);

// Once the window manager has done what it does on the last map or click,
// and the program has handled what came of it.
void SettleWindowManager();

// ---------------------------------------------------------------------------
// Playing and screen modes

// Double-clicks a row's date column; true once it is the current row.
bool DoubleClickRow(CVistrelDlg& dlg, long row);

// Pauses the open recording once its reader runs, so that it cannot end and
// the list cannot move on by itself before the test's next step, however
// slow the machine is.
void PauseNow(CVistrelDlg& dlg);

// A five-channel recording's row, once the list shows its rows, opened and
// paused by the PAUSE button (it never ends under the test), the fifth window
// not shown.
void OpenFiveChannelsPaused(CVistrelDlg& dlg, long row, int listed);

bool WaitRow(CVistrelDlg& dlg, int row, int timeoutMs = 5000);

// Full screen on the whole display, entered with Enter: there on the server
// too (a window manager moves the window a moment after the program asked).
void EnterFullScreen(CVistrelDlg& dlg);

// Window mode again, and the window back where it was on the server too: a
// window manager moves it a moment after the program asked, and a click
// before then misses its control.
bool BackInWindowMode(CVistrelDlg& dlg);

// Window mode again, by the restore button, when in full screen.
void LeaveFullScreen(CVistrelDlg& dlg);

// Back to where a case starts: window mode, nothing playing.
void StopInWindowMode(CVistrelDlg& dlg);

}  // namespace dialogtest
