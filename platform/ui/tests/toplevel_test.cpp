// Top-level windows on a desktop: placements and full screen as the window
// manager (VANTEL_TEST_WM names it; none on a bare X server) answers them,
// read back from the X server. The window is a borderless main window of a
// fixed size, as the program's own.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ownedwindow.h"
#include "platform/testtime.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"

// Last: GTK's and X's headers after wx's.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace {

std::string Text(const wxRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

Display* XDisplayOf(wxWindow* window) {
  return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(static_cast<GtkWidget*>(window->GetHandle())));
}

Window XidOf(wxWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
  return gdk ? GDK_WINDOW_XID(gdk) : 0;
}

// Where the window shows this moment: the place and size of the root's child
// that holds it (its frame under a reparenting window manager, which moves
// and sizes the frame in one step and the window in it after).
wxRect ServerNow(wxWindow* window) {
  Display* display = XDisplayOf(window);
  Window at = XidOf(window);
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count)) return wxRect();
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    at = parent;
  }
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, at, &root, &x, &y, &w, &h, &border, &depth)) return wxRect();
  return wxRect(x, y, (int)w, (int)h);
}

// Counts the server's reports of a window's place and size, the window
// manager's own answers to a request it left as it was among them, on a
// connection of the test's own.
class ReportCounter {
 public:
  explicit ReportCounter(wxWindow* window) : m_window(XidOf(window)) {
    m_display = XOpenDisplay(DisplayString(XDisplayOf(window)));
    if (m_display) {
      XSelectInput(m_display, m_window, StructureNotifyMask);
      XSync(m_display, False);
    }
  }
  ~ReportCounter() {
    if (m_display) XCloseDisplay(m_display);
  }
  int Count() {
    if (!m_display) return -1;
    XSync(m_display, False);
    XEvent event;
    while (XCheckTypedWindowEvent(m_display, m_window, ConfigureNotify, &event)) ++m_count;
    return m_count;
  }

 private:
  Display* m_display = nullptr;
  Window m_window;
  int m_count = 0;
};

class TopLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window = new wxDialog(nullptr, wxID_ANY, "placed", wxPoint(120, 90), wxSize(400, 300), wxBORDER_NONE);
    SetMainWindowRole(m_window);
    KeepBorderlessSize(m_window);
    ASSERT_TRUE(uitest::ShowAndWait(m_window));
    ASSERT_TRUE(uitest::SyncWindowManager());
    // Wherever the window manager put it: from a place of the program's.
    PlaceWindow(m_window, wxRect(m_start, m_size));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == wxRect(m_start, m_size); }))
        << Text(ServerNow(m_window));
    ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  }
  void TearDown() override {
    if (m_window) m_window->Destroy();
    uitest::PumpPending();
  }

  // Waits until the window manager has dealt with everything sent so far.
  void Settle() {
    ASSERT_TRUE(uitest::SyncWindowManager());
    uitest::PumpPending();
    ASSERT_TRUE(uitest::SyncWindowManager());
    uitest::PumpPending();
  }

  wxDialog* m_window = nullptr;
  const wxPoint m_start{120, 90};
  const wxSize m_size{400, 300};
};

wxRect Monitor() { return wxDisplay(0u).GetGeometry(); }

// A placement ends once the window manager has answered it, whatever it
// answered: a window it keeps elsewhere is where it is from then on, and a
// wait for the window's size and place (a message box's) ends too. On a bare
// server every placement is carried out.
TEST_F(TopLevelTest, PlacementsEndOnceTheWindowManagerHasAnswered) {
  SCOPED_TRACE("window manager " + uitest::WindowManager());
  const wxRect screen = Monitor();
  const struct {
    const char* what;
    wxRect rect;
  } cases[] = {
      {"on the monitor", {wxPoint(300, 200), m_size}},
      {"off every monitor, right and down", {screen.GetBottomRight() + wxPoint(600, 600), m_size}},
      {"off every monitor, left and up", {wxPoint(-3000, -3000), m_size}},
      {"larger than the monitor, at its corner", {screen.GetPosition(), screen.GetSize() + wxSize(200, 200)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceWindow(m_window, c.rect);
    EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000))) << "the placement never ends";
    Settle();
    const wxRect real = ServerNow(m_window);
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(real)) << "asked for " << Text(c.rect);
    if (!uitest::UnderWindowManager()) {
      EXPECT_EQ(Text(real), Text(c.rect));
    }
    // Put back where the next case starts from.
    PlaceWindow(m_window, wxRect(m_start, m_size));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == wxRect(m_start, m_size); }))
        << Text(ServerNow(m_window));
    ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  }
}

// A placement the window manager refuses is not asked for again: it left
// the window where it was, and asked again it would only refuse again (a
// busy window manager takes every ask, and a box centred on the window then
// waits for them all).
TEST_F(TopLevelTest, ARefusedPlacementIsAskedForOnce) {
  if (!uitest::UnderWindowManager()) GTEST_SKIP() << "a bare server refuses no placement";
  SCOPED_TRACE("window manager " + uitest::WindowManager());
  const wxRect screen = Monitor();
  // Off every monitor: the window manager keeps the window on one.
  const wxRect off(screen.GetBottomRight() + wxPoint(600, 600), m_size);
  PlaceWindow(m_window, off);
  ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  Settle();
  const wxRect kept = ServerNow(m_window);
  ASSERT_NE(Text(kept), Text(off)) << "the window manager took the place";
  // Asked again for the same place, the window manager leaves the window
  // where it is and says so once.
  ReportCounter reports(m_window);
  PlaceWindow(m_window, off);
  ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  Settle();
  Settle();
  EXPECT_EQ(Text(ServerNow(m_window)), Text(kept));
  EXPECT_LE(reports.Count(), 1) << "the placement was asked for again";
}

// Full screen covers the whole monitor, panels and task bars too (under a
// window manager it is the manager's own full-screen state), and leaving it
// gives the window back its place and size in one step: the server never
// has the window anywhere between.
TEST_F(TopLevelTest, FullScreenCoversTheMonitorAndGivesThePlaceBackInOneStep) {
  SCOPED_TRACE("window manager " + uitest::WindowManager());
  const struct {
    const char* what;
    wxPoint place;
  } cases[] = {
      {"where it was placed", {120, 90}},
      {"at the screen's corner", {0, 0}},
      {"near the bottom right", {700, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const wxRect place(c.place, m_size);
    PlaceWindow(m_window, place);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == place; })) << Text(ServerNow(m_window));
    ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
    Settle();
    const wxRect full = BeginFullScreen(m_window);
    EXPECT_EQ(Text(full), Text(Monitor()));
    EXPECT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == full; }))
        << "full screen at " << Text(ServerNow(m_window));
    if (uitest::UnderWindowManager()) {
      EXPECT_TRUE(uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN"));
    }
    EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(full));
    Settle();

    EndFullScreen(m_window, place);
    // Where the window is meant to be until the window manager has put it there.
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(place));
    std::vector<wxRect> seen;
    EXPECT_TRUE(uitest::PumpUntil([&] {
      const wxRect now = ServerNow(m_window);
      if (seen.empty() || seen.back() != now) seen.push_back(now);
      return now == place && !uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN");
    })) << "back at " << Text(ServerNow(m_window));
    for (const wxRect& r : seen)
      EXPECT_TRUE(r == full || r == place) << "on the way back at " << Text(r);
    EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
    Settle();
    EXPECT_EQ(Text(ServerNow(m_window)), Text(place)) << "it stays";
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(place));
  }
}

}  // namespace
