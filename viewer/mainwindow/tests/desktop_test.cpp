// The main window's places and sizes on a desktop: the real window on a
// display of its own, bare or under a window manager (VANTEL_TEST_WM names
// it), driven by pointer and keys through the X server (XTest), and where the
// server then has its windows. The cases are tables of what a person does and
// where the window is then; the expectations hold with and without a window
// manager.
#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "controlids.h"
#include "platform/testtime.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"
#include "platform/testtime.h"
#include "vistreldlg.h"
#include "windowfixture.h"

// Last: GTK's and X's headers after wx's.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace fs = std::filesystem;
using namespace dialogtest;

namespace {

using uitest::HasNetWmState;
using uitest::WindowManager;

// A card of one five-channel recording.
class DesktopTest : public CardTest<DesktopTest> {
 protected:
  static void SetUpTestSuite() {
    s_card = MakeCard(fs::path(VANTEL_TEST_WORKDIR) / "desktop", {{"mov/normal/N_20261210_090000_F.mp4", 5, 30}}, 24);
  }
};

// The five-channel recording open and paused, so that it never ends under a test.
void OpenPaused(CVistrelDlg& dlg) { OpenFiveChannelsPaused(dlg, 0, 1); }

// The main window opens at its full size, and Enter, Enter (full screen and
// back) returns it to its place, wherever that was and however the window
// manager placed it.
TEST_F(DesktopTest, FullScreenAndBackReturnsToThePlace) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    const wxRect opened = uitest::ServerRect(&dlg);
    EXPECT_EQ(opened.GetSize(), kMainSize) << "opened at " << Text(opened);
    const struct {
      const char* what;
      bool move;
      wxPoint corner;
    } cases[] = {
        {"where it opened", false, {}},
        {"moved by the program", true, {150, 60}},
        {"at the screen's left edge", true, {0, 200}},
        {"where it opened, again", true, opened.GetPosition()},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.move) MoveMain(dlg, c.corner);
      const wxRect before = uitest::ServerRect(&dlg);
      FocusMain(dlg);
      Key(WXK_RETURN);
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return dlg.GetViewState().nScreenMode == 2 && uitest::ServerRect(&dlg) == GetWorkArea(&dlg);
      })) << "full screen at " << Text(uitest::ServerRect(&dlg));
      // The window manager's own full screen, over panels and task bars:
      // it says so in its state of the window.
      if (uitest::UnderWindowManager()) {
        EXPECT_TRUE(uitest::PumpUntil([&] { return HasNetWmState(&dlg, "_NET_WM_STATE_FULLSCREEN"); }))
            << "full screen by the program's own move";
      }
      Key(WXK_RETURN);
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 1; }));
      EXPECT_TRUE(At(&dlg, before)) << "was at " << Text(before) << ", back at " << Text(uitest::ServerRect(&dlg));
      // No longer a full-screen window to the window manager either: one
      // would hold it at the screen's corner, above every other window, and
      // refuse to move it.
      EXPECT_TRUE(uitest::PumpUntil([&] { return !HasNetWmState(&dlg, "_NET_WM_STATE_FULLSCREEN"); }));
      // Of its fixed size again: the window manager lets no one resize it.
      EXPECT_EQ(uitest::FixedSizeOf(&dlg), kMainSize);
      // Dragged once it shows in window mode: until the toolkit has laid it
      // out at the size the window manager gave back, full screen's controls
      // take the press (as its picture shows).
      EXPECT_TRUE(WaitForWindowSize(&dlg, testtime::ScaledMs(5000)));
      const wxPoint grip = before.GetPosition() + wxPoint(500, 20);
      Drag(grip, grip + wxPoint(30, 30));
      EXPECT_TRUE(At(&dlg, wxRect(before.GetPosition() + wxPoint(30, 30), kMainSize)))
          << "dragged by 30,30 from " << Text(before) << ": at " << Text(uitest::ServerRect(&dlg));
    }
  });
}

