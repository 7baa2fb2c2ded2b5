// Top-level windows on GTK (X11): the server's input focus handed to one,
// waiting until the toolkit has taken a new size of one, and where they are
// and go on a desktop with a window manager.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <poll.h>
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
// before the first repeat and an interval more, and a moment for a busy
// server, whose repeats come late (seen: 665 ms of a 660 ms delay).
constexpr guint32 kLateRepeatMs = 1000;
guint32 RepeatWait() {
  GdkDisplay* display = gdk_display_get_default();
  guint32 wait = 1000;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return wait + kLateRepeatMs;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XkbDescPtr desc = XkbAllocKeyboard();
  if (!desc) return wait + kLateRepeatMs;
  if (XkbGetControls(x, XkbRepeatKeysMask, desc) == Success && desc->ctrls)
    wait = desc->ctrls->repeat_delay + desc->ctrls->repeat_interval;
  XkbFreeKeyboard(desc, 0, True);
  return wait + kLateRepeatMs;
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

// ---------------------------------------------------------------------------
// Answers of the window manager

namespace {

using Clock = std::chrono::steady_clock;

// The longest the program takes a window manager to answer a request: one
// that does not answer costs this moment, and no more.
constexpr int kManagerAnswerMs = 500;
// The toolkit lays a window out at its frame clock's pace once it has the
// server's report of it.
constexpr int kFrameMs = 16;

long long MsUntil(Clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
}

// Waits until the server has sent the program an event, at most until end
// and at most a frame.
void WaitForServer(Display* display, Clock::time_point end) {
  if (XPending(display)) return;
  const long long left = MsUntil(end);
  if (left <= 0) return;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  poll(&fd, 1, (int)std::min<long long>(left, kFrameMs));
}

// Round trips to the window manager. It deals with what it is sent in
// order: once it has answered a question sent after a request (the frame
// extents of a window of the program's own that is never shown, which it
// answers by setting a property on that window), it has answered the
// request, whatever it made of it.
struct tManagerSync {
  Window probe = 0;
  Atom extents = 0;
  unsigned long asked = 0, answered = 0;
  std::function<void()> onAnswer;
};
tManagerSync& Sync() {
  static tManagerSync sync;
  return sync;
}

GdkFilterReturn OnProbeEvent(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const XEvent* event = static_cast<const XEvent*>(xevent);
  tManagerSync& sync = Sync();
  if (event->type != PropertyNotify || event->xproperty.window != sync.probe ||
      event->xproperty.atom != sync.extents)
    return GDK_FILTER_CONTINUE;
  if (sync.answered < sync.asked) ++sync.answered;
  if (sync.onAnswer) sync.onAnswer();
  return GDK_FILTER_REMOVE;
}

// A request to the window manager, waiting for its answer.
struct tAsked {
  // The question asked after it; 0 when none could be (no window manager,
  // or one that does not answer that question).
  unsigned long question = 0;
  Clock::time_point at;
  // The server has reported the window since.
  bool reported = false;
};

// Asks the question after a request just sent for the window.
tAsked AskManager(GdkWindow* window) {
  tAsked asked;
  asked.at = Clock::now();
  if (!window || !GDK_IS_X11_WINDOW(window)) return asked;
  GdkScreen* screen = gdk_window_get_screen(window);
  if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return asked;
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
  const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(screen));
  tManagerSync& sync = Sync();
  if (!sync.probe) {
    sync.probe = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, sync.probe, PropertyChangeMask);
    sync.extents = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_FRAME_EXTENTS");
    gdk_window_add_filter(nullptr, OnProbeEvent, nullptr);
  }
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = sync.probe;
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
  XFlush(display);
  asked.question = ++sync.asked;
  return asked;
}

// A moment has passed since the request, and the program has read all the
// server sent it meanwhile: a program busy elsewhere for that moment has not
// yet read an answer that came in time.
bool IsPastAnswerTime(const tAsked& asked) {
  if (MsUntil(asked.at + std::chrono::milliseconds(kManagerAnswerMs)) > 0) return false;
  GdkDisplay* display = gdk_display_get_default();
  return !display || !GDK_IS_X11_DISPLAY(display) || XPending(GDK_DISPLAY_XDISPLAY(display)) == 0;
}

