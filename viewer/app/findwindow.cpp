/*
 * Searches the X display's top-level windows by title or by a mark property, each call opening its
 * own connection and closing it before returning. Candidates come from the window manager's client
 * list when the root carries one, else from two levels of the window tree. A title matches when
 * the UTF-8 _NET_WM_NAME or the converted WM_NAME equals it exactly. The viewer marks its own
 * titled windows with a property holding its pid, and the finder of marked windows accepts any
 * window carrying that property.
 */
#include "findwindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cwchar>
#include <string>

namespace {

// A window can vanish between listing and reading its name; Xlib's default
// handler would end the process on the BadWindow that follows.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Each wchar_t is taken as one code point and encoded in one to four bytes. For example U+00E9
// becomes 0xC3 (0xC0 | 233 >> 6) and 0xA9 (0x80 | 0x29). A null pointer gives an empty string.
std::string ToUtf8(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) {
    unsigned cp = static_cast<unsigned>(*w);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// At most 1 << 16 32-bit units are requested from the start of the value. Success requires the
// returned type and format to match the ones asked for; otherwise bytes is left untouched.
bool ReadProperty(Display* dpy, Window w, Atom property, Atom type, int format, std::string* bytes) {
  Atom actualType;
  int actualFormat;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, property, 0, 1 << 16, False, type, &actualType, &actualFormat, &items, &after,
                         &data) != Success)
    return false;
  bool ok = data && actualType == type && actualFormat == format;
  // Xlib hands 32-bit items over as longs.
  if (ok) bytes->assign(reinterpret_cast<char*>(data), items * (format == 32 ? sizeof(long) : format / 8));
  if (data) XFree(data);
  return ok;
}

// _NET_WM_NAME is tried first. When it is missing or differs, WM_NAME is still compared, so a
// match on either name counts.
bool HasTitle(Display* dpy, Window w, const std::string& title, Atom netWmName, Atom utf8) {
  std::string name;
  if (ReadProperty(dpy, w, netWmName, utf8, 8, &name) && name == title) return true;
  XTextProperty text;
  if (!XGetWMName(dpy, w, &text)) return false;
  bool same = false;
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters that could not be converted but still yields a list, hence
  // >= Success.
  if (text.value && Xutf8TextPropertyToTextList(dpy, &text, &list, &count) >= Success && count > 0 && list) {
    same = title == list[0];
  }
  if (list) XFreeStringList(list);
  if (text.value) XFree(text.value);
  return same;
}

// When the client list can be read it is the whole answer, and the window tree is not consulted.
std::vector<Window> TopLevelCandidates(Display* dpy, Window root) {
  std::vector<Window> windows;
  std::string list;
  Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  if (ReadProperty(dpy, root, clientList, XA_WINDOW, 32, &list)) {
    const long* ids = reinterpret_cast<const long*>(list.data());
    for (size_t i = 0; i < list.size() / sizeof(long); ++i) windows.push_back(static_cast<Window>(ids[i]));
    return windows;
  }
  // No window manager list: the root's children and, below frames, theirs.
  Window rootRet, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, root, &rootRet, &parent, &children, &count)) return windows;
  for (unsigned i = 0; i < count; ++i) {
    windows.push_back(children[i]);
    Window *inner = nullptr, r, p;
    unsigned innerCount = 0;
    if (XQueryTree(dpy, children[i], &r, &p, &inner, &innerCount)) {
      for (unsigned k = 0; k < innerCount; ++k) windows.push_back(inner[k]);
      if (inner) XFree(inner);
    }
  }
  if (children) XFree(children);
  return windows;
}

}  // namespace

// A null display means the one named by $DISPLAY. Matches are returned in candidate order, screen
// by screen.
std::vector<XWindowId> FindTopLevelWindows(const std::string& titleUtf8, const char* display) {
  std::vector<XWindowId> found;
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return found;
  XErrorHandler old = XSetErrorHandler(IgnoreXError);
  Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    for (Window w : TopLevelCandidates(dpy, RootWindow(dpy, s)))
      if (HasTitle(dpy, w, titleUtf8, netWmName, utf8)) found.push_back(w);
  }
  XSync(dpy, False);  // collect any errors before the handler goes back
  XSetErrorHandler(old);
  XCloseDisplay(dpy);
  return found;
}

// The first match in search order, or 0 when windowName is null or nothing matches.
XWindowId FindWindowW(const wchar_t* className, const wchar_t* windowName) {
  (void)className;
  if (!windowName) return 0;
  std::vector<XWindowId> found = FindTopLevelWindows(ToUtf8(windowName));
  return found.empty() ? 0 : found.front();
}

const char kViewerMarkProperty[] = "_VANTEL_VIEWER";

// A window needs a _NET_WM_PID equal to this process's pid and the exact title. It then gets the
// mark, holding the pid as one CARDINAL. A window not yet listed, or lacking its pid property, is
// skipped, so a call made too early marks nothing and returns 0.
int MarkOwnViewerWindows(const std::string& titleUtf8, const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return 0;
  XErrorHandler old = XSetErrorHandler(IgnoreXError);
  Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom mark = XInternAtom(dpy, kViewerMarkProperty, False);
  const long pid = static_cast<long>(getpid());
  int marked = 0;
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    for (Window w : TopLevelCandidates(dpy, RootWindow(dpy, s))) {
      std::string bytes;
      if (!ReadProperty(dpy, w, pidAtom, XA_CARDINAL, 32, &bytes) || bytes.size() < sizeof(long)) continue;
      if (*reinterpret_cast<const long*>(bytes.data()) != pid) continue;
      if (!HasTitle(dpy, w, titleUtf8, netWmName, utf8)) continue;
      // The window is written through this connection; the XSync before the handler is restored
      // makes any error from a vanished window arrive while it is still ignored.
      XChangeProperty(dpy, w, mark, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
      ++marked;
    }
  }
  XSync(dpy, False);
  XSetErrorHandler(old);
  XCloseDisplay(dpy);
  return marked;
}

// Any window with a CARDINAL mark of format 32 counts, whatever pid it holds and whatever its
// title.
std::vector<XWindowId> FindMarkedViewerWindows(const char* display) {
  std::vector<XWindowId> found;
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return found;
  XErrorHandler old = XSetErrorHandler(IgnoreXError);
  Atom mark = XInternAtom(dpy, kViewerMarkProperty, False);
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    for (Window w : TopLevelCandidates(dpy, RootWindow(dpy, s))) {
      std::string bytes;
      if (ReadProperty(dpy, w, mark, XA_CARDINAL, 32, &bytes)) found.push_back(w);
    }
  }
  XSync(dpy, False);
  XSetErrorHandler(old);
  XCloseDisplay(dpy);
  return found;
}