// Return pressed again and again before the window manager is done with the
// press before (two within a quarter of a second, six in a row): every
// press counts, and the window ends in the mode their count gives, laid out
// for it: full screen over the work area, in the manager's full-screen
// state, or window mode at its place, of its fixed size, with no such state.
TEST_F(DesktopTest, FullScreenPressedAgainBeforeItIsDoneEndsInTheModeOfTheCount) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    const wxRect place = uitest::ServerRect(&dlg);
    ASSERT_EQ(place.GetSize(), kMainSize);
    auto full = [&] { return dlg.GetViewState().nScreenMode == 2; };
    auto held = [&] { return HasNetWmState(&dlg, "_NET_WM_STATE_FULLSCREEN"); };
    // The mode the program is in, as the server has the window and as it is
    // laid out.
    auto settled = [&] {
      const wxRect now = uitest::ServerRect(&dlg);
      if (PlacementOf(&dlg) != now || dlg.GetClientSize() != now.GetSize()) return false;
      if (!full())
        return now == place && !held() && dlg.IsControlShown(IDC_BUTTON_MAIN_FULLSCREEN) &&
               !dlg.IsControlShown(IDC_BUTTON_MAIN_RESTORESIZE);
      const wxWindow* restore = dlg.GetControl(IDC_BUTTON_MAIN_RESTORESIZE);
      return now == GetWorkArea(&dlg) && (held() || !uitest::UnderWindowManager()) &&
             dlg.IsControlShown(IDC_BUTTON_MAIN_RESTORESIZE) && restore->GetPosition().x == now.width - 100;
    };
    auto state = [&] {
      const wxSize fixed = uitest::FixedSizeOf(&dlg);
      return std::string(full() ? "full screen" : "window mode") + " at " + Text(uitest::ServerRect(&dlg)) +
             (held() ? ", the manager's full screen" : "") + ", fixed at " + std::to_string(fixed.x) + "x" +
             std::to_string(fixed.y) + ", laid out at " + Text(wxRect(dlg.GetClientSize()));
    };
    const struct {
      bool fromFull;
      int presses;
    } cases[] = {{false, 2}, {true, 2}, {false, 6}, {true, 6}, {false, 3}, {true, 3}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.fromFull ? "from full screen, " : "from window mode, ") +
                   std::to_string(c.presses) + " presses");
      if (!full()) FocusMain(dlg);
      if (full() != c.fromFull) Key(WXK_RETURN);
      ASSERT_TRUE(uitest::PumpUntil(settled)) << "at the start: " << state();
      for (int i = 0; i < c.presses; ++i) Key(WXK_RETURN);
      EXPECT_EQ(full(), c.fromFull != (c.presses % 2 == 1));
      ASSERT_TRUE(uitest::PumpUntil(settled)) << state();
      EXPECT_TRUE(WaitForWindowSize(&dlg, testtime::ScaledMs(5000)));
      EXPECT_TRUE(settled()) << "then " << state();
      if (!full()) EXPECT_EQ(uitest::FixedSizeOf(&dlg), kMainSize) << "not of a fixed size";
    }
    // Left in window mode.
    if (full()) Key(WXK_RETURN);
    EXPECT_TRUE(uitest::PumpUntil(settled)) << state();
  });
}

