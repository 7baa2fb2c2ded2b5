// Top-level windows on a desktop: placements and full screen as the window
// manager (VANTEL_TEST_WM names it; none on a bare X server) answers them,
// read back from the X server. The window is a borderless main window of a
// fixed size, as the program's own.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// A window manager of the test's own on a bare server, acting in one of the
// ways below. It tells the frame (none) of a window that asks (the question
// the program asks after each request), and says so on the root: the
// toolkit then holds a new window's first show until it has that answer, so
// the program may place a window that is shown and not yet mapped. It runs
// on a connection and a thread of its own until it is destroyed, and leaves
// nothing behind.
struct tManagerWays {
  // Gets round to a new window's map only when the test lets it, then maps
  // the window at mapAt (a busy manager); else maps it at once where it is.
  bool holdsMaps = false;
  wxPoint mapAt;
  // Answers the frame-extents question.
  bool answers = true;
  // Carries out the places and sizes asked for (else leaves windows as
  // they are).
  bool places = true;
  // Handles what it is sent only when the test lets it, up to the next
  // question each time (a manager busy elsewhere, whose answers come late).
  bool holdsRequests = false;
  // Lists the full-screen state among those it has, and never gives it.
  bool listsFullScreen = false;
  // Gives full screen as it is asked (the window over the screen, and back
  // at the place and size it had), and moves no window it holds full screen;
  // it gives none to a window of a fixed size (min = max) other than the
  // screen's, as a window manager that keeps sizes fixed does.
  bool givesFullScreen = false;
  // Handles each request this long after it came (a manager busy elsewhere:
  // what it does, and its answers, come late and in order).
  int lateMs = 0;
  // Keeps the program's connection busy: changes a property of this window
  // every millisecond.
  Window busyWith = 0;
};

