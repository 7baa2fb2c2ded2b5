// Top-level windows on a desktop: the program's main window, and the windows
// that belong to it as owned windows do on Windows (kept above their owner,
// no task-list or pager entry of their own, minimised and brought back with
// it).
#pragma once

#include <wx/toplevel.h>

// The window is the program's main window for the desktop: listed in its
// task list and minimised like any application window. (The toolkit marks
// every dialog as one, and some window managers minimise no dialog.) Call
// before the window is first shown.
void SetMainWindowRole(wxTopLevelWindow* window);

// Makes owned a window of owner's. Under a window manager the manager does
// the work, told by the window's hints (transient for the owner, skipping the
// task list and the pager); with none, the owned windows shown are raised
// again whenever the owner is activated (the toolkit raises a window it
// activates). Call before owned is first shown.
void SetWindowOwner(wxTopLevelWindow* owned, wxTopLevelWindow* owner);

// The window, shown next, leaves the keyboard focus where it is: the window
// manager is told not to focus it. Call before each show: a press on the
// window since its last show has told the window manager otherwise.
void KeepFocusOnShow(wxTopLevelWindow* window);