// The main window opens centred on the work area. On a screen narrower or
// lower than the window its left and top edges stay on the work area, with
// the controls along them (STOP, OPEN, the list's left-hand buttons); what
// the screen cuts is the window's right or lower end.
TEST_F(DesktopTest, TheWindowOpensWithItsLeftAndTopEdgesOnTheWorkArea) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    const wxRect area = GetWorkArea(&dlg);
    const wxRect opened = uitest::ServerRect(&dlg);
    SCOPED_TRACE("the work area " + Text(area) + ", the window opened at " + Text(opened));
    EXPECT_EQ(opened.GetSize(), kMainSize);
    EXPECT_GE(opened.x, area.x);
    EXPECT_GE(opened.y, area.y);
    // Where it fits, it lies on the work area whole; on a bare server, where
    // the program's place is the place, centred.
    if (kMainSize.x <= area.width) EXPECT_LE(opened.GetRight(), area.GetRight());
    if (kMainSize.y <= area.height) EXPECT_LE(opened.GetBottom(), area.GetBottom());
    if (!uitest::UnderWindowManager())
      EXPECT_EQ(opened.GetPosition(), area.GetPosition() + wxPoint(std::max(0, (area.width - kMainSize.x) / 2),
                                                                    std::max(0, (area.height - kMainSize.y) / 2)));
    for (int id : {IDC_BUTTON_MAIN_STOP, IDC_BUTTON_MAIN_OPEN}) {
      const wxRect control(opened.GetPosition() + dlg.GetControl(id)->GetPosition(), dlg.GetControl(id)->GetSize());
      EXPECT_TRUE(area.Contains(control)) << "control " << id << " at " << Text(control);
    }
  });
}

// CH5 shows the fifth window, at its full size, where the program docks it
// (left of the main window; where that leaves no room, as with the whole
// main window on this screen, at the screen's edge), never where the window
// manager would place a new window.
TEST_F(DesktopTest, TheFifthWindowShowsWhereItDocks) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenPaused(dlg);
    const struct {
      const char* what;
      wxPoint corner;
    } cases[] = {
        // Where mutter used to put the main window back from full screen,
        // and where the fifth window was made: first shown there.
        {"at the screen's corner", {0, 0}},
        {"at the screen's left edge", {0, 200}},
        {"near the left edge", {90, 167}},
        {"at the screen's right edge", {180, 60}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ShowFifth(dlg, false);
      MoveMain(dlg, c.corner);
      ShowFifth(dlg, true);
      EXPECT_TRUE(At(ext, Dock(c.corner))) << "docks at " << Text(Dock(c.corner)) << ", the server has it at "
                                           << Text(uitest::ServerRect(ext));
    }
  });
}

// A drag by a free spot of the main window or by its logo, or by the fifth
// window's picture, moves the window with the pointer, all the pointer's
// travel, also past the screen's edge, and with the fifth window shown; the
// docked fifth window follows the main window.
TEST_F(DesktopTest, DragsMoveTheWindowWithThePointer) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenPaused(dlg);
    const wxPoint start(150, 200);
    // Free spots of the top row and the logo, each grip apart from the last:
    // two quick presses at one spot make a double click, which drags nothing.
    // No edge of a window ends near an edge of the screen, where window
    // managers hold a dragged window back a little.
    const struct {
      const char* what;
      bool fifth;     // shown
      bool byFifth;   // the drag takes the fifth window's picture
      wxPoint grip;   // in the window dragged
      wxPoint travel;
    } cases[] = {
        {"by a free spot", false, false, {500, 20}, {120, 40}},
        {"by the logo", false, false, {80, 24}, {-70, 20}},
        {"past the screen's right edge", false, false, {540, 26}, {420, 30}},
        {"past the screen's bottom edge", false, false, {580, 18}, {-60, 480}},
        {"with the fifth window shown", true, false, {460, 30}, {200, 60}},
        {"the fifth window by its picture", true, true, {236, 180}, {90, 140}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ShowFifth(dlg, false);
      MoveMain(dlg, start);
      ShowFifth(dlg, c.fifth);
      if (c.fifth) ASSERT_TRUE(At(ext, Dock(start))) << Text(uitest::ServerRect(ext));
      wxWindow* dragged = c.byFifth ? static_cast<wxWindow*>(ext) : &dlg;
      const wxRect before = uitest::ServerRect(dragged);
      const wxPoint from = before.GetPosition() + c.grip;
      Drag(from, from + c.travel);
      const wxRect after(before.GetPosition() + c.travel, before.GetSize());
      EXPECT_TRUE(At(dragged, after)) << "from " << Text(before) << " by " << c.travel.x << "," << c.travel.y
                                      << ": the server has it at " << Text(uitest::ServerRect(dragged));
      if (c.fifth && !c.byFifth)
        EXPECT_TRUE(At(ext, Dock(after.GetPosition()))) << "the fifth window at " << Text(uitest::ServerRect(ext));
      if (c.byFifth) EXPECT_TRUE(At(&dlg, wxRect(start, kMainSize))) << "the main window stays";
    }
  });
}

