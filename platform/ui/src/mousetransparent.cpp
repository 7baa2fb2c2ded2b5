// Pointer input that passes through a child, on GTK: the child's own GDK
// window is marked pass-through, now if it exists and whenever it is made.
#include <gtk/gtk.h>

#include "platform/ui.h"

namespace {

void MarkPassThrough(GtkWidget* widget) {
  // A widget without a window of its own would hand back its parent's.
  if (!gtk_widget_get_has_window(widget)) return;
  if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_set_pass_through(window, TRUE);
}

void OnRealize(GtkWidget* widget, gpointer) { MarkPassThrough(widget); }

}  // namespace

void SetMouseTransparent(wxWindow* window) {
  if (!window) return;
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  if (!widget) return;
  g_signal_connect_after(widget, "realize", G_CALLBACK(OnRealize), nullptr);
  if (gtk_widget_get_realized(widget)) MarkPassThrough(widget);
}

void KeepScrollBarsBeside(wxWindow* scrolled) {
  GtkWidget* widget = scrolled ? static_cast<GtkWidget*>(scrolled->GetHandle()) : nullptr;
  if (widget && GTK_IS_SCROLLED_WINDOW(widget))
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
}
