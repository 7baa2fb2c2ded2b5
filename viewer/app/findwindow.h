// Finding another program's top-level window by its title on the X display,
// as the single-instance rule needs.
#pragma once

#include <string>
#include <vector>

// An X window id; 0 is none.
typedef unsigned long XWindowId;

// The top-level windows of the display (null: $DISPLAY) whose _NET_WM_NAME or
// WM_NAME is exactly titleUtf8: the window manager's _NET_CLIENT_LIST when it
// keeps one, else the root window's children and their children. Empty when
// the display cannot be opened.
std::vector<XWindowId> FindTopLevelWindows(const std::string& titleUtf8, const char* display = nullptr);

// The first top-level window titled windowName (the class name is not
// compared; callers pass null), or 0.
XWindowId FindWindowW(const wchar_t* className, const wchar_t* windowName);

// The viewer's own mark on its main window (an X property of that name): the
// one-copy check finds the running viewer by it whatever the window's title
// shows (an export writes its progress there).
extern const char kViewerMarkProperty[];
// Marks this process's top-level windows (by _NET_WM_PID) titled titleUtf8;
// the number marked.
int MarkOwnViewerWindows(const std::string& titleUtf8, const char* display = nullptr);
// The top-level windows that carry the mark.
std::vector<XWindowId> FindMarkedViewerWindows(const char* display = nullptr);