// A window manager's move that, as kwin's does, puts the pointer at the
// point it is asked to move the window from: a connection of the test's own
// sees the request sent to the root and moves the pointer there.
class PointerToMoveStart {
 public:
  PointerToMoveStart() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    m_moveResize = XInternAtom(m_display, "_NET_WM_MOVERESIZE", False);
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);
  }
  ~PointerToMoveStart() {
    if (m_display) XCloseDisplay(m_display);
  }
  bool Ok() const { return m_display != nullptr; }
  // Carries out the moves the program has asked for so far.
  void Follow() {
    uitest::SyncDisplay();
    XSync(m_display, False);
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      const XClientMessageEvent& message = event.xclient;
      if (event.type != ClientMessage || message.message_type != m_moveResize || message.data.l[2] != kMove) continue;
      XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, int(message.data.l[0]),
                   int(message.data.l[1]));
      ++m_moves;
    }
    XSync(m_display, False);
  }
  int Moves() const { return m_moves; }

 private:
  static constexpr long kMove = 8;  // _NET_WM_MOVERESIZE_MOVE
  Display* m_display;
  Atom m_moveResize = None;
  int m_moves = 0;
};

// A drag in steps of a few pixels, each from where the pointer is, moves the
// window the whole way the pointer went, also where the window manager puts
// the pointer at the point it is asked to move the window from.
TEST_F(DesktopTest, DragsInSmallStepsMoveTheWholeWay) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenPaused(dlg);
    const wxPoint start(150, 200);
    const struct {
      const char* what;
      bool byFifth;  // the drag takes the fifth window's picture
      wxPoint grip;  // in the window dragged
      wxPoint step;
      int steps;
    } cases[] = {
        {"the main window by a free spot", false, {500, 20}, {-3, -2}, 8},
        {"the main window by its logo", false, {84, 26}, {-4, 3}, 6},
        {"the fifth window by its picture", true, {236, 180}, {5, -3}, 7},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ShowFifth(dlg, false);
      MoveMain(dlg, start);
      ShowFifth(dlg, c.byFifth);
      wxWindow* dragged = c.byFifth ? static_cast<wxWindow*>(ext) : &dlg;
      if (c.byFifth) ASSERT_TRUE(At(ext, Dock(start))) << Text(uitest::ServerRect(ext));
      PointerToMoveStart manager;
      ASSERT_TRUE(manager.Ok());
      const wxRect before = uitest::ServerRect(dragged);
      wxUIActionSimulator sim;
      PointAt(sim, before.GetPosition() + c.grip);
      sim.MouseDown();
      uitest::SyncDisplay();
      uitest::PumpPending();
      for (int i = 0; i < c.steps; ++i) {
        PointAt(sim, wxGetMousePosition() + c.step, true);
        manager.Follow();
      }
      sim.MouseUp();
      uitest::SyncDisplay();
      uitest::PumpPending();
      if (uitest::UnderWindowManager()) {
        EXPECT_EQ(manager.Moves(), 1) << "moves the window manager was asked for";
      }
      const wxRect after(before.GetPosition() + c.step * c.steps, before.GetSize());
      EXPECT_TRUE(At(dragged, after)) << "from " << Text(before) << " by " << c.steps << " steps of " << c.step.x
                                      << "," << c.step.y << ": the server has it at "
                                      << Text(uitest::ServerRect(dragged));
    }
  });
}

