// Top-level windows on GTK (X11): the server's input focus handed to one, and
// waiting until the toolkit has taken a new size of one.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/time.h>

#include "platform/ui.h"

namespace {

GtkWidget* TopLevelWidget(wxWindow* window) {
  wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
  if (!top || !top->IsShownOnScreen()) return nullptr;
  return static_cast<GtkWidget*>(top->GetHandle());
}

}  // namespace

// Presenting the window would raise it too, over a window the user just
// pressed on.
void GiveKeyFocus(wxWindow* topLevel) {
  GtkWidget* widget = TopLevelWidget(topLevel);
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  // The window may be unmapped by the time the server takes the request.
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void WaitForWindowSize(wxWindow* window, int timeoutMs) {
  GtkWidget* widget = TopLevelWidget(window);
  if (!widget) return;
  const wxSize size = wxGetTopLevelParent(window)->GetSize();
  auto taken = [&] {
    return gtk_widget_get_allocated_width(widget) == size.x && gtk_widget_get_allocated_height(widget) == size.y;
  };
  if (taken()) return;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) return;
  GdkDisplay* display = gtk_widget_get_display(widget);
  const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
  // Only the toolkit's own work and input run meanwhile; timers and posted
  // messages wait for the box's own loop.
  while (!taken() && wxGetLocalTimeMillis() < end) {
    gdk_display_sync(display);
    loop->YieldFor(wxEVT_CATEGORY_UI);
    if (!taken()) wxMilliSleep(1);
  }
}