class TestManager {
 public:
  TestManager(Display* shared, const tManagerWays& ways) : m_ways(ways) {
    if (pipe(m_wake) != 0) return;
    m_display = XOpenDisplay(DisplayString(shared));
    if (!m_display) return;
    // A window the program has destroyed meanwhile (a question it gave up)
    // fails the manager's request, as with any window manager.
    s_manager = m_display;
    s_before = XSetErrorHandler(OnError);
    const Window root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, SubstructureRedirectMask);
    m_check = XCreateSimpleWindow(m_display, root, -10, -10, 1, 1, 0, 0, 0);
    m_frameRequest = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
    m_frameExtents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
    const Atom checkAtom = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window on : {m_check, root})
      XChangeProperty(m_display, on, checkAtom, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&m_check), 1);
    std::vector<Atom> supported = {m_frameRequest, m_frameExtents};
    if (m_ways.listsFullScreen || m_ways.givesFullScreen)
      for (const char* name : {"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"})
        supported.push_back(XInternAtom(m_display, name, False));
    XChangeProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(supported.data()), (int)supported.size());
    XSync(m_display, False);
    m_thread = std::thread([this] { Run(); });
  }
  ~TestManager() {
    if (m_thread.joinable()) {
      Tell(kStop);
      m_thread.join();
    }
    if (m_display) {
      const Window root = DefaultRootWindow(m_display);
      XDeleteProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False));
      XDeleteProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTED", False));
      XDestroyWindow(m_display, m_check);
      XSync(m_display, False);
      XSetErrorHandler(s_before);
      XCloseDisplay(m_display);
      s_manager = nullptr;
    }
    for (int fd : m_wake)
      if (fd >= 0) close(fd);
  }
  bool IsRunning() const { return m_thread.joinable(); }
  // It has a map to get round to, and the server has sent the program the
  // reports of everything it did before.
  bool HasMapWaiting() const { return m_mapWaiting; }
  void LetMap() { Tell(kMap); }
  // The windows it has mapped.
  int Mapped() const { return m_mapped; }
  // Handles what it holds up to the next question, answering it when the
  // window asked about is still there.
  void AnswerNext() { Tell(kNext); }
  // The questions it has handled, and the server has sent the program what
  // it did meanwhile.
  int Handled() const { return m_handled; }
  // It has handled every request it had come (a manager answering late).
  bool IsDone() const { return m_lateCount == 0; }

 private:
  static constexpr char kStop = 's', kMap = 'm', kNext = 'n';

  static int OnError(Display* display, XErrorEvent* error) {
    return display == s_manager ? 0 : s_before(display, error);
  }
  void Tell(char what) {
    if (write(m_wake[1], &what, 1) != 1) ADD_FAILURE() << "the window manager was not told";
  }
  // What the test tells it next, waiting a moment at most; a stop when it
  // has been told to stop.
  char Told(int waitMs) {
    pollfd fd{m_wake[0], POLLIN, 0};
    if (poll(&fd, 1, waitMs) <= 0) return 0;
    char what = kStop;
    return read(m_wake[0], &what, 1) == 1 ? what : kStop;
  }
  void Run() {
    const Atom busy = XInternAtom(m_display, "_VANTEL_TEST_BUSY", False);
    long count = 0;
    for (;;) {
      while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (m_ways.holdsRequests) {
          m_held.push_back(event);
        } else if (m_ways.lateMs > 0) {
          m_late.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(m_ways.lateMs), event});
          ++m_lateCount;
        } else if (!Handle(event)) {
          return;
        }
      }
      while (!m_late.empty() && m_late.front().first <= std::chrono::steady_clock::now()) {
        const XEvent event = m_late.front().second;
        m_late.pop_front();
        if (!Handle(event)) return;
        XSync(m_display, False);
        --m_lateCount;
      }
      if (m_ways.busyWith) {
        ++count;
        XChangeProperty(m_display, m_ways.busyWith, busy, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&count), 1);
      }
      XFlush(m_display);
      pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      int waitMs = m_ways.busyWith ? 1 : 100;
      if (!m_late.empty())
        waitMs = (int)std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                m_late.front().first - std::chrono::steady_clock::now())
                                                    .count() +
                                                1,
                                            0, waitMs);
      poll(fds, 2, waitMs);
      const char told = Told(0);
      if (told == kStop) return;
      if (told == kNext && !HandleHeld()) return;
    }
  }
  // The events it holds, up to and with the next question. False when it
  // was told to stop.
  bool HandleHeld() {
    while (!m_held.empty()) {
      const XEvent event = m_held.front();
      m_held.pop_front();
      if (!Handle(event)) return false;
      if (IsQuestion(event)) break;
    }
    return true;
  }
  bool IsQuestion(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.message_type == m_frameRequest;
  }
  // False when it was told to stop.
  bool Handle(const XEvent& event) {
    if (event.type == MapRequest) {
      if (m_ways.holdsMaps) {
        XSync(m_display, False);
        m_mapWaiting = true;
        char told = 0;
        while ((told = Told(100)) == 0) {
        }
        m_mapWaiting = false;
        if (told == kStop) return false;
        XMoveWindow(m_display, event.xmaprequest.window, m_ways.mapAt.x, m_ways.mapAt.y);
      }
      XMapWindow(m_display, event.xmaprequest.window);
      ++m_mapped;
    } else if (event.type == ConfigureRequest && m_ways.places) {
      const XConfigureRequestEvent& asked = event.xconfigurerequest;
      if (m_full.count(asked.window)) return true;
      XWindowChanges changes{};
      changes.x = asked.x;
      changes.y = asked.y;
      changes.width = asked.width;
      changes.height = asked.height;
      changes.border_width = asked.border_width;
      changes.sibling = asked.above;
      changes.stack_mode = asked.detail;
      XConfigureWindow(m_display, asked.window, (unsigned)asked.value_mask, &changes);
    } else if (m_ways.givesFullScreen && event.type == ClientMessage &&
               event.xclient.message_type == XInternAtom(m_display, "_NET_WM_STATE", False)) {
      ChangeFullScreen(event.xclient);
    } else if (IsQuestion(event)) {
      if (m_ways.answers) {
        long none[4] = {0, 0, 0, 0};
        XChangeProperty(m_display, event.xclient.window, m_frameExtents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(none), 4);
      }
      XSync(m_display, False);
      ++m_handled;
    }
    return true;
  }

  // A request to add, remove or toggle the full-screen state of a window.
  void ChangeFullScreen(const XClientMessageEvent& asked) {
    const Atom fullAtom = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False);
    if ((Atom)asked.data.l[1] != fullAtom && (Atom)asked.data.l[2] != fullAtom) return;
    const Window window = asked.window;
    const bool full = m_full.count(window) > 0;
    const long action = asked.data.l[0];
    const bool wanted = action == 2 ? !full : action == 1;
    if (wanted == full) return;
    const Atom stateAtom = XInternAtom(m_display, "_NET_WM_STATE", False);
    if (!wanted) {
      const XRectangle was = m_full[window];
      m_full.erase(window);
      XChangeProperty(m_display, window, stateAtom, XA_ATOM, 32, PropModeReplace, nullptr, 0);
      XMoveResizeWindow(m_display, window, was.x, was.y, was.width, was.height);
      return;
    }
    const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
    XSizeHints hints{};
    long given = 0;
    if (XGetWMNormalHints(m_display, window, &hints, &given) && (hints.flags & PMinSize) &&
        (hints.flags & PMaxSize) && hints.min_width == hints.max_width && hints.min_height == hints.max_height &&
        (hints.min_width != screenWidth || hints.min_height != screenHeight))
      return;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth)) return;
    m_full[window] = XRectangle{(short)x, (short)y, (unsigned short)width, (unsigned short)height};
    XChangeProperty(m_display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullAtom), 1);
    XMoveResizeWindow(m_display, window, 0, 0, (unsigned)screenWidth, (unsigned)screenHeight);
  }

  static Display* s_manager;
  static XErrorHandler s_before;
  const tManagerWays m_ways;
  Display* m_display = nullptr;
  Window m_check = 0;
  Atom m_frameRequest = 0, m_frameExtents = 0;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::deque<XEvent> m_held;
  std::deque<std::pair<std::chrono::steady_clock::time_point, XEvent>> m_late;
  std::atomic<int> m_lateCount{0};
  // The windows it holds full screen, and where they were.
  std::map<Window, XRectangle> m_full;
  std::atomic<bool> m_mapWaiting{false};
  std::atomic<int> m_mapped{0}, m_handled{0};
};
Display* TestManager::s_manager = nullptr;
XErrorHandler TestManager::s_before = nullptr;

