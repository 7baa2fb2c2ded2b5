// Top-level windows on GTK (X11): the server's input focus handed to one,
// waiting until the toolkit has taken a new size of one, and where they are
// and go on a desktop with a window manager.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "platform/ui.h"
#include "toplevelx11.h"

namespace toplevelx11 {

wxWindow* TopOf(wxWindow* window) { return window ? wxGetTopLevelParent(window) : nullptr; }

GtkWidget* TopLevelWidget(wxWindow* window) {
  wxWindow* top = TopOf(window);
  if (!top || !top->IsShownOnScreen()) return nullptr;
  return static_cast<GtkWidget*>(top->GetHandle());
}

GdkWindow* MappedWindow(wxWindow* window) {
  GtkWidget* widget = TopLevelWidget(window);
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  return gdk && GDK_IS_X11_WINDOW(gdk) && gdk_window_is_visible(gdk) ? gdk : nullptr;
}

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

bool SupportsHint(GdkWindow* window, const char* hint) {
  return window && gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                                       gdk_atom_intern_static_string(hint));
}

void RequestFrameExtents(GdkWindow* window, Window about) {
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
  const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window)));
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = about;
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
  XFlush(display);
}

}  // namespace toplevelx11

using toplevelx11::MappedWindow;
using toplevelx11::MostOf;
using toplevelx11::RequestFrameExtents;
using toplevelx11::SupportsHint;
using toplevelx11::TopLevelWidget;
using toplevelx11::TopOf;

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
  if (!SupportsHint(window, "_NET_ACTIVE_WINDOW")) return;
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
// Places and sizes as the server has them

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

// ---------------------------------------------------------------------------
// Requests to the window manager
//
// The program asks (a place, full screen, its end) and then follows what the
// server reports of the window (its place and size, its map, the window
// manager's state of it) as the truth. Each top-level window asked for
// anything has one record, in one of these stages:
//
//   idle             nothing asked, or the last request is done;
//   awaiting map     placed while shown and not yet mapped: the window
//                    manager places a window only when it maps it;
//   awaiting manager a place asked for: done once the window is there, or
//                    the manager has answered the question asked after the
//                    request and left the window where it was;
//   entering         full screen asked of the manager: done once the server
//                    has the window in that state at the monitor's size;
//   leaving          its end asked, a window of fixed size fixed again
//                    first: done once the server no longer has the window
//                    in that state and has it at its kept place; one the
//                    manager left elsewhere, or at another size, is placed
//                    there: window mode is its fixed size at its kept place.
//
// Every stage but idle has one deadline. A manager that has not done what it
// was asked by then is taken to have refused a place; full screen it has not
// given gets the program's own move, as on a bare server. A change of full
// screen also asks the question after its request: a manager that has not
// yet answered it is busy and has the request still to come, and is waited
// for a few deadlines more (a move of the program's own meanwhile, or a
// window taken as windowed, would cross what the manager does after). A
// window the manager still holds full screen at the deadline of leaving is
// asked to leave again, a few times; one it holds after that is full screen,
// as the server says.
//
// The record also keeps the mode asked for last (full screen or window mode
// at its kept place). A change of it asked for while one is under way (a
// second press before the manager is done) does not break that one: it is
// acted on once the change under way has ended, judged by the server's
// state, when it still differs from the mode reached; a change back to the
// mode under way only takes the place it goes to.