// Whether the window manager has answered; one that has not within a moment
// is taken to have left the window where it is.
bool IsAnswered(const tAsked& asked) {
  tManagerSync& sync = Sync();
  if (IsPastAnswerTime(asked)) {
    // A question it dropped must not hold up the answers to later ones.
    sync.answered = std::max(sync.answered, asked.question);
    return true;
  }
  return asked.question ? sync.answered >= asked.question : asked.reported;
}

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
  // Laid out at the size the server last reported too: a size the window
  // manager gave on its own (full screen left) is one the toolkit's window
  // learns of only at that layout.
  auto taken = [&] {
    const wxSize size = top->GetClientSize();
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    GdkWindow* mapped = MappedWindow(top);
    const bool reportedSize =
        !mapped || (gdk_window_get_width(mapped) == width && gdk_window_get_height(mapped) == height);
    return width == size.x && height == size.y && reportedSize && !IsPlacementPending(top);
  };
  if (taken()) return true;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (!loop || !GDK_IS_X11_DISPLAY(display)) return false;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Meanwhile the toolkit lays out and paints, timers fire and posted
  // messages are handled; pointer and key input waits for the caller's loop.
  for (;;) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
    if (IsPlacementPending(top)) CheckPlacement(top);
    if (taken()) return true;
    if (MsUntil(end) <= 0) return false;
    WaitForServer(GDK_DISPLAY_XDISPLAY(display), end);
  }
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
  // Where the server had the window when the placement was last asked for:
  // asked once more only when the window manager has put it somewhere else
  // since (it takes its time on a busy machine); left there, it refused.
  wxRect lastAsked;
  tAsked asked;
  // Placed before it was mapped: the window manager answers only once it
  // has mapped the window, where it likes.
  bool awaitingMap = false;
  // The server has reported the map since. The toolkit takes a window for
  // mapped once it has shown it, and the report of the place it asked for
  // before the map comes before the window manager's own place.
  bool mapReported = false;
};
std::map<wxWindow*, tPlacement>& Placements() {
  static std::map<wxWindow*, tPlacement> placements;
  return placements;
}

// Requests for the window manager's full-screen state or its end, waiting
// for its answer: where the window goes meanwhile.
struct tFullScreen {
  wxRect rect;
  tAsked asked;
  // Full screen asked for, or its end; the size the window had full screen.
  bool entering = true;
  wxSize fullSize;
};
std::map<wxWindow*, tFullScreen>& FullScreens() {
  static std::map<wxWindow*, tFullScreen> requests;
  return requests;
}

// A window manager may answer the question asked after the request before it
// has given the window its state and size (xfwm4): the change is done once
// the server reports both, or the manager has not answered within a moment.
bool IsFullScreenDone(wxWindow* top, const tFullScreen& request) {
  if (!IsAnswered(request.asked)) return false;
  if (IsPastAnswerTime(request.asked)) return true;
  GdkWindow* window = MappedWindow(top);
  if (!window) return true;
  const bool full = gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN;
  const wxSize size(gdk_window_get_width(window), gdk_window_get_height(window));
  return request.entering ? full && size == request.rect.GetSize() : !full && size != request.fullSize;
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

gboolean OnPlacementDue(gpointer data);

// Asks the window manager's answer to a placement just asked for, and looks
// again once it is due at the latest.
void AskAnswer(wxWindow* top, tPlacement& placement) {
  placement.asked = AskManager(MappedWindow(top));
  g_timeout_add(kManagerAnswerMs + 1, OnPlacementDue, top);
}

// Once the window manager has answered a placement, the window is where it
// put it. A window that is not where it was put is put there again when the
// manager has moved it since it was asked (mutter keeps a screen-sized
// borderless window at its corner when it is sized down, and the toolkit
// drops a new size asked for while the size before it was still on its
// way); one it left where it was, or clamped there, stays.
void CheckPlacement(wxWindow* top) {
  auto it = Placements().find(top);
  if (it == Placements().end() || !MappedWindow(top)) return;
  tPlacement& placement = it->second;
  if (placement.awaitingMap && !placement.mapReported) return;
  // The window manager may also mark the window full-screen a moment after
  // it took the monitor's size, when the program has already placed it again.
  if (HeldFullScreen(top, placement)) return;
  if (placement.leavingFullScreen) {
    placement.leavingFullScreen = false;
    placement.lastAsked = FrameRectOf(top);
    top->SetSize(placement.rect);
    MoveOnServer(top, placement.rect.GetPosition());
    AskAnswer(top, placement);
    return;
  }
  const wxRect frame = FrameRectOf(top);
  if (frame == placement.rect) {
    Placements().erase(it);
    return;
  }
  if (placement.awaitingMap) {
    placement.awaitingMap = false;
    placement.lastAsked = frame;
    MoveOnServer(top, placement.rect.GetPosition());
    AskAnswer(top, placement);
    return;
  }
  if (!IsAnswered(placement.asked)) return;
  if (frame == placement.lastAsked || placement.retries-- <= 0) {
    Placements().erase(it);
    return;
  }
  // The toolkit asks for a size only when it has taken the one before (a
  // report of the server's on its way is handled first).
  if (top->GetSize() != frame.GetSize()) return;
  placement.lastAsked = frame;
  if (frame.GetSize() != placement.rect.GetSize())
    top->SetSize(placement.rect);
  else
    MoveOnServer(top, placement.rect.GetPosition());
  AskAnswer(top, placement);
}

// Where a change of full screen or a placement still waiting for the window
// manager takes the window; null when none waits.
const wxRect* PendingPlace(wxWindow* top) {
  auto fullScreen = FullScreens().find(top);
  if (fullScreen != FullScreens().end() && !IsFullScreenDone(top, fullScreen->second)) return &fullScreen->second.rect;
  auto it = Placements().find(top);
  if (it != Placements().end() && (it->second.awaitingMap || !IsAnswered(it->second.asked))) return &it->second.rect;
  return nullptr;
}

bool IsPlacementPending(wxWindow* top) { return PendingPlace(top) != nullptr; }

// A window of a fixed size (the toolkit asks the window manager to keep it
// at its size) is one a window manager makes no full-screen window of: it
// is let change its size from then on. (Fixed again, it would have the
// toolkit ask the window manager for its place again, undoing a drag the
// user has begun meanwhile.)
void LetSizeChange(wxWindow* top) {
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  if (gtk_window_get_resizable(GTK_WINDOW(widget))) return;
  // Any size: a monitor may be smaller than the window.
  gtk_widget_set_size_request(widget, -1, -1);
  gtk_window_set_resizable(GTK_WINDOW(widget), TRUE);
  // The toolkit tells the window manager at its next layout: the request
  // for full screen that follows would find the window fixed still.
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window) {
    GdkGeometry any = {};
    any.min_width = any.min_height = 1;
    gdk_window_set_geometry_hints(window, &any, GDK_HINT_MIN_SIZE);
  }
}

