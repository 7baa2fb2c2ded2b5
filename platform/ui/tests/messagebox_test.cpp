// Message boxes over the program's borderless main window, as the window
// manager (VANTEL_TEST_WM names it; none on a bare X server) places them,
// read back from the X server: the box with its frame stands in the window's
// middle.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/ownedwindow.h"
#include "platform/testtime.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"

// Last: GTK's and X's headers after wx's.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

std::string Text(const wxRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// A top-level X window with the frame its window manager draws around it
// (_NET_FRAME_EXTENTS; none on a bare server), as a person sees it.
wxRect FramedNow(Display* display, Window window) {
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) return wxRect();
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return wxRect();
  long extents[4] = {0, 0, 0, 0};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 4)
    for (int i = 0; i < 4; ++i) extents[i] = reinterpret_cast<long*>(data)[i];
  if (data) XFree(data);
  return wxRect(x - (int)extents[0], y - (int)extents[2], (int)(w + extents[0] + extents[1]),
                (int)(h + extents[2] + extents[3]));
}

// The message box the toolkit shows, once the server has it mapped.
GtkWidget* MappedBox() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_mapped(widget)) found = widget;
  }
  g_list_free(windows);
  return found;
}

// Twice the middle of a rectangle: halves are whole numbers then.
wxPoint TwiceMiddle(const wxRect& r) { return wxPoint(2 * r.x + r.width, 2 * r.y + r.height); }

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uiseam::Enable(false);
    m_window = new wxDialog(nullptr, wxID_ANY, "owner", wxPoint(120, 90), wxSize(700, 500), wxBORDER_NONE);
    SetMainWindowRole(m_window);
    KeepBorderlessSize(m_window);
    ASSERT_TRUE(uitest::ShowAndWait(m_window));
    ASSERT_TRUE(uitest::SyncWindowManager());
  }
  void TearDown() override {
    if (m_window) m_window->Destroy();
    uitest::PumpPending();
    uiseam::Enable(true);
  }

  // Shows a box over the window and reads where it stands with its frame,
  // until it stands in the window's middle (half a pixel either way) or a
  // limit has passed; then answers it.
  wxRect ShowBoxAndReadItsFrame(const wxRect& window, const std::function<bool(const wxRect&)>& done = nullptr) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const wxPoint middle = TwiceMiddle(window);
    wxRect frame;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::ScaledMs(5000));
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      GtkWidget* box = MappedBox();
      if (!box) return;
      XSync(display, False);
      frame = FramedNow(display, GDK_WINDOW_XID(gtk_widget_get_window(box)));
      const wxPoint off = TwiceMiddle(frame) - middle;
      const bool there = done ? done(frame) : std::abs(off.x) <= 1 && std::abs(off.y) <= 1;
      if (there || std::chrono::steady_clock::now() > limit)
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    });
    timer.Start(20);
    EXPECT_EQ(MessageBox(m_window, "The box's text,\non two lines.", "caption", MB_OK | MB_ICONWARNING), IDOK);
    timer.Stop();
    return frame;
  }

  wxDialog* m_window = nullptr;
};

// Wherever the window lies on the screen, a box shown over it stands in its
// middle as a person sees it: frame and title bar counted.
TEST_F(MessageBoxTest, ABoxStandsInTheWindowsMiddleWithItsFrame) {
  SCOPED_TRACE("window manager " + uitest::WindowManager());
  const wxPoint places[] = {{120, 90}, {400, 300}, {30, 200}};
  for (const wxPoint& place : places) {
    const wxRect window(place, m_window->GetSize());
    SCOPED_TRACE("the window at " + Text(window));
    PlaceWindow(m_window, window);
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::ServerRect(m_window) == window; }))
        << Text(uitest::ServerRect(m_window));
    ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
    ASSERT_TRUE(uitest::SyncWindowManager());
    const wxRect frame = ShowBoxAndReadItsFrame(window);
    ASSERT_FALSE(frame.IsEmpty()) << "the box never showed";
    const wxPoint off = TwiceMiddle(frame) - TwiceMiddle(window);
    EXPECT_LE(std::abs(off.x), 1) << "the box with its frame at " << Text(frame) << ", " << off.x / 2.0
                                  << " px right of the middle";
    EXPECT_LE(std::abs(off.y), 1) << "the box with its frame at " << Text(frame) << ", " << off.y / 2.0
                                  << " px below the middle";
  }
}

// Over a window that lies mostly below the screen's foot, the box stays on
// the work area, where the toolkit keeps it, and is not moved off it.
TEST_F(MessageBoxTest, ABoxOverAWindowMostlyOffTheScreenStaysOnTheWorkArea) {
  SCOPED_TRACE("window manager " + uitest::WindowManager());
  const wxRect screen = wxDisplay(0u).GetGeometry();
  PlaceWindow(m_window, wxRect(wxPoint(300, screen.GetBottom() - 100), m_window->GetSize()));
  ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  ASSERT_TRUE(uitest::SyncWindowManager());
  uitest::PumpPending();
  const wxRect window = uitest::ServerRect(m_window);
  SCOPED_TRACE("the window at " + Text(window));
  const wxRect area = GetWorkArea(m_window);
  if (area.Contains(wxRect(window.GetPosition() + window.GetSize() / 2 - wxSize(60, 40), wxSize(120, 80))))
    GTEST_SKIP() << "the window manager keeps the window on the work area " << Text(area);
  // Read once the manager has dealt with the box.
  bool synced = false;
  const wxRect frame = ShowBoxAndReadItsFrame(window, [&](const wxRect&) {
    if (synced) return true;
    synced = uitest::SyncWindowManager();
    return false;
  });
  ASSERT_FALSE(frame.IsEmpty()) << "the box never showed";
  EXPECT_TRUE(area.Contains(frame)) << "the box with its frame at " << Text(frame) << ", the work area "
                                    << Text(area);
}

}  // namespace
