// Window geometry on the X display, apart from the test (Xlib's macros
// clash with the test framework's names).
#include <X11/Xlib.h>
#include <wx/gdicmn.h>

#include "findwindow.h"

wxPoint Origin(XWindowId window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return wxPoint();
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XCloseDisplay(d);
  return wxPoint(x, y);
}

wxSize SizeOf(XWindowId window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return wxSize();
  XWindowAttributes a;
  XGetWindowAttributes(d, window, &a);
  XCloseDisplay(d);
  return wxSize(a.width, a.height);
}
