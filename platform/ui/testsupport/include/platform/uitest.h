// Support for tests that open windows. Link platform_ui_testsupport and build the
// test with vantel_test(... NO_MAIN GUI ...): its main starts wx (GDK_BACKEND
// x11 when unset), makes wx's assertions fail the running test instead of
// opening a modal alert, sends wx's log to stderr (a log dialog would hang
// the test), turns the box and dialog seams on, activates an event loop so
// that posted events, timers and paints can be pumped, runs every test and
// shuts wx down.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

#include <functional>

namespace uitest {

// Handles pending events, timers, paints and idle work until pred() holds or
// timeoutMs has passed; returns pred(). The bounded way to wait for anything.
// Every limit here is scaled by the test time factor (platform/testtime.h).
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Handles whatever is pending now (one pass).
void PumpPending();
// Shows the window (or takes it as it is when already shown), waits until it
// is on screen and a paint has been handled since the call, and syncs the
// display. False when that did not happen in time.
bool ShowAndWait(wxWindow* window, int timeoutMs = 5000);
// Repaints the window now (Refresh + Update) and syncs the display.
void RepaintNow(wxWindow* window);
// Waits for the X server to have handled every request sent so far.
void SyncDisplay();
// The window's client area as the X server shows it (reads the screen).
wxImage CaptureClient(wxWindow* window);
// A rectangle of the screen, in screen coordinates.
wxImage CaptureScreen(const wxRect& rect);
// A top-level window's rectangle as the X server has it: wx keeps its own
// idea of where such a window is, which the server may never have taken.
wxRect ServerRect(wxWindow* topLevel);
// Synthesized input, handled at once by the target's own event handler.
// A mouse event at (x, y) in the target's client coordinates, the left
// button held or not.
void SendMouse(wxWindow* target, wxEventType type, int x, int y, bool leftDown = true);
// A key event (key down unless told) with the wx key code.
void SendKey(wxWindow* target, int code, wxEventType type = wxEVT_KEY_DOWN);
// The pointer grab taken from the target, as when another window takes it.
void SendCaptureLost(wxWindow* target);

// Number of wx assertion failures reported since start (they also fail the test).
int AssertionCount();

}  // namespace uitest