void CheckFullScreen(wxWindow* top) {
  auto it = FullScreens().find(top);
  if (it != FullScreens().end() && IsFullScreenDone(top, it->second)) FullScreens().erase(it);
}

void CheckAllPlacements() {
  for (auto& [top, placement] : Placements())
    if (IsAnswered(placement.asked)) top->CallAfter([top = top] { CheckPlacement(top); });
  for (auto& [top, request] : FullScreens())
    if (IsAnswered(request.asked)) top->CallAfter([top = top] { CheckFullScreen(top); });
}

void OnPlacementEvent(wxEvent& event) {
  event.Skip();
  wxWindow* top = static_cast<wxWindow*>(event.GetEventObject());
  if (Placements().count(top)) top->CallAfter([top] { CheckPlacement(top); });
}

// Each report of the server's (the toolkit tells of a new size only when it
// differs from the one it asked for), and each change of the window
// manager's state of it.
gboolean OnConfigured(GtkWidget*, GdkEvent*, gpointer data) {
  wxWindow* top = static_cast<wxWindow*>(data);
  auto fullScreen = FullScreens().find(top);
  if (fullScreen != FullScreens().end()) {
    fullScreen->second.asked.reported = true;
    top->CallAfter([top] { CheckFullScreen(top); });
  }
  auto it = Placements().find(top);
  if (it != Placements().end()) {
    it->second.asked.reported = true;
    top->CallAfter([top] { CheckPlacement(top); });
  }
  return FALSE;
}

gboolean OnMapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto it = Placements().find(static_cast<wxWindow*>(data));
  if (it != Placements().end()) it->second.mapReported = true;
  return OnConfigured(widget, event, data);
}

void Watch(wxWindow* top) {
  static std::set<wxWindow*> watched;
  if (Sync().onAnswer == nullptr) Sync().onAnswer = CheckAllPlacements;
  if (!watched.insert(top).second) return;
  g_signal_connect(static_cast<GtkWidget*>(top->GetHandle()), "configure-event", G_CALLBACK(OnConfigured), top);
  g_signal_connect(static_cast<GtkWidget*>(top->GetHandle()), "window-state-event", G_CALLBACK(OnConfigured), top);
  g_signal_connect(static_cast<GtkWidget*>(top->GetHandle()), "map-event", G_CALLBACK(OnMapped), top);
  top->Bind(wxEVT_MOVE, &OnPlacementEvent);
  top->Bind(wxEVT_SIZE, &OnPlacementEvent);
  top->Bind(wxEVT_DESTROY, [top](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != top) return;
    Placements().erase(top);
    FullScreens().erase(top);
    watched.erase(top);
  });
}

