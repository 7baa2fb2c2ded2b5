// The main window and its owned windows on GTK (X11).
#include "platform/ownedwindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

GtkWindow* GtkWindowOf(wxTopLevelWindow* window) {
  GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
  return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// A window manager of today's desktops says so on the root window.
bool WindowManagerRuns(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
  return !GDK_IS_X11_SCREEN(screen) ||
         gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

void RaiseOwnedWindows(wxActivateEvent& event) {
  event.Skip();
  auto* owner = dynamic_cast<wxTopLevelWindow*>(static_cast<wxObject*>(event.GetEventObject()));
  GtkWindow* ownerWindow = GtkWindowOf(owner);
  if (!event.GetActive() || !ownerWindow || WindowManagerRuns(ownerWindow)) return;
  for (wxWindow* top : wxTopLevelWindows) {
    auto* window = dynamic_cast<wxTopLevelWindow*>(top);
    GtkWindow* owned = GtkWindowOf(window);
    if (!owned || !window->IsShown() || gtk_window_get_transient_for(owned) != ownerWindow) continue;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(owned))) gdk_window_raise(gdkWindow);
  }
}

}  // namespace

void SetMainWindowRole(wxTopLevelWindow* window) {
  if (GtkWindow* gtkWindow = GtkWindowOf(window)) gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_NORMAL);
}

void SetWindowOwner(wxTopLevelWindow* owned, wxTopLevelWindow* owner) {
  GtkWindow* window = GtkWindowOf(owned);
  GtkWindow* ownerWindow = GtkWindowOf(owner);
  if (!window || !ownerWindow) return;
  gtk_window_set_transient_for(window, ownerWindow);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  // Once for each owner, however many windows it owns.
  owner->Unbind(wxEVT_ACTIVATE, &RaiseOwnedWindows);
  owner->Bind(wxEVT_ACTIVATE, &RaiseOwnedWindows);
}

void KeepFocusOnShow(wxTopLevelWindow* window) {
  GtkWindow* gtkWindow = GtkWindowOf(window);
  if (!gtkWindow) return;
  gtk_window_set_focus_on_map(gtkWindow, FALSE);
  // The toolkit says so once; since then each press on the window has given
  // the window manager a newer time of the user's, which it takes for a wish
  // to focus the window when it is shown again.
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(gtkWindow));
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) gdk_x11_window_set_user_time(gdkWindow, 0);
}