// A quick click on a spot that drags (the logo, a free spot, the fifth
// window's picture) moves no window: the pointer's moves after it, with no
// button held, leave the window where it is, and the keys still reach the
// main window.
TEST_F(DesktopTest, AClickWhereADragStartsMovesNothing) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    CCHExtDlg* ext = dlg.GetChExtDlg();
    OpenPaused(dlg);
    const wxPoint start(150, 200);
    MoveMain(dlg, start);
    ShowFifth(dlg, true);
    ASSERT_TRUE(At(ext, Dock(start))) << Text(uitest::ServerRect(ext));
    // Each spot apart from the last: two quick clicks at one spot make a
    // double click.
    const struct {
      const char* what;
      bool byFifth;
      wxPoint grip;
    } cases[] = {
        {"the logo", false, {80, 24}},
        {"a free spot", false, {500, 20}},
        {"the fifth window's picture", true, {236, 180}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      wxWindow* clicked = c.byFifth ? static_cast<wxWindow*>(ext) : &dlg;
      const wxRect before = uitest::ServerRect(clicked);
      const wxPoint at = before.GetPosition() + c.grip;
      ClickAt(at);
      wxUIActionSimulator sim;
      for (int step = 1; step <= 8; ++step) PointAt(sim, at + wxPoint(60, 40) * step / 8);
      SettleWindowManager();
      EXPECT_TRUE(At(clicked, before, 1000)) << "was at " << Text(before) << ", the server has it at "
                                            << Text(uitest::ServerRect(clicked));
      ExpectKeysReachTheWindow(dlg, std::string("after a click on ") + c.what);
    }
  });
}

// The magnifier lies on the screen's work area, title bar and all.
TEST_F(DesktopTest, TheMagnifierLiesOnTheWorkArea) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    Click(dlg.GetControl(IDC_BUTTON_MAIN_ZOOM));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetZoomDlg() && dlg.GetZoomDlg()->IsShownOnScreen(); }));
    wxWindow* zoom = dlg.GetZoomDlg();
    const wxRect area = GetWorkArea(zoom);
    EXPECT_TRUE(uitest::PumpUntil([&] { return area.Contains(FrameRectOf(zoom)); }))
        << "the work area " << Text(area) << ", the magnifier with its frame " << Text(FrameRectOf(zoom));
  });
}

// The file chooser on screen and its frame, as the server has it.
GtkWidget* ShownFileChooser() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}
wxRect FrameOf(GtkWidget* window) {
  GdkRectangle frame;
  gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
  return wxRect(frame.x, frame.y, frame.width, frame.height);
}

// The capture's save dialog lies on the screen's work area, title bar and
// buttons and all, sized down where the toolkit's own size is too large.
TEST_F(DesktopTest, TheCaptureSaveDialogLiesOnTheWorkArea) {
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    SCOPED_TRACE("window manager " + WindowManager());
    OpenPaused(dlg);
    uiseam::Enable(false);
    const wxRect area = GetWorkArea(&dlg);
    // The dialog runs its own loop inside the click: a timer looks at it
    // there, and cancels it once it lies on the work area, in one place for
    // two looks, or after a last look.
    wxRect seen;
    int looks = 0, same = 0;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      GtkWidget* save = ShownFileChooser();
      if (!save) return;
      uitest::SyncDisplay();
      const wxRect frame = FrameOf(save);
      same = frame == seen ? same + 1 : 0;
      seen = frame;
      if ((same >= 2 && area.Contains(frame)) || ++looks >= testtime::ScaledMs(5000) / 100)
        gtk_dialog_response(GTK_DIALOG(save), GTK_RESPONSE_CANCEL);
    });
    look.Start(100);
    Click(dlg.GetControl(IDC_BUTTON_MAIN_CAPTURE));
    look.Stop();
    EXPECT_GT(looks, 0) << "no save dialog";
    EXPECT_TRUE(area.Contains(seen)) << "the work area " << Text(area) << ", the dialog with its frame "
                                     << Text(seen);
  });
}

}  // namespace