bool SeesWindowManager() {
  return gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                             gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"));
}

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
    // openbox may size the window down to its fixed size at the monitor's
    // corner a moment before it puts it back (the fixed size is told it
    // just before the request to leave): never at any other place or size.
    const wxRect fixedAtCorner(full.GetPosition(), m_size);
    for (const wxRect& r : seen)
      EXPECT_TRUE(r == full || r == place || (uitest::WindowManager() == "openbox" && r == fixedAtCorner))
          << "on the way back at " << Text(r);
    EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
    Settle();
    EXPECT_EQ(Text(ServerNow(m_window)), Text(place)) << "it stays";
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(place));
    EXPECT_EQ(uitest::FixedSizeOf(m_window), m_size) << "not of a fixed size again";
  }
}

// A window placed while it is shown and not yet mapped goes where it was
// placed, wherever the window manager maps it. The toolkit holds a new
// window's show until the manager has told its frame: the place is asked
// for, and reported, before the map, and the manager maps the window where it
// likes after. A window realized before it is shown (the program's borderless
// ones) is shown at once, and its place asked for after the map.
TEST_F(TopLevelTest, AWindowPlacedBeforeItIsMappedEndsWhereItWasPlaced) {
  if (uitest::UnderWindowManager()) GTEST_SKIP() << "the test plays the window manager itself";
  const wxSize size(320, 240);
  const wxPoint place(300, 200);
  const wxRect screen = Monitor();
  const struct {
    const char* what;
    long style;
  } kinds[] = {
      {"a dialog with a title bar, shown when the manager has told its frame", wxDEFAULT_DIALOG_STYLE},
      {"borderless, realized before it is shown, owned by the main window", wxBORDER_NONE},
  };
  // Where the manager maps new windows. The window is made at the screen's
  // corner (as the fifth-channel window is), so there the manager leaves it
  // where it was before it was placed.
  const struct {
    const char* what;
    wxPoint at;
  } managerPlaces[] = {
      {"mapped at the screen's corner", screen.GetPosition()},
      {"mapped at the screen's far corner", screen.GetBottomRight() + wxPoint(1, 1) - size},
  };
  for (const auto& kind : kinds)
    for (const auto& mapped : managerPlaces) {
      SCOPED_TRACE(std::string(kind.what) + ", " + mapped.what);
      {
        tManagerWays ways;
        ways.holdsMaps = true;
        ways.mapAt = mapped.at;
        TestManager manager(XDisplayOf(m_window), ways);
        ASSERT_TRUE(manager.IsRunning());
        ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
        auto* window = new wxDialog(nullptr, wxID_ANY, "placed before mapped", screen.GetPosition(), size,
                                    kind.style);
        const std::unique_ptr<wxDialog, void (*)(wxDialog*)> destroy(window, [](wxDialog* w) { w->Destroy(); });
        if (kind.style == wxBORDER_NONE) {
          SetWindowOwner(window, m_window);
          KeepBorderlessSize(window);
        }
        window->Show();
        PlaceWindow(window, wxRect(place, window->GetSize()));
        // The program has handled what the server reported before the map
        // (the place it asked for, on a window not yet mapped) by then.
        ASSERT_TRUE(uitest::PumpUntil([&] { return manager.HasMapWaiting(); }));
        uitest::SyncDisplay();
        uitest::PumpPending();
        manager.LetMap();
        const bool placed = uitest::PumpUntil([&] {
          return manager.Mapped() > 0 && uitest::IsMappedOnScreen(window) && ServerNow(window).GetPosition() == place;
        });
        EXPECT_TRUE(placed) << "mapped by the manager " << manager.Mapped() << " times, at "
                            << Text(ServerNow(window)) << " on the server, placed at " << place.x << "," << place.y;
        EXPECT_TRUE(WaitForWindowSize(window, testtime::ScaledMs(5000)));
        EXPECT_EQ(Text(ServerNow(window)), Text(wxRect(place, ServerNow(window).GetSize()))) << "it stays";
      }
      uitest::PumpPending();
      // Gone with its connection: the next case's and the other tests'
      // requests go to no manager.
      ASSERT_TRUE(uitest::PumpUntil([] { return !SeesWindowManager(); }));
    }
}


