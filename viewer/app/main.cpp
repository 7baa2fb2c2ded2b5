// The viewer's entry point.
#include <stdlib.h>

#include <wx/app.h>

int main(int argc, char** argv) {
  // Docking, absolute placement and the magnifier's screen reads need X11
  // (XWayland under Wayland); an explicit choice of backend is respected.
  setenv("GDK_BACKEND", "x11", 0);
  return wxEntry(argc, argv);
}
