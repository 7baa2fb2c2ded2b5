// What the files on top-level windows share: a window's top-level window and
// its X11 window as the server has it. Internal to the toolkit layer.
#pragma once

#include <gtk/gtk.h>
#include <X11/X.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include <vector>

namespace toplevelx11 {

wxWindow* TopOf(wxWindow* window);
// The top-level window's widget while it is shown.
GtkWidget* TopLevelWidget(wxWindow* window);
// The window's GDK window while it is mapped on the server.
GdkWindow* MappedWindow(wxWindow* window);
// Of rects, the one the frame lies on most (the first when it lies on none).
wxRect MostOf(const std::vector<wxRect>& rects, const wxRect& frame);
// The window manager of the window's screen says it supports the hint
// (_NET_SUPPORTED names it); false without a window.
bool SupportsHint(GdkWindow* window, const char* hint);
// Asks the window manager of the window's screen for the frame it puts, or
// would put, around the window about (_NET_REQUEST_FRAME_EXTENTS): it answers
// by setting _NET_FRAME_EXTENTS on that window.
void RequestFrameExtents(GdkWindow* window, Window about);

}  // namespace toplevelx11
