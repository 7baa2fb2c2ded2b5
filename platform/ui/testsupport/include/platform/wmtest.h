// What a window manager and the desktop around it see of the program's
// top-level windows, read from the X server: for tests that run under a
// window manager (scripts/wm-session sets VANTEL_TEST_WM) and on a bare X
// server alike. Link platform_ui_testsupport.
#pragma once

#include <wx/window.h>

#include <string>

namespace uitest {

// The window manager the test runs under: VANTEL_TEST_WM, "none" when unset
// (a bare X server).
std::string WindowManager();
bool UnderWindowManager();

// Returns once the window manager has handled everything it was sent before
// the call (it answers a request made after them), so that what it does on
// a click or a map has been done. True at once on a bare X server; false
// when no answer came within timeoutMs (scaled by the test time factor).
bool SyncWindowManager(int timeoutMs = 5000);

// The size the window is fixed at, as the window manager is told it
// (WM_NORMAL_HINTS: its smallest and largest size, both given and equal);
// an empty size when it may change its size.
wxSize FixedSizeOf(wxWindow* topLevel);
// The window's WM_TRANSIENT_FOR names owner's window.
bool IsTransientFor(wxWindow* owned, wxWindow* owner);
// The window's _NET_WM_STATE holds the atom named state
// ("_NET_WM_STATE_SKIP_TASKBAR", ...).
bool HasNetWmState(wxWindow* topLevel, const char* state);
// The window's _NET_WM_WINDOW_TYPE holds the atom named type
// ("_NET_WM_WINDOW_TYPE_NORMAL", ...): what task lists and window managers
// treat it as.
bool HasWindowType(wxWindow* topLevel, const char* type);
// The title a desktop shows for the window (_NET_WM_NAME, else WM_NAME).
std::string WindowTitle(wxWindow* topLevel);
// upper lies above lower on the screen: the root's child holding upper (its
// frame under a reparenting window manager) comes after lower's in the
// server's stacking order.
bool IsStackedAbove(wxWindow* upper, wxWindow* lower);
// The window and every window around it are mapped (viewable). A minimised
// window may stay mapped under a compositing manager: see IsIconic.
bool IsMappedOnScreen(wxWindow* topLevel);
// The window's WM_STATE is IconicState (the window manager minimised it).
bool IsIconic(wxWindow* topLevel);
// As a task list does on a click on the window's entry: asks the window
// manager to activate it (_NET_ACTIVE_WINDOW from a pager), which also
// brings back a minimised window. On a bare X server: the input focus.
void ActivateAsTaskList(wxWindow* topLevel);

}  // namespace uitest
