// Top-level windows on GTK (X11): the server's input focus handed to one,
// waiting until the toolkit has taken a new size of one, and where they are
// and go on a desktop with a window manager.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace {

wxWindow* TopOf(wxWindow* window) { return window ? wxGetTopLevelParent(window) : nullptr; }

GtkWidget* TopLevelWidget(wxWindow* window) {
  wxWindow* top = TopOf(window);
  if (!top || !top->IsShownOnScreen()) return nullptr;
  return static_cast<GtkWidget*>(top->GetHandle());
}

// The window's GDK window while it is mapped on the server.
GdkWindow* MappedWindow(wxWindow* window) {
  GtkWidget* widget = TopLevelWidget(window);
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  return gdk && GDK_IS_X11_WINDOW(gdk) && gdk_window_is_visible(gdk) ? gdk : nullptr;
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

void ActivateWindow(wxWindow* topLevel) {
  GtkWidget* widget = TopLevelWidget(topLevel);
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  if (!gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                           gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
    return;
  // Stamped now: a window manager that keeps new windows from taking the
  // focus refuses a request older than its own last change of focus.
  gtk_window_present_with_time(GTK_WINDOW(widget), gdk_x11_get_server_time(window));
}

wxWindow* FindOwnFocus(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  GtkWidget* widget = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
  GtkWidget* focus = widget && GTK_IS_WINDOW(widget) ? gtk_window_get_focus(GTK_WINDOW(widget)) : nullptr;
  if (!focus) return nullptr;
  // The innermost of the window's children whose widget holds the focus widget.
  wxWindow* found = nullptr;
  std::vector<wxWindow*> todo(top->GetChildren().begin(), top->GetChildren().end());
  while (!todo.empty()) {
    wxWindow* child = todo.back();
    todo.pop_back();
    if (child->IsTopLevel()) continue;
    GtkWidget* own = static_cast<GtkWidget*>(child->GetHandle());
    if (!own || (own != focus && !gtk_widget_is_ancestor(focus, own))) continue;
    found = child;
    todo.assign(child->GetChildren().begin(), child->GetChildren().end());
  }
  return found;
}

// ---------------------------------------------------------------------------
// Held keys

namespace {

// Keys the program has seen pressed and not yet released (any window of it,
// the toolkit's own message boxes too) with the time of their last press, and
// whether the last press repeated its key. One key event reaches several
// widgets in turn: only the first of them counts.
struct tKeyTracker {
  std::map<guint16, guint32> down;
  bool lastPressRepeated = false;
  GdkEventType lastType = GDK_NOTHING;
  guint32 lastTime = 0;
  guint16 lastKey = 0;
};
tKeyTracker& Keys() {
  static tKeyTracker keys;
  return keys;
}

// The longest a held key's presses come apart on the server: its delay
// before the first repeat (and an interval more).
guint32 RepeatWait() {
  GdkDisplay* display = gdk_display_get_default();
  guint32 wait = 1000;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return wait;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XkbDescPtr desc = XkbAllocKeyboard();
  if (!desc) return wait;
  if (XkbGetControls(x, XkbRepeatKeysMask, desc) == Success && desc->ctrls)
    wait = desc->ctrls->repeat_delay + desc->ctrls->repeat_interval;
  XkbFreeKeyboard(desc, 0, True);
  return wait;
}

gboolean OnKeyEmission(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* event = static_cast<GdkEventKey*>(g_value_get_boxed(&values[1]));
  if (!event) return TRUE;
  tKeyTracker& keys = Keys();
  if (event->type == keys.lastType && event->time == keys.lastTime && event->hardware_keycode == keys.lastKey)
    return TRUE;
  keys.lastType = event->type;
  keys.lastTime = event->time;
  keys.lastKey = event->hardware_keycode;
  if (event->type == GDK_KEY_PRESS) {
    // A release the program never saw (the keys went to another program
    // meanwhile) must not make a later press look held: a held key's next
    // press follows within the server's repeat delay.
    auto it = keys.down.find(event->hardware_keycode);
    keys.lastPressRepeated = it != keys.down.end() && event->time - it->second <= RepeatWait();
    keys.down[event->hardware_keycode] = event->time;
  } else if (event->type == GDK_KEY_RELEASE) {
    keys.down.erase(event->hardware_keycode);
  }
  return TRUE;
}

}  // namespace

void WatchHeldKeys() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  for (const char* name : {"key-press-event", "key-release-event"})
    g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0, OnKeyEmission, nullptr, nullptr);
}

bool IsHeldKeyRepeat() { return Keys().lastPressRepeated; }

namespace {
bool IsPlacementPending(wxWindow* top);
void CheckPlacement(wxWindow* top);
}  // namespace