// Window managers of the test's own that do not do what they are asked, on
// a bare server: each wait for one ends at its limit, and what the program
// does then holds.
class UnansweredTest : public TopLevelTest {
 protected:
  void SetUp() override {
    if (uitest::UnderWindowManager()) GTEST_SKIP() << "the test plays the window manager itself";
    TopLevelTest::SetUp();
  }
  void TearDown() override {
    uiseam::SetWindowManagerWait(500);
    TopLevelTest::TearDown();
    if (uitest::UnderWindowManager()) return;
    // Gone with its connection: the next test's requests go to no manager.
    EXPECT_TRUE(uitest::PumpUntil([] { return !SeesWindowManager(); }));
  }
  // Pumps the program's events until its limit (waitMs) has surely passed.
  static void PumpPast(int waitMs) { PumpFor(waitMs + 200); }
  // Pumps the program's events for a moment (the pace of a person's presses).
  static void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    uitest::PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, ms + 60000);
  }
};

// A manager that never answers, and keeps the program's connection busy
// meanwhile, costs a placement its limit, and no more.
TEST_F(UnansweredTest, APlacementANeverAnsweringManagerKeepsBusyEndsAtItsLimit) {
  tManagerWays ways;
  ways.answers = false;
  ways.places = false;
  ways.busyWith = XidOf(m_window);
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  const wxRect asked(wxPoint(300, 200), m_size);
  PlaceWindow(m_window, asked);
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(asked)) << "waiting for the manager";
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(10000))) << "the placement never ends";
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(wxRect(m_start, m_size))) << "left where it was";
}