namespace {

using Clock = std::chrono::steady_clock;

// The longest the program waits for the window manager to act on a
// request: one that does not act costs this moment, and no more.
int g_managerWaitMs = 500;
// A busy window manager may take its time to map a new window (seconds on
// a loaded machine); nothing waits for that meanwhile.
constexpr int kMapWaitFactor = 40;
// A program busy elsewhere at its deadline may not yet have read reports
// the server sent in time: it reads them first, once, for at most this long.
constexpr int kUnreadGraceMs = 100;
// The toolkit lays a window out at its frame clock's pace once it has the
// server's report of it.
constexpr int kFrameMs = 16;
// A manager still leaving the full-screen state it gave a screen-sized
// window drops a move or two: a place it has moved the window from since it
// was asked is asked for again, this often at most.
constexpr int kPlacementRetries = 4;
// A change of full screen waits this many deadlines more, at most, for a
// window manager busy with what it was sent before (or asks this many times
// more for the end of a state it still holds).
constexpr int kChangeDeadlines = 4;

enum class EStage { kIdle, kAwaitingMap, kAwaitingManager, kEntering, kLeaving };

struct tRecord {
  EStage stage = EStage::kIdle;
  // Where the window goes: the place asked for, the monitor, the kept place.
  wxRect target;
  Clock::time_point deadline;
  guint timer = 0;
  // The window the question after the request was asked about (none: no
  // window manager, or one that does not answer it), and whether its answer
  // came. A question given up goes with its window: a late answer names a
  // window no record asks about.
  Window question = 0;
  bool asked = false, answered = false;
  // The server has reported the window since the request (on a bare server,
  // its answer), and mapped it.
  bool reported = false;
  bool mapped = false;
  // Where the server had the window when the place was last asked for: a
  // manager that left it there refused the place.
  wxRect lastAsked;
  int retries = 0;
  // The deadline was once put off for reports not yet read.
  bool graced = false;
  // The client size of a window of fixed size, made resizable for full
  // screen (a window manager makes no full-screen window of a fixed one):
  // fixed at it again in window mode.
  wxSize fixedClient;
  // The mode the change under way, or the last one, takes the window to, and
  // whether a change is under way (its own moves too).
  bool full = false;
  bool changing = false;
  // The mode asked for last, and where it takes the window (the monitor, or
  // the kept place of window mode); a placement asked for outside a change
  // of mode sets the place too.
  bool wish = false;
  wxRect goal;
  // The deadlines a change of full screen may still be put off by for a
  // manager that is busy, or that holds the window full screen still.
  int patience = 0;
};

std::map<wxWindow*, tRecord>& Records() {
  static std::map<wxWindow*, tRecord> records;
  return records;
}

tRecord* RecordOf(wxWindow* top) {
  auto it = Records().find(top);
  return it == Records().end() ? nullptr : &it->second;
}

long long MsUntil(Clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
}

// The window manager's full-screen state of the window as the server has it
// now (the toolkit's copy may wait behind events not yet read).
bool FullScreenOnServer(GdkWindow* window) {
  if (!window) return false;
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
  const Atom wanted = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_WM_STATE_FULLSCREEN");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool full = false;
  gdk_x11_display_error_trap_push(gdisplay);
  if (XGetWindowProperty(display, GDK_WINDOW_XID(window),
                         gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const long* atoms = reinterpret_cast<const long*>(data);
    full = std::find(atoms, atoms + count, (long)wanted) != atoms + count;
  }
  if (data) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(gdisplay);
  return full;
}

// Takes the full-screen state off the window where no window manager keeps
// it: one that quit while the window was full screen left it there, and a
// manager started later would take the window for a full-screen one.
void DropStaleFullScreenState(GdkWindow* window) {
  if (!window || SupportsHint(window, "_NET_WM_STATE_FULLSCREEN")) return;
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
  const Atom stateAtom = gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_WM_STATE");
  const long full = (long)gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_WM_STATE_FULLSCREEN");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdisplay);
  if (XGetWindowProperty(display, GDK_WINDOW_XID(window), stateAtom, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const long* atoms = reinterpret_cast<const long*>(data);
    std::vector<long> kept;
    std::copy_if(atoms, atoms + count, std::back_inserter(kept), [&](long atom) { return atom != full; });
    if (kept.size() != count)
      XChangeProperty(display, GDK_WINDOW_XID(window), stateAtom, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(kept.data()), (int)kept.size());
  }
  if (data) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(gdisplay);
}

void Step(wxWindow* top);

gboolean OnDeadline(gpointer data) {
  wxWindow* top = static_cast<wxWindow*>(data);
  if (tRecord* record = RecordOf(top)) {
    record->timer = 0;
    Step(top);
  }
  return G_SOURCE_REMOVE;
}

void ForgetQuestion(tRecord& record) {
  if (!record.question) return;
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_error_trap_push(display);
    XDestroyWindow(GDK_DISPLAY_XDISPLAY(display), record.question);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  record.question = 0;
}

void Finish(tRecord& record) {
  record.stage = EStage::kIdle;
  if (record.timer) g_source_remove(record.timer);
  record.timer = 0;
  ForgetQuestion(record);
}

// The answer to a question: the window manager sets the frame extents of the
// window asked about.
GdkFilterReturn OnQuestionAnswered(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const XEvent* event = static_cast<const XEvent*>(xevent);
  if (event->type != PropertyNotify) return GDK_FILTER_CONTINUE;
  for (auto& [top, record] : Records()) {
    if (!record.question || event->xproperty.window != record.question) continue;
    ForgetQuestion(record);
    record.answered = true;
    top->CallAfter([top = top] { Step(top); });
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

// Enters a stage that waits: its deadline from now, and, after a request just
// sent, a question whose answer tells that the window manager has dealt with
// the request (it deals with what it is sent in order): the frame extents of
// a window of the program's own, never shown, one for each question.
void Await(wxWindow* top, tRecord& record, EStage stage, bool ask) {
  Finish(record);
  record.stage = stage;
  record.asked = record.answered = record.reported = record.graced = false;
  const int waitMs = stage == EStage::kAwaitingMap ? g_managerWaitMs * kMapWaitFactor : g_managerWaitMs;
  record.deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  record.timer = g_timeout_add(waitMs + 1, OnDeadline, top);
  GdkWindow* window = MappedWindow(top);
  if (!ask || !SupportsHint(window, "_NET_REQUEST_FRAME_EXTENTS")) return;
  static bool filtering = false;
  if (!filtering) gdk_window_add_filter(nullptr, OnQuestionAnswered, nullptr);
  filtering = true;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
  const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window)));
  record.asked = true;
  record.question = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, record.question, PropertyChangeMask);
  RequestFrameExtents(window, record.question);
}

// Asks the server to move the window's frame, whatever the toolkit believes
// about where it is (it sends nothing for a place it takes for the current one).
void MoveOnServer(wxWindow* top, const wxPoint& at) {
  GdkWindow* window = MappedWindow(top);
  if (window) gdk_window_move(window, at.x, at.y);
}

// The monitor the window lies on most.
wxRect MonitorOf(wxWindow* top) {
  std::vector<wxRect> monitors;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) monitors.push_back(wxDisplay(i).GetGeometry());
  return MostOf(monitors, FrameRectOf(top));
}

