// What the files on top-level windows share: a window's top-level window and
// its X11 window as the server has it. Internal to the toolkit layer.
#pragma once

#include <gtk/gtk.h>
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

}  // namespace toplevelx11
