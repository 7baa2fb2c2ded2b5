// The work areas of the screen's monitors, and windows kept on them: sized
// down and moved onto the work area when they do not fit.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <wx/display.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/ui.h"
#include "toplevelx11.h"

using toplevelx11::MappedWindow;
using toplevelx11::MostOf;
using toplevelx11::RequestFrameExtents;
using toplevelx11::SupportsHint;
using toplevelx11::TopOf;

std::vector<wxRect> GetWorkAreas() {
  std::vector<wxRect> areas;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) areas.push_back(wxDisplay(i).GetClientArea());
  return areas;
}

wxRect GetWorkArea(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  return MostOf(GetWorkAreas(), top ? FrameRectOf(top) : wxRect());
}

wxRect FitOnWorkArea(const wxRect& frame, const wxRect& area) {
  wxRect fit = frame;
  fit.width = std::min(frame.width, area.width);
  fit.height = std::min(frame.height, area.height);
  fit.x = std::max(area.x, std::min(frame.x, area.GetRight() + 1 - fit.width));
  fit.y = std::max(area.y, std::min(frame.y, area.GetBottom() + 1 - fit.height));
  return fit;
}

namespace {

using Clock = std::chrono::steady_clock;

// The longest a window manager is given to tell a frame.
constexpr int kFrameAnswerMs = 500;

long long MsUntil(Clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
}

// The frame a window manager will put around a window not yet shown: asked
// of it (_NET_REQUEST_FRAME_EXTENTS) and waited for a moment; nothing without
// a window manager that answers.
wxSize AskFrameSize(wxWindow* top) {
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  if (!widget) return wxSize();
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return wxSize();
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  if (!SupportsHint(window, "_NET_REQUEST_FRAME_EXTENTS")) return wxSize();
  Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
  const Window xid = GDK_WINDOW_XID(window);
  const Atom extents = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_FRAME_EXTENTS");
  auto read = [&](wxSize* size) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool ok = XGetWindowProperty(display, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                 &after, &data) == Success &&
              type == XA_CARDINAL && format == 32 && count == 4;
    if (ok) {
      const long* v = reinterpret_cast<const long*>(data);
      *size = wxSize((int)(v[0] + v[1]), (int)(v[2] + v[3]));
    }
    if (data) XFree(data);
    return ok;
  };
  wxSize size;
  if (read(&size)) return size;
  RequestFrameExtents(window, xid);
  // The answer is the property set on the window; the event that tells of
  // it is left to the toolkit. A window manager that does not answer costs a
  // moment.
  struct tLook {
    Window xid;
    Atom extents;
    bool seen;
  } look{xid, extents, false};
  auto predicate = +[](Display*, XEvent* event, XPointer arg) -> Bool {
    auto* l = reinterpret_cast<tLook*>(arg);
    if (event->type == PropertyNotify && event->xproperty.window == l->xid && event->xproperty.atom == l->extents)
      l->seen = true;
    return False;
  };
  const auto end = Clock::now() + std::chrono::milliseconds(kFrameAnswerMs);
  for (;;) {
    XEvent unused;
    XEventsQueued(display, QueuedAfterReading);
    XCheckIfEvent(display, &unused, predicate, reinterpret_cast<XPointer>(&look));
    if (look.seen) return read(&size) ? size : wxSize();
    if (MsUntil(end) <= 0) return wxSize();
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, (int)MsUntil(end));
  }
}

// The frame as the server has it around the client size the toolkit last
// asked for (the server may not have taken that yet); before the window is
// mapped, as the toolkit has it or, larger, as the window manager said.
std::map<wxWindow*, wxSize>& FramesToCome() {
  static std::map<wxWindow*, wxSize> frames;
  return frames;
}

// Client sizes asked for and not yet taken by the server.
std::map<wxWindow*, wxSize>& SizesAsked() {
  static std::map<wxWindow*, wxSize> sizes;
  return sizes;
}

void FitNow(wxWindow* top) {
  GdkWindow* window = MappedWindow(top);
  const wxRect frame = FrameRectOf(top);
  const wxSize server = ScreenRectOf(top).GetSize();
  wxSize decor = frame.GetSize() - server;
  auto told = FramesToCome().find(top);
  if (told != FramesToCome().end()) {
    if (window)
      FramesToCome().erase(told);
    else
      decor.IncTo(told->second);
  }
  if (!window) {
    // Sized before it is mapped, as the toolkit has it; placed there only
    // when the place it has does not do.
    const wxRect now(frame.GetPosition(), top->GetClientSize() + decor);
    const wxRect fit = FitOnWorkArea(now, GetWorkArea(top));
    if (fit.GetSize() != now.GetSize()) top->SetClientSize(fit.GetSize() - decor);
    if (fit.GetPosition() != now.GetPosition()) top->Move(fit.GetPosition());
    return;
  }
  // Mapped, from the server's size once it has taken the last one asked for
  // (the toolkit's own idea of a native dialog's size is a placeholder), and
  // through the toolkit's window itself.
  auto asked = SizesAsked().find(top);
  if (asked != SizesAsked().end()) {
    if (asked->second != server) return;
    SizesAsked().erase(asked);
  }
  const wxRect fit = FitOnWorkArea(frame, GetWorkArea(top));
  GtkWindow* gtk = GTK_WINDOW(top->GetHandle());
  if (fit.GetSize() != frame.GetSize()) {
    const wxSize client = fit.GetSize() - decor;
    gtk_window_resize(gtk, client.x, client.y);
    SizesAsked()[top] = client;
  }
  if (fit.GetPosition() != frame.GetPosition()) gtk_window_move(gtk, fit.x, fit.y);
}

}  // namespace

// The toolkit learns the frame of a window with a title bar just before it
// maps the window, and then reports a new size: a window that does not fit
// is sized down before it is mapped (xfwm4 maximises a window larger than the
// screen, and a window of fixed size stays larger than the screen then).
void KeepOnWorkArea(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return;
  if (!top->IsShown() && top->GetSize() == top->GetClientSize()) {
    FramesToCome()[top] = AskFrameSize(top);
    top->Bind(wxEVT_DESTROY, [top](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() != top) return;
      FramesToCome().erase(top);
      SizesAsked().erase(top);
    });
  }
  top->Bind(wxEVT_SIZE, [top](wxSizeEvent& event) {
    event.Skip();
    if (event.GetEventObject() != top || !top->IsShown()) return;
    if (MappedWindow(top))
      top->CallAfter([top] { FitNow(top); });
    else
      FitNow(top);
  });
  // A native dialog tells the toolkit's window of none of this: the server's
  // reports of the window come straight from the widget.
  auto later = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    wxWindow* window = static_cast<wxWindow*>(data);
    window->CallAfter([window] { FitNow(window); });
    return FALSE;
  };
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  g_signal_connect(widget, "map-event", G_CALLBACK(later), top);
  g_signal_connect(widget, "configure-event", G_CALLBACK(later), top);
  FitNow(top);
}