// Once the window manager has answered, the last placement counts no more
// either: the window is where it has put it. Looked at again while what the
// server sent is still unread.
gboolean OnPlacementDue(gpointer data) {
  wxWindow* top = static_cast<wxWindow*>(data);
  if (Placements().count(top)) CheckPlacement(top);
  if (FullScreens().count(top)) CheckFullScreen(top);
  auto placement = Placements().find(top);
  auto fullScreen = FullScreens().find(top);
  const bool unread = (placement != Placements().end() && !IsPastAnswerTime(placement->second.asked)) ||
                      (fullScreen != FullScreens().end() && !IsPastAnswerTime(fullScreen->second.asked));
  return unread ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Of rects, the one the frame lies on most (the first when it lies on none).
wxRect MostOf(const std::vector<wxRect>& rects, const wxRect& frame) {
  wxRect best = rects.empty() ? wxRect() : rects.front();
  long bestShare = -1;
  for (const wxRect& rect : rects) {
    const wxRect common = rect.Intersect(frame);
    const long share = common.IsEmpty() ? 0 : (long)common.width * common.height;
    if (share > bestShare) {
      bestShare = share;
      best = rect;
    }
  }
  return best;
}

// The monitor the window lies on most.
wxRect MonitorOf(wxWindow* top) {
  std::vector<wxRect> monitors;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) monitors.push_back(wxDisplay(i).GetGeometry());
  return MostOf(monitors, FrameRectOf(top));
}

// Whether a window manager runs that has a full-screen state.
bool ManagerHasFullScreen(GdkWindow* window) {
  return window && gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                                       gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

}  // namespace

void PlaceWindow(wxWindow* topLevel, const wxRect& rect) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return;
  FullScreens().erase(top);
  const wxRect was = FrameRectOf(top);
  const bool moves = was.GetPosition() != rect.GetPosition();
  // The toolkit sends nothing for a place it believes the window is at.
  const bool toolkitMoves = top->GetPosition() != rect.GetPosition();
  // A window of the size it has is only moved: the toolkit's idea of a
  // native dialog's size is a placeholder.
  if (rect.GetSize() == was.GetSize())
    top->Move(rect.GetPosition());
  else
    top->SetSize(rect);
  if (!top->IsShown()) return;
  // The toolkit asks for the place at once and for the size at its next
  // layout: a window that changes both would show at its new place at its
  // old size for a moment.
  GdkWindow* window = MappedWindow(top);
  if (window && moves && rect.GetSize() != was.GetSize())
    gdk_window_move_resize(window, rect.x, rect.y, rect.width, rect.height);
  Watch(top);
  tPlacement& placement = Placements()[top] = tPlacement();
  placement.rect = rect;
  placement.lastAsked = was;
  HeldFullScreen(top, placement);
  if (moves && !toolkitMoves) MoveOnServer(top, rect.GetPosition());
  placement.awaitingMap = !window;
  if (window) AskAnswer(top, placement);
}

void CancelPlacement(wxWindow* topLevel) { Placements().erase(TopOf(topLevel)); }

wxRect BeginFullScreen(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return wxRect();
  const wxRect monitor = MonitorOf(top);
  GdkWindow* window = MappedWindow(top);
  if (!ManagerHasFullScreen(window)) {
    PlaceWindow(top, monitor);
    return monitor;
  }
  Placements().erase(top);
  Watch(top);
  LetSizeChange(top);
  gtk_window_fullscreen(GTK_WINDOW(top->GetHandle()));
  FullScreens()[top] = {monitor, AskManager(window), true, wxSize()};
  g_timeout_add(kManagerAnswerMs + 1, OnPlacementDue, top);
  return monitor;
}

void EndFullScreen(wxWindow* topLevel, const wxRect& place) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return;
  GdkWindow* window = MappedWindow(top);
  const bool held = window && (FullScreens().count(top) || (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN));
  if (!held || !ManagerHasFullScreen(window)) {
    PlaceWindow(top, place);
    return;
  }
  // The window manager gives the window back the place and size it kept.
  Placements().erase(top);
  Watch(top);
  gtk_window_unfullscreen(GTK_WINDOW(top->GetHandle()));
  FullScreens()[top] = {place, AskManager(window), false, MonitorOf(top).GetSize()};
  g_timeout_add(kManagerAnswerMs + 1, OnPlacementDue, top);
}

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
  const wxRect* pending = PendingPlace(top);
  return pending ? *pending : FrameRectOf(top);
}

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
  const auto end = Clock::now() + std::chrono::milliseconds(kManagerAnswerMs);
  XFlush(display);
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