// A question given up and answered late is not the answer to the next one:
// the next placement waits for its own answer.
TEST_F(UnansweredTest, ALateAnswerDoesNotEndTheNextPlacement) {
  tManagerWays ways;
  ways.places = false;
  ways.holdsRequests = true;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(100);
  PlaceWindow(m_window, wxRect(wxPoint(300, 200), m_size));
  ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(10000))) << "the first placement never ends";
  // Long enough for the rest of the test.
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));
  const wxRect next(wxPoint(500, 300), m_size);
  PlaceWindow(m_window, next);
  manager.AnswerNext();
  ASSERT_TRUE(uitest::PumpUntil([&] { return manager.Handled() == 1; }));
  uitest::SyncDisplay();
  uitest::PumpPending();
  uitest::PumpPending();
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(next)) << "ended by the answer to the question before";
  manager.AnswerNext();
  EXPECT_TRUE(uitest::PumpUntil([&] { return manager.Handled() == 2 && PlacementOf(m_window) == ServerNow(m_window); }))
      << "placement at " << Text(PlacementOf(m_window)) << ", server at " << Text(ServerNow(m_window));
  EXPECT_EQ(Text(ServerNow(m_window)), Text(wxRect(m_start, m_size))) << "the manager refuses every place";
}

// A manager that lists full screen among its states and never gives it: at
// the limit the window covers the monitor by the program's own move, and
// leaving puts it back at its place, of its fixed size again.
TEST_F(UnansweredTest, FullScreenAManagerNeverGivesIsTheProgramsOwnMove) {
  tManagerWays ways;
  ways.listsFullScreen = true;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  const wxRect place(m_start, m_size);
  ASSERT_EQ(uitest::FixedSizeOf(m_window), m_size);
  const wxRect full = BeginFullScreen(m_window);
  EXPECT_EQ(Text(full), Text(Monitor()));
  EXPECT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == full; }, 10000))
      << "full screen at " << Text(ServerNow(m_window));
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(full));
  EndFullScreen(m_window, place);
  EXPECT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == place; }, 10000))
      << "back at " << Text(ServerNow(m_window));
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  EXPECT_EQ(uitest::FixedSizeOf(m_window), m_size) << "not of a fixed size again";
}

// Full screen asked for and ended again and again before a manager that
// answers late (each deadline passes with a request still in flight) is
// done: every press counts, and the window ends in the mode asked for last,
// as the server has it: over the screen in the manager's full-screen state,
// or at its place, of its fixed size, with no such state. Presses come all
// at once or a moment apart, from window mode and from full screen.
TEST_F(UnansweredTest, FullScreenAskedAgainBeforeASlowManagerIsDoneEndsInTheModeAskedForLast) {
  const int waitMs = testtime::ScaledMs(50);
  tManagerWays ways;
  ways.givesFullScreen = true;
  ways.lateMs = waitMs * 5 / 2;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(waitMs);
  const wxRect place(m_start, m_size);
  const wxRect screen = Monitor();
  bool full = false;
  auto press = [&] {
    full = !full;
    if (full)
      BeginFullScreen(m_window);
    else
      EndFullScreen(m_window, place);
  };
  auto held = [&] { return uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN"); };
  // In the mode asked for last with nothing left in flight.
  auto settled = [&] {
    if (!manager.IsDone() || PlacementOf(m_window) != ServerNow(m_window)) return false;
    return full ? ServerNow(m_window) == screen && held()
                : ServerNow(m_window) == place && !held() && uitest::FixedSizeOf(m_window) == m_size;
  };
  const struct {
    bool fromFull;
    int presses;
    int apartMs;
  } cases[] = {
      {false, 2, 0}, {false, 2, waitMs * 2}, {false, 3, waitMs}, {false, 6, 0}, {false, 6, waitMs * 2},
      {true, 2, 0},  {true, 2, waitMs * 2},  {true, 3, waitMs},  {true, 6, 0},  {true, 6, waitMs * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fromFull ? "from full screen, " : "from window mode, ") + std::to_string(c.presses) +
                 " presses " + std::to_string(c.apartMs) + " ms apart");
    if (full != c.fromFull) press();
    ASSERT_TRUE(uitest::PumpUntil(settled, 10000))
        << "at the start at " << Text(ServerNow(m_window)) << (held() ? ", full screen" : "");
    for (int i = 0; i < c.presses; ++i) {
      if (i > 0 && c.apartMs > 0) PumpFor(c.apartMs);
      press();
    }
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(full ? screen : place)) << "where the window goes";
    // What is wrong then stays so: the cases after would only show it again.
    ASSERT_TRUE(uitest::PumpUntil(settled, 10000))
        << (full ? "full screen asked for, " : "window mode asked for, ") << "at " << Text(ServerNow(m_window))
        << (held() ? ", full screen" : "") << ", fixed at " << uitest::FixedSizeOf(m_window).x << "x"
        << uitest::FixedSizeOf(m_window).y;
    EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
    // It stays: nothing of the requests before comes after.
    PumpPast(ways.lateMs);
    EXPECT_TRUE(settled()) << "then at " << Text(ServerNow(m_window)) << (held() ? ", full screen" : "");
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(ServerNow(m_window)));
  }
}