// A window of a fixed size (the toolkit asks the window manager to keep it
// at its size) is one a window manager makes no full-screen window of: it
// is let change its size while full screen.
void LetSizeChange(wxWindow* top, tRecord& record) {
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  if (!gtk_window_get_resizable(GTK_WINDOW(widget))) {
    // The size it is fixed at: the toolkit's request, which a window fixed
    // again a moment ago has before the toolkit has laid it out at it.
    int width = -1, height = -1;
    gtk_widget_get_size_request(widget, &width, &height);
    record.fixedClient = width > 0 && height > 0 ? wxSize(width, height) : top->GetClientSize();
    // Any size: a monitor may be smaller than the window.
    gtk_widget_set_size_request(widget, -1, -1);
    gtk_window_set_resizable(GTK_WINDOW(widget), TRUE);
  }
  if (record.fixedClient == wxSize()) return;
  // The toolkit tells the window manager at its next layout: the request
  // for full screen that follows would find the window fixed still. Told
  // again when the window is already let change its size: a request to leave
  // told the manager the fixed size meanwhile.
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window) {
    GdkGeometry any = {};
    any.min_width = any.min_height = 1;
    gdk_window_set_geometry_hints(window, &any, GDK_HINT_MIN_SIZE);
  }
}

// Tells the window manager at once that a window let change its size for
// full screen is of its fixed size again (the toolkit, which never learnt of
// the hints the window had meanwhile, may take its own for unchanged).
void FixHints(wxWindow* top, const tRecord& record) {
  if (record.fixedClient == wxSize()) return;
  if (GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(top->GetHandle()))) {
    GdkGeometry fixed = {};
    fixed.min_width = fixed.max_width = record.fixedClient.x;
    fixed.min_height = fixed.max_height = record.fixedClient.y;
    gdk_window_set_geometry_hints(window, &fixed, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
}

// Window mode: a window let change its size for full screen is of its fixed
// size again, to the toolkit too.
void FixSize(wxWindow* top, tRecord& record) {
  if (record.fixedClient == wxSize()) return;
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  gtk_widget_set_size_request(widget, record.fixedClient.x, record.fixedClient.y);
  gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
  FixHints(top, record);
  record.fixedClient = wxSize();
}

// Asks for the window's place and size, and waits for the window manager.
void Place(wxWindow* top, tRecord& record, const wxRect& rect) {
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
  if (!top->IsShown()) {
    Finish(record);
    return;
  }
  // The toolkit asks for the place at once and for the size at its next
  // layout: a window that changes both would show at its new place at its
  // old size for a moment.
  GdkWindow* window = MappedWindow(top);
  if (window && moves && rect.GetSize() != was.GetSize())
    gdk_window_move_resize(window, rect.x, rect.y, rect.width, rect.height);
  if (moves && !toolkitMoves) MoveOnServer(top, rect.GetPosition());
  record.target = rect;
  record.lastAsked = was;
  record.retries = kPlacementRetries;
  record.mapped = false;
  Await(top, record, window ? EStage::kAwaitingManager : EStage::kAwaitingMap, true);
}

// Asks the window manager to end its full-screen state, the window going to
// place then. The manager is told first that a window of fixed size is fixed
// again: one that keeps the place of the window and not its size (openbox)
// gives it back that size then, in the same step. The toolkit lays the
// window out at that size once the state is gone.
void Leave(wxWindow* top, tRecord& record, const wxRect& place) {
  FixHints(top, record);
  gtk_window_unfullscreen(GTK_WINDOW(top->GetHandle()));
  record.target = place;
  Await(top, record, EStage::kLeaving, true);
}

// Full screen on the monitor the window lies on most: the window manager's
// state where it has one, the program's own move where not.
void Enter(wxWindow* top, tRecord& record) {
  record.full = record.changing = true;
  record.patience = kChangeDeadlines;
  const wxRect monitor = MonitorOf(top);
  record.goal = monitor;
  if (!SupportsHint(MappedWindow(top), "_NET_WM_STATE_FULLSCREEN")) return Place(top, record, monitor);
  LetSizeChange(top, record);
  gtk_window_fullscreen(GTK_WINDOW(top->GetHandle()));
  record.target = monitor;
  Await(top, record, EStage::kEntering, true);
}

// Window mode at the kept place: the window manager's state ended where it
// holds the window full screen (or is still giving it), the program's own
// move where not.
void Exit(wxWindow* top, tRecord& record) {
  record.full = false;
  record.changing = true;
  record.patience = kChangeDeadlines;
  GdkWindow* window = MappedWindow(top);
  if (SupportsHint(window, "_NET_WM_STATE_FULLSCREEN") && FullScreenOnServer(window))
    return Leave(top, record, record.goal);
  DropStaleFullScreenState(window);
  FixSize(top, record);
  Place(top, record, record.goal);
}

// The stage's request is done: a change of mode asked for meanwhile is acted
// on now, when the mode reached is not the one asked for last.
void End(wxWindow* top, tRecord& record) {
  Finish(record);
  record.changing = false;
  if (record.wish == record.full) return;
  if (record.wish)
    Enter(top, record);
  else
    Exit(top, record);
}

// Whether the record's deadline has passed with all the server sent before
// it read, or after the moment it was once put off for reports still unread.
bool IsDue(const tRecord& record) {
  if (MsUntil(record.deadline) >= 0) return false;
  if (record.graced) return true;
  GdkDisplay* display = gdk_display_get_default();
  return !display || !GDK_IS_X11_DISPLAY(display) ||
         XEventsQueued(GDK_DISPLAY_XDISPLAY(display), QueuedAfterReading) == 0;
}

// A deadline met with reports still unread is put off once, by a moment: the
// program reads them first.
void PutOffForUnread(wxWindow* top, tRecord& record) {
  if (record.graced || MsUntil(record.deadline) >= 0) return;
  record.graced = true;
  record.deadline = Clock::now() + std::chrono::milliseconds(kUnreadGraceMs);
  if (record.timer) g_source_remove(record.timer);
  record.timer = g_timeout_add(kUnreadGraceMs + 1, OnDeadline, top);
}

// A deadline put off by one wait, the question asked still waited for.
void PutOff(wxWindow* top, tRecord& record) {
  if (record.timer) g_source_remove(record.timer);
  record.graced = false;
  record.deadline = Clock::now() + std::chrono::milliseconds(g_managerWaitMs);
  record.timer = g_timeout_add(g_managerWaitMs + 1, OnDeadline, top);
}

// One step of the record's stage on what the server has reported, or at its
// deadline.
void Step(wxWindow* top) {
  tRecord* found = RecordOf(top);
  if (!found || found->stage == EStage::kIdle) return;
  tRecord& record = *found;
  const bool due = IsDue(record);
  if (!due) PutOffForUnread(top, record);
  GdkWindow* window = MappedWindow(top);
  switch (record.stage) {
    case EStage::kIdle:
      return;
    case EStage::kAwaitingMap:
      // Given up: a later map leaves the window where the manager maps it.
      if (!record.mapped || !window) {
        if (due) End(top, record);
        return;
      }
      if (FrameRectOf(top) == record.target) return End(top, record);
      record.lastAsked = FrameRectOf(top);
      MoveOnServer(top, record.target.GetPosition());
      Await(top, record, EStage::kAwaitingManager, true);
      return;
    case EStage::kAwaitingManager: {
      if (!window) return End(top, record);
      const wxRect frame = FrameRectOf(top);
      if (frame == record.target || due) return End(top, record);
      // Not yet dealt with by the window manager (by the server, when none
      // answers).
      if (!(record.asked ? record.answered : record.reported)) return;
      if (frame == record.lastAsked || record.retries-- <= 0) return End(top, record);
      // The toolkit asks for a size only when it has taken the one before (a
      // report of the server's on its way is handled first).
      if (top->GetSize() != frame.GetSize()) return;
      // Put somewhere else since it was asked (the toolkit drops a size asked
      // for while the one before was on its way): asked again.
      record.lastAsked = frame;
      if (frame.GetSize() != record.target.GetSize())
        top->SetSize(record.target);
      else
        MoveOnServer(top, record.target.GetPosition());
      Await(top, record, EStage::kAwaitingManager, true);
      return;
    }
    case EStage::kEntering:
      if (!window) return End(top, record);
      if (FullScreenOnServer(window) && FrameRectOf(top) == record.target) {
        // Of any size while full screen, whatever the window manager was told
        // on the way (a manager that gives a window of fixed size full
        // screen would keep it so).
        LetSizeChange(top, record);
        return End(top, record);
      }
      if (!due) return;
      // Busy with what it was sent before: the request is still to come.
      if (record.asked && !record.answered && record.patience-- > 0) return PutOff(top, record);
      // Not given: the program's own move.
      Place(top, record, record.target);
      return;
    case EStage::kLeaving:
      if (!window) return End(top, record);
      if (FullScreenOnServer(window)) {
        if (!due) return;
        if (record.patience-- > 0) {
          // Busy with what it was sent before, or dealt with it and holds
          // the window full screen still: asked again then.
          if (record.asked && !record.answered) return PutOff(top, record);
          gtk_window_unfullscreen(GTK_WINDOW(top->GetHandle()));
          Await(top, record, EStage::kLeaving, true);
          return;
        }
        // Held full screen: that is the window's mode, as the server says.
        record.full = record.wish = true;
        return End(top, record);
      }
      FixSize(top, record);
      if (FrameRectOf(top) == record.target) return End(top, record);
      // Left elsewhere or at another size: the program's own move.
      Place(top, record, record.target);
      return;
  }
}

// A report of the server's (the toolkit tells of a new size only when it
// differs from the one it asked for), a change of the window manager's state
// of the window, or its map: looked at once the toolkit has taken it too.
gboolean OnReported(GtkWidget*, GdkEvent* event, gpointer data) {
  wxWindow* top = static_cast<wxWindow*>(data);
  tRecord* record = RecordOf(top);
  if (!record || record->stage == EStage::kIdle) return FALSE;
  record->reported = true;
  if (event->type == GDK_MAP) record->mapped = true;
  top->CallAfter([top] { Step(top); });
  return FALSE;
}

// The window's record, made on first use; it goes with the window, its
// timer and question too.
tRecord& Watch(wxWindow* top) {
  auto [it, made] = Records().try_emplace(top);
  if (!made) return it->second;
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  for (const char* signal : {"configure-event", "window-state-event", "map-event"})
    g_signal_connect(widget, signal, G_CALLBACK(OnReported), top);
  top->Bind(wxEVT_DESTROY, [top](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != top) return;
    if (tRecord* record = RecordOf(top)) Finish(*record);
    Records().erase(top);
  });
  return it->second;
}