// The toolkit takes a new client size at once and lays the window out at it
// only when the server has reported it: until then the two differ. Both are
// the client area's, frame or no frame. A place the program gave may be on
// its way still too.
bool WaitForWindowSize(wxWindow* window, int timeoutMs) {
  GtkWidget* widget = TopLevelWidget(window);
  if (!widget) return true;
  wxWindow* top = TopOf(window);
  auto taken = [&] {
    const wxSize size = top->GetClientSize();
    return gtk_widget_get_allocated_width(widget) == size.x && gtk_widget_get_allocated_height(widget) == size.y &&
           !IsPlacementPending(top);
  };
  if (taken()) return true;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) return false;
  GdkDisplay* display = gtk_widget_get_display(widget);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Meanwhile the toolkit lays out and paints, timers fire and posted
  // messages are handled; pointer and key input waits for the caller's loop.
  while (!taken() && std::chrono::steady_clock::now() < end) {
    gdk_display_sync(display);
    loop->YieldFor(wxEVT_CATEGORY_UI);
    if (IsPlacementPending(top)) CheckPlacement(top);
    if (!taken()) wxMilliSleep(1);
  }
  return taken();
}

// ---------------------------------------------------------------------------
// Places and sizes

void KeepBorderlessSize(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  if (!top || top->IsShown()) return;
  // Realized before its first show, the window is shown at once: the
  // toolkit asks for the frame extents only of a window it realizes itself.
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  if (widget && !gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
}

wxRect ScreenRectOf(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return wxRect();
  GdkWindow* window = MappedWindow(top);
  if (!window) return wxRect(top->GetPosition(), top->GetClientSize());
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

wxRect FrameRectOf(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return wxRect();
  GdkWindow* window = MappedWindow(top);
  if (!window) return top->GetRect();
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  return wxRect(frame.x, frame.y, frame.width, frame.height);
}

namespace {

// Placements waiting for the window manager: the rectangle asked for and how
// often it may still be asked for again. A manager that is still leaving the
// full-screen state it gave a screen-sized window drops a move or two.
constexpr int kPlacementRetries = 4;
struct tPlacement {
  wxRect rect;
  int retries = kPlacementRetries;
  // The window manager was asked to end its full-screen state: until it has,
  // it holds the window, and then puts it back where it keeps it.
  bool leavingFullScreen = false;
  // Where the server had the window when the placement was last asked for
  // again: asked once more only when the window manager has put it
  // somewhere else since (it takes its time on a busy machine).
  wxRect lastAsked;
};
std::map<wxWindow*, tPlacement>& Placements() {
  static std::map<wxWindow*, tPlacement> placements;
  return placements;
}

// Asks the server to move the window's frame, whatever the toolkit believes
// about where it is (it sends nothing for a place it takes for the current one).
void MoveOnServer(wxWindow* top, const wxPoint& at) {
  GdkWindow* window = MappedWindow(top);
  if (window) gdk_window_move(window, at.x, at.y);
}

bool CoversAMonitor(const wxRect& rect) {
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
    if (wxDisplay(i).GetGeometry() == rect) return true;
  return false;
}

// Once the window manager has had its say (the toolkit has laid the window
// out at the size the server reports), a window that is not where it was put
// is put there again: mutter keeps a screen-sized borderless window at its
// corner when it is sized down, and the toolkit drops a new size asked for
// while the size before it was still on its way.
// A borderless window put over a whole monitor is taken for a full-screen
// one (mutter, metacity): the window manager keeps it so when the program
// sizes it down, holds it at the monitor's corner, on top of every other
// window, and refuses to move it. Placed anywhere else, it is asked to leave
// that state; true while the manager still holds it there.
bool HeldFullScreen(wxWindow* top, tPlacement& placement) {
  GdkWindow* window = MappedWindow(top);
  if (!window || !(gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) || CoversAMonitor(placement.rect))
    return false;
  if (!placement.leavingFullScreen) gdk_window_unfullscreen(window);
  placement.leavingFullScreen = true;
  return true;
}

void CheckPlacement(wxWindow* top) {
  auto it = Placements().find(top);
  if (it == Placements().end() || !MappedWindow(top)) return;
  tPlacement& placement = it->second;
  // The window manager may also mark the window full-screen a moment after
  // it took the monitor's size, when the program has already placed it again.
  if (HeldFullScreen(top, placement)) return;
  if (placement.leavingFullScreen) {
    placement.leavingFullScreen = false;
    placement.lastAsked = FrameRectOf(top);
    top->SetSize(placement.rect);
    MoveOnServer(top, placement.rect.GetPosition());
    return;
  }
  const wxRect frame = FrameRectOf(top);
  if (frame == placement.rect) {
    Placements().erase(it);
    return;
  }
  if (top->GetSize() != frame.GetSize() || frame == placement.lastAsked) return;
  placement.lastAsked = frame;
  if (placement.retries-- <= 0) {
    Placements().erase(it);
    return;
  }
  if (frame.GetSize() != placement.rect.GetSize())
    top->SetSize(placement.rect);
  else
    MoveOnServer(top, placement.rect.GetPosition());
}

bool IsPlacementPending(wxWindow* top) { return Placements().count(top) != 0; }

void OnPlacementEvent(wxEvent& event) {
  event.Skip();
  wxWindow* top = static_cast<wxWindow*>(event.GetEventObject());
  if (Placements().count(top)) top->CallAfter([top] { CheckPlacement(top); });
}

// Each report of the server's (the toolkit tells of a new size only when it
// differs from the one it asked for).
gboolean OnConfigured(GtkWidget*, GdkEvent*, gpointer data) {
  wxWindow* top = static_cast<wxWindow*>(data);
  if (Placements().count(top)) top->CallAfter([top] { CheckPlacement(top); });
  return FALSE;
}

tPlacement& WatchPlacement(wxWindow* top, const wxRect& rect) {
  static std::set<wxWindow*> watched;
  if (watched.insert(top).second) {
    g_signal_connect(static_cast<GtkWidget*>(top->GetHandle()), "configure-event", G_CALLBACK(OnConfigured), top);
    g_signal_connect(static_cast<GtkWidget*>(top->GetHandle()), "window-state-event", G_CALLBACK(OnConfigured), top);
    top->Bind(wxEVT_MOVE, &OnPlacementEvent);
    top->Bind(wxEVT_SIZE, &OnPlacementEvent);
    top->Bind(wxEVT_DESTROY, [top](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() != top) return;
      Placements().erase(top);
      watched.erase(top);
    });
  }
  return Placements()[top] = {rect, kPlacementRetries};
}

}  // namespace

void PlaceWindow(wxWindow* topLevel, const wxRect& rect) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return;
  const bool moves = FrameRectOf(top).GetPosition() != rect.GetPosition();
  // The toolkit sends nothing for a place it believes the window is at.
  const bool toolkitMoves = top->GetPosition() != rect.GetPosition();
  // A window of the size it has is only moved: the toolkit's idea of a
  // native dialog's size is a placeholder.
  if (rect.GetSize() == FrameRectOf(top).GetSize())
    top->Move(rect.GetPosition());
  else
    top->SetSize(rect);
  if (!top->IsShown()) return;
  HeldFullScreen(top, WatchPlacement(top, rect));
  if (moves && !toolkitMoves) MoveOnServer(top, rect.GetPosition());
}

