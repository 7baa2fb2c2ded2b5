/*
 * Answers questions about the test's top-level windows as the X server and window manager see
 * them: size hints, transient owner, EWMH state and type atoms, title, stacking order, map and
 * iconic state, and it can ask for a window to be activated. The queries turn a wx top-level
 * window into its X window id through its GdkWindow, talk over the connection wx uses, and run
 * inside an XErrorTrap, so a window that vanished makes the query come back empty or false. On a
 * non-X11 display, or before a window is realized, they answer false or empty. SyncWindowManager
 * instead makes a round trip to the window manager on a connection of its own.
 */
#include "platform/wmtest.h"

#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/testtime.h"

// Last: GTK's and X's headers after wx's.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display* WxDisplay() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  // A null display here, as on Wayland, makes every query below give up at once.
  return info.type == wxDisplayX11 ? static_cast<Display*>(info.dpy) : nullptr;
}

Window XidOf(wxWindow* topLevel) {
  GtkWidget* widget = topLevel ? static_cast<GtkWidget*>(topLevel->GetHandle()) : nullptr;
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  // Gives 0 when topLevel is null, has no GdkWindow yet, or its GdkWindow is not an X11 one;
  // callers treat 0 as no answer.
  return window && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
}

// X errors of the requests made in its lifetime are trapped, not left to the
// toolkit's handler, which ends the process: a window asked about may be
// destroyed meanwhile (a window manager's frame goes when it unmaps or
// frames a window again), and the request then fails.
class XErrorTrap {
 public:
  XErrorTrap() : m_display(gdk_display_get_default()) {
    // The pop in the destructor depends on the same m_display, which is fixed at construction, so
    // a push and its pop always come in pairs; trapped errors are dropped, not returned.
    if (m_display) gdk_x11_display_error_trap_push(m_display);
  }
  ~XErrorTrap() {
    if (m_display) gdk_x11_display_error_trap_pop_ignored(m_display);
  }
  // A copy would pop the same trap a second time.
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  GdkDisplay* m_display;
};

// The root's child that holds the window: its frame under a reparenting
// window manager, the window itself on a bare server.
Window RootChildOf(Display* display, Window window) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A failed query, such as a window destroyed meanwhile, gives 0, which matches no root child,
    // so IsStackedAbove then answers false.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    // parent equal to root means window is a direct child of the root; parent 0 happens only for
    // the root itself.
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// A property's items when it holds items of the given format (8 or 32 bits;
// 32-bit items come as longs from Xlib); nothing is called when it is missing.
template <typename Take>
void ReadProperty(Display* display, Window window, const char* name, Atom type, int wantFormat, Take take) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 1024 units of 32 bits, so a longer property is cut short; a property of the
  // other format never reaches take.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == wantFormat) take(data, count);
    XFree(data);
  }
}

std::vector<long> LongProperty(Display* display, Window window, const char* name, Atom type) {
  std::vector<long> values;
  ReadProperty(display, window, name, type, 32, [&](const unsigned char* data, unsigned long count) {
    // Xlib hands out 32-bit items in C longs, so the buffer's stride is sizeof(long) even on
    // 64-bit systems, and this cast matches it.
    const long* items = reinterpret_cast<const long*>(data);
    values.assign(items, items + count);
  });
  return values;
}

std::string TextProperty(Display* display, Window window, const char* name, Atom type) {
  std::string text;
  ReadProperty(display, window, name, type, 8, [&](const unsigned char* data, unsigned long count) {
    text.assign(reinterpret_cast<const char*>(data), count);
  });
  return text;
}

}  // namespace

namespace uitest {

std::string WindowManager() {
  const char* wm = std::getenv("VANTEL_TEST_WM");
  // An unset or empty variable both mean no window manager.
  return wm && *wm ? wm : "none";
}

bool UnderWindowManager() { return WindowManager() != "none"; }

// The request: the frame extents of a window of the test's own, which every
// window manager of the desktops answers by setting a property on it. A
// connection of its own keeps the answer away from the toolkit's events.
bool SyncWindowManager(int timeoutMs) {
  if (!UnderWindowManager()) return true;
  Display* shared = WxDisplay();
  if (!shared) return false;
  // The wx connection is synced first so that everything the test asked of the server is processed
  // before the probe's request, which goes over another connection.
  XSync(shared, False);
  Display* display = XOpenDisplay(DisplayString(shared));
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // A 1x1 window off screen that is never mapped; asking frame extents for an unmapped window is
  // what the request is for.
  const Window probe = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  // The window manager's answer is a property change on the probe, which arrives here as
  // PropertyNotify.
  XSelectInput(display, probe, PropertyChangeMask);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::ScaledMs(timeoutMs));
  bool answered = false;
  // Drains the queued events, then waits on the socket at most 10 ms, so the loop wakes soon after
  // the answer and still stops at the scaled deadline.
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    while (!answered && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      answered = event.type == PropertyNotify && event.xproperty.atom == extents;
    }
    if (answered) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  return answered;
}