bool IsPending(wxWindow* top) {
  const tRecord* record = RecordOf(top);
  return record && record->stage != EStage::kIdle;
}

}  // namespace

namespace uiseam {

void SetWindowManagerWait(int ms) { g_managerWaitMs = std::max(0, ms); }

}  // namespace uiseam

void PlaceWindow(wxWindow* topLevel, const wxRect& rect) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return;
  tRecord& record = Watch(top);
  if (record.changing) {
    // A change of full screen under way: the place window mode ends at.
    if (record.wish) return;
    record.goal = rect;
    if (record.full || record.target == rect) return;
    if (record.stage == EStage::kLeaving)
      record.target = rect;
    else
      Place(top, record, rect);
    return;
  }
  record.goal = rect;
  Place(top, record, rect);
}

void CancelPlacement(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  tRecord* record = RecordOf(top);
  if (record && (record->stage == EStage::kAwaitingMap || record->stage == EStage::kAwaitingManager))
    End(top, *record);
}

wxRect BeginFullScreen(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return wxRect();
  tRecord& record = Watch(top);
  record.wish = true;
  // Leaving under way: entered once it has ended.
  if (!record.changing) Enter(top, record);
  return record.full ? record.target : MonitorOf(top);
}

void EndFullScreen(wxWindow* topLevel, const wxRect& place) {
  wxWindow* top = TopOf(topLevel);
  if (!top) return;
  tRecord& record = Watch(top);
  record.wish = false;
  // Entering under way: left once it has ended. Leaving under way: it goes
  // to this place.
  if (record.changing) return PlaceWindow(top, place);
  record.goal = place;
  Exit(top, record);
}

wxRect PlacementOf(wxWindow* topLevel) {
  wxWindow* top = TopOf(topLevel);
  const tRecord* record = RecordOf(top);
  if (!record || record->stage == EStage::kIdle) return FrameRectOf(top);
  if (!record->wish) return record->goal;
  return record->full ? record->target : MonitorOf(top);
}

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
    return width == size.x && height == size.y && reportedSize && !IsPending(top);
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
    Step(top);
    if (taken()) return true;
    if (MsUntil(end) <= 0) return false;
    // Until the server has sent an event, at most a frame.
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    if (!XPending(x)) {
      pollfd fd{ConnectionNumber(x), POLLIN, 0};
      poll(&fd, 1, (int)std::min<long long>(std::max(0LL, MsUntil(end)), kFrameMs));
    }
  }
}