void CancelPlacement(wxWindow* topLevel) { Placements().erase(TopOf(topLevel)); }

void WatchServerPlace(wxWindow* topLevel, std::function<void()> onChange) {
  wxWindow* top = TopOf(topLevel);
  GtkWidget* widget = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
  if (!widget) return;
  struct tWatch {
    wxWindow* top;
    std::function<void()> onChange;
  };
  auto* watch = new tWatch{top, std::move(onChange)};
  auto on = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    auto* w = static_cast<tWatch*>(data);
    // After the toolkit has taken the report too.
    w->top->CallAfter([f = w->onChange] { f(); });
    return FALSE;
  };
  g_signal_connect_data(widget, "configure-event", G_CALLBACK(on), watch,
                        +[](gpointer data, GClosure*) { delete static_cast<tWatch*>(data); }, GConnectFlags(0));
}

wxRect PlacementOf(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  auto it = Placements().find(top);
  if (it != Placements().end()) return it->second.rect;
  return FrameRectOf(top);
}

std::vector<wxRect> GetWorkAreas() {
  std::vector<wxRect> areas;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) areas.push_back(wxDisplay(i).GetClientArea());
  return areas;
}

wxRect GetWorkArea(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  const wxRect frame = top ? FrameRectOf(top) : wxRect();
  const std::vector<wxRect> areas = GetWorkAreas();
  if (areas.empty()) return wxRect();
  wxRect best = areas.front();
  long bestShare = -1;
  for (const wxRect& area : areas) {
    const wxRect common = area.Intersect(frame);
    const long share = common.IsEmpty() ? 0 : (long)common.width * common.height;
    if (share > bestShare) {
      bestShare = share;
      best = area;
    }
  }
  return best;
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
  if (!gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                           gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return wxSize();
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
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window))), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);
  // A window manager answers at once; one that lists the request and never
  // answers costs this wait, as it costs the toolkit's own.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < end) {
    XSync(display, False);
    if (read(&size)) return size;
    wxMilliSleep(2);
  }
  return wxSize();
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