wxSize FixedSizeOf(wxWindow* topLevel) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(topLevel);
  XSizeHints hints{};
  long given = 0;
  if (!display || !window || !XGetWMNormalHints(display, window, &hints, &given)) return wxSize();
  // A fixed size needs both min and max set and equal in each dimension: min and max 300x200 give
  // 300x200, while a max of 400x200 gives a default wxSize.
  if (!(hints.flags & PMinSize) || !(hints.flags & PMaxSize) || hints.min_width != hints.max_width ||
      hints.min_height != hints.max_height)
    return wxSize();
  return wxSize(hints.min_width, hints.min_height);
}

bool IsTransientFor(wxWindow* owned, wxWindow* owner) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(owned), main = XidOf(owner);
  if (!display || !window || !main) return false;
  Window transientFor = 0;
  // The hint has to name exactly the owner's X window; a hint naming any other window answers
  // false.
  return XGetTransientForHint(display, window, &transientFor) && transientFor == main;
}

namespace {

// The window's atom-list property (_NET_WM_STATE, _NET_WM_WINDOW_TYPE) holds
// the atom named wanted.
bool AtomListHolds(wxWindow* topLevel, const char* property, const char* wanted) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(topLevel);
  if (!display || !window) return false;
  const Atom atomWanted = XInternAtom(display, wanted, False);
  // Atoms arrive as longs and are cast back to Atom to compare with the interned one.
  for (long atom : LongProperty(display, window, property, XA_ATOM))
    if ((Atom)atom == atomWanted) return true;
  return false;
}

}  // namespace

bool HasNetWmState(wxWindow* topLevel, const char* state) {
  return AtomListHolds(topLevel, "_NET_WM_STATE", state);
}

bool HasWindowType(wxWindow* topLevel, const char* type) {
  return AtomListHolds(topLevel, "_NET_WM_WINDOW_TYPE", type);
}

std::string WindowTitle(wxWindow* topLevel) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(topLevel);
  if (!display || !window) return std::string();
  const std::string name =
      TextProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
  // A missing or empty _NET_WM_NAME falls back to WM_NAME of any type.
  return name.empty() ? TextProperty(display, window, "WM_NAME", AnyPropertyType) : name;
}

bool IsStackedAbove(wxWindow* upper, wxWindow* lower) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  if (!display || !XidOf(upper) || !XidOf(lower)) return false;
  // Syncs so that raise and lower requests made just before are handled before the tree is read.
  XSync(display, False);
  // Root children are compared because under a reparenting window manager the client windows sit
  // inside frames and are not siblings.
  const Window top = RootChildOf(display, XidOf(upper)), bottom = RootChildOf(display, XidOf(lower));
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  // Bottom first.
  int topAt = -1, bottomAt = -1;
  // With children [A, B, lowerFrame, upperFrame], bottomAt is 2 and topAt is 3, so the answer is
  // true.
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == top) topAt = (int)i;
    if (children[i] == bottom) bottomAt = (int)i;
  }
  if (children) XFree(children);
  return topAt >= 0 && bottomAt >= 0 && topAt > bottomAt;
}

bool IsMappedOnScreen(wxWindow* topLevel) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(topLevel);
  XWindowAttributes attributes;
  // IsViewable needs the window and all its ancestors mapped, so an unmapped frame makes the
  // answer false.
  return display && window && XGetWindowAttributes(display, window, &attributes) &&
         attributes.map_state == IsViewable;
}

bool IsIconic(wxWindow* topLevel) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(topLevel);
  if (!display || !window) return false;
  // WM_STATE's first item holds the state; with no window manager to set it, the property is
  // missing and the answer is false.
  const std::vector<long> state = LongProperty(display, window, "WM_STATE", AnyPropertyType);
  return !state.empty() && state[0] == IconicState;
}

void ActivateAsTaskList(wxWindow* topLevel) {
  Display* display = WxDisplay();
  const XErrorTrap trap;
  const Window window = XidOf(topLevel);
  if (!display || !window) return;
  if (!UnderWindowManager()) {
    // Without a window manager, raise and focus are asked of the server directly.
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
    return;
  }
  // The activation is sent as a _NET_ACTIVE_WINDOW client message to the root, where the window
  // manager takes it.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = 2;  // from a pager or task list
  request.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  // Only flushes: the activation happens later, so callers must wait for its effect.
  XFlush(display);
}

}  // namespace uitest
