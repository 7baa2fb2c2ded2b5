// The server's input focus handed to a top-level window, on X11 through GDK.
// Presenting the window would raise it too, over a window the user just
// pressed on.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/ui.h"

void GiveKeyFocus(wxWindow* topLevel) {
  if (!topLevel || !topLevel->IsShownOnScreen()) return;
  GtkWidget* widget = static_cast<GtkWidget*>(topLevel->GetHandle());
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  // The window may be unmapped by the time the server takes the request.
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
}