// A window manager that quits while the window is full screen leaves its
// full-screen state on the window. Leaving full screen then, with no manager,
// is the program's own move back, and takes the state off too: a manager
// started later would take the window for a full-screen one.
TEST_F(UnansweredTest, FullScreenLeftAfterTheManagerQuitLeavesNoFullScreenState) {
  const wxRect place(m_start, m_size);
  auto held = [&] { return uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN"); };
  {
    tManagerWays ways;
    ways.givesFullScreen = true;
    TestManager manager(XDisplayOf(m_window), ways);
    ASSERT_TRUE(manager.IsRunning());
    ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
    BeginFullScreen(m_window);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == Monitor() && held(); }))
        << "full screen at " << Text(ServerNow(m_window));
    ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  }
  ASSERT_TRUE(uitest::PumpUntil([] { return !SeesWindowManager(); }));
  ASSERT_TRUE(held()) << "the manager took its state with it";
  EndFullScreen(m_window, place);
  EXPECT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == place && !held(); }))
      << "back at " << Text(ServerNow(m_window)) << (held() ? ", full screen still" : "");
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  EXPECT_EQ(uitest::FixedSizeOf(m_window), m_size) << "not of a fixed size again";
}

// A placement of a window the manager has not mapped ends at its limit: a
// map that comes later leaves the window where the manager maps it.
TEST_F(UnansweredTest, APlacementWaitingForTheMapEndsAtItsLimit) {
  tManagerWays ways;
  ways.holdsMaps = true;
  ways.mapAt = wxPoint(40, 30);
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  constexpr int kWaitMs = 20;
  uiseam::SetWindowManagerWait(kWaitMs);
  auto* window = new wxDialog(nullptr, wxID_ANY, "placed before mapped", Monitor().GetPosition(), wxSize(320, 240),
                              wxDEFAULT_DIALOG_STYLE);
  const std::unique_ptr<wxDialog, void (*)(wxDialog*)> destroy(window, [](wxDialog* w) { w->Destroy(); });
  window->Show();
  PlaceWindow(window, wxRect(wxPoint(300, 200), window->GetSize()));
  ASSERT_TRUE(uitest::PumpUntil([&] { return manager.HasMapWaiting(); }));
  // Past the map's limit, forty times the manager's.
  PumpPast(40 * kWaitMs);
  manager.LetMap();
  ASSERT_TRUE(uitest::PumpUntil([&] { return manager.Mapped() > 0 && uitest::IsMappedOnScreen(window); }));
  uitest::SyncDisplay();
  uitest::PumpPending();
  PumpPast(kWaitMs);
  EXPECT_EQ(ServerNow(window).GetPosition(), ways.mapAt) << "placed by a request given up, at "
                                                         << Text(ServerNow(window));
}

}  // namespace
