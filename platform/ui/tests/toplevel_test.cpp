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
  // Handles the questions only when the test lets it, one at a time, and
  // what comes after a question it holds (a manager that does what it is
  // asked at once and answers late).
  bool holdsQuestions = false;
  // Carries out each place asked for this many pixels further right than
  // the one before it: the window is never where it was asked to be, nor
  // twice at the same place.
  int shiftsBy = 0;
  // Lists the full-screen state among those it has, and never gives it.
  bool listsFullScreen = false;
  // Gives full screen (the state, the window at the screen's size; places
  // asked for meanwhile are not carried out) and ends it, the window back at
  // the place and size it had before, moved by leavesBy.
  bool givesFullScreen = false;
  wxPoint leavesBy;
  // Gives full screen, ends it, only when the test lets it (the rest it
  // handles meanwhile).
  bool holdsEntering = false, holdsLeaving = false;
  // With givesFullScreen: gives none to a window of a fixed size (min = max)
  // other than the screen's, as a window manager that keeps sizes fixed does.
  bool refusesFixedSize = false;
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
    m_state = XInternAtom(m_display, "_NET_WM_STATE", False);
    m_fullScreen = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False);
    std::vector<Atom> supported = {m_frameRequest, m_frameExtents};
    if (m_ways.listsFullScreen || m_ways.givesFullScreen) {
      supported.push_back(m_state);
      supported.push_back(m_fullScreen);
    }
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
  // The questions it holds.
  int QuestionsHeld() const { return m_questionsHeld; }
  // Handles everything it holds, and from then on all at once.
  void HandleAll() { Tell(kAll); }
  // It holds a change of full screen; let it make it.
  bool HasStateChangeWaiting() const { return m_stateWaiting; }
  void LetStateChange() { Tell(kState); }
  // Returns once it has handled (or taken to hold) all the program sent
  // before the call, and the server has sent the program what it did; the
  // program has read none of it then.
  bool Sync() {
    uitest::SyncDisplay();
    const int before = m_synced;
    Tell(kSync);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::ScaledMs(5000));
    while (m_synced == before)
      if (std::chrono::steady_clock::now() >= end) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

 private:
  static constexpr char kStop = 's', kMap = 'm', kNext = 'n', kAll = 'a', kState = 'f', kSync = 'y';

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
      if (!HandlePending()) return;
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
      if (told == kAll) {
        m_holding = false;
        while (!m_held.empty())
          if (!HandleHeld()) return;
      }
      if (told == kState && !m_stateHeld.empty()) {
        const XEvent event = m_stateHeld.front();
        m_stateHeld.pop_front();
        m_stateWaiting = !m_stateHeld.empty();
        ChangeState(event, true);
      }
      if (told == kSync) {
        XSync(m_display, False);
        if (!HandlePending()) return;
        XSync(m_display, False);
        ++m_synced;
      }
    }
  }
  // What the server has sent it. False when it was told to stop.
  bool HandlePending() {
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      const bool holds = m_holding || (m_ways.holdsQuestions && (IsQuestion(event) || !m_held.empty()));
      if (holds) {
        m_held.push_back(event);
        if (IsQuestion(event)) ++m_questionsHeld;
      } else if (m_ways.lateMs > 0) {
        m_late.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(m_ways.lateMs), event});
        ++m_lateCount;
      } else if (!Handle(event)) {
        return false;
      }
    }
    return true;
  }
  // The events it holds, up to and with the next question. False when it
  // was told to stop.
  bool HandleHeld() {
    while (!m_held.empty()) {
      const XEvent event = m_held.front();
      m_held.pop_front();
      if (IsQuestion(event)) --m_questionsHeld;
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
    } else if (event.type == ConfigureRequest && m_ways.places && !m_saved.count(event.xconfigurerequest.window)) {
      const XConfigureRequestEvent& asked = event.xconfigurerequest;
      XWindowChanges changes{};
      const bool moves = asked.value_mask & (CWX | CWY);
      if (moves) ++m_placed;
      changes.x = asked.x + (moves ? m_ways.shiftsBy * m_placed : 0);
      changes.y = asked.y;
      changes.width = asked.width;
      changes.height = asked.height;
      changes.border_width = asked.border_width;
      changes.sibling = asked.above;
      changes.stack_mode = asked.detail;
      XConfigureWindow(m_display, asked.window, (unsigned)asked.value_mask, &changes);
    } else if (IsQuestion(event)) {
      if (m_ways.answers) {
        long none[4] = {0, 0, 0, 0};
        XChangeProperty(m_display, event.xclient.window, m_frameExtents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(none), 4);
      }
      XSync(m_display, False);
      ++m_handled;
    } else if (event.type == ClientMessage && event.xclient.message_type == m_state && m_ways.givesFullScreen) {
      ChangeState(event, false);
    }
    return true;
  }
  // Whether the window's size is fixed (min = max) at other than the screen's.
  bool FixedOtherThanTheScreen(Window window) {
    const int screen = DefaultScreen(m_display);
    XSizeHints hints{};
    long given = 0;
    return XGetWMNormalHints(m_display, window, &hints, &given) && (hints.flags & PMinSize) &&
           (hints.flags & PMaxSize) && hints.min_width == hints.max_width && hints.min_height == hints.max_height &&
           (hints.min_width != DisplayWidth(m_display, screen) || hints.min_height != DisplayHeight(m_display, screen));
  }
  // A change of the window's full-screen state asked for: made, or held
  // until the test lets it (held is true then).
  void ChangeState(const XEvent& event, bool held) {
    const XClientMessageEvent& asked = event.xclient;
    if ((Atom)asked.data.l[1] != m_fullScreen && (Atom)asked.data.l[2] != m_fullScreen) return;
    const Window window = asked.window;
    const bool full = m_saved.count(window) > 0;
    const bool enter = asked.data.l[0] == 1 || (asked.data.l[0] == 2 && !full);
    if (!held && (enter ? m_ways.holdsEntering : m_ways.holdsLeaving)) {
      m_stateHeld.push_back(event);
      XSync(m_display, False);
      m_stateWaiting = true;
      return;
    }
    if (enter == full) return;
    if (enter && m_ways.refusesFixedSize && FixedOtherThanTheScreen(window)) return;
    if (enter) {
      Window root = 0, child = 0;
      int x = 0, y = 0;
      unsigned w = 0, h = 0, border = 0, depth = 0;
      if (!XGetGeometry(m_display, window, &root, &x, &y, &w, &h, &border, &depth)) return;
      XTranslateCoordinates(m_display, window, root, 0, 0, &x, &y, &child);
      m_saved[window] = wxRect(x, y, (int)w, (int)h);
      XChangeProperty(m_display, window, m_state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&m_fullScreen), 1);
      const int screen = DefaultScreen(m_display);
      XMoveResizeWindow(m_display, window, 0, 0, (unsigned)DisplayWidth(m_display, screen),
                        (unsigned)DisplayHeight(m_display, screen));
    } else {
      const wxRect back = m_saved[window];
      m_saved.erase(window);
      XChangeProperty(m_display, window, m_state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
      XMoveResizeWindow(m_display, window, back.x + m_ways.leavesBy.x, back.y + m_ways.leavesBy.y,
                        (unsigned)back.width, (unsigned)back.height);
    }
    XSync(m_display, False);
  }

  static Display* s_manager;
  static XErrorHandler s_before;
  const tManagerWays m_ways;
  Display* m_display = nullptr;
  Window m_check = 0;
  Atom m_frameRequest = 0, m_frameExtents = 0, m_state = 0, m_fullScreen = 0;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  bool m_holding = m_ways.holdsRequests;
  std::deque<XEvent> m_held, m_stateHeld;
  std::deque<std::pair<std::chrono::steady_clock::time_point, XEvent>> m_late;
  std::atomic<int> m_lateCount{0};
  // The windows it holds full screen, and where each was before.
  std::map<Window, wxRect> m_saved;
  std::atomic<bool> m_mapWaiting{false}, m_stateWaiting{false};
  std::atomic<int> m_mapped{0}, m_handled{0}, m_questionsHeld{0}, m_placed{0}, m_synced{0};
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
  ways.refusesFixedSize = true;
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

// Each placement waits for the manager's answer to its own question: an
// answer to the one before, and any other report meanwhile (a property the
// manager keeps changing on the window), do not end it.
TEST_F(UnansweredTest, APlacementEndsOnlyWithTheAnswerToItsOwnQuestion) {
  tManagerWays ways;
  ways.places = false;
  ways.holdsQuestions = true;
  ways.busyWith = XidOf(m_window);
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));
  const wxRect start(m_start, m_size);
  for (const wxPoint at : {wxPoint(300, 200), wxPoint(500, 300)}) {
    SCOPED_TRACE("placed at " + Text(wxRect(at, m_size)));
    PlaceWindow(m_window, wxRect(at, m_size));
    ASSERT_TRUE(uitest::PumpUntil([&] { return manager.QuestionsHeld() == 1; }));
    ASSERT_TRUE(manager.Sync());
    uitest::PumpPending();
    uitest::PumpPending();
    EXPECT_FALSE(WaitForWindowSize(m_window, 0)) << "ended before the manager answered";
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(wxRect(at, m_size)));
    manager.AnswerNext();
    EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(10000))) << "the answer did not end it";
    EXPECT_EQ(Text(PlacementOf(m_window)), Text(start)) << "the manager refuses every place";
  }
}

// A manager that puts the window elsewhere than asked, somewhere new each
// time: the place is asked for again only once the manager has answered,
// and a few times at most.
TEST_F(UnansweredTest, APlaceTheManagerKeepsMovingElsewhereIsAskedForAFewTimesAtMost) {
  tManagerWays ways;
  ways.holdsQuestions = true;
  ways.shiftsBy = 16;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));
  const wxRect asked(wxPoint(300, 200), m_size);
  PlaceWindow(m_window, asked);
  ASSERT_TRUE(uitest::PumpUntil([&] { return manager.QuestionsHeld() == 1; }));
  // The window is elsewhere, and the program has read of it.
  ASSERT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == wxRect(asked.GetPosition() + wxPoint(16, 0), m_size); }))
      << Text(ServerNow(m_window));
  ASSERT_TRUE(manager.Sync());
  uitest::PumpPending();
  uitest::PumpPending();
  EXPECT_EQ(manager.QuestionsHeld(), 1) << "asked for again before the manager answered";
  EXPECT_FALSE(WaitForWindowSize(m_window, 0)) << "ended before the manager answered";
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(asked));
  // Each answer: asked for again, or given up.
  int answers = 0;
  while (answers < 10 && !WaitForWindowSize(m_window, 0)) {
    manager.AnswerNext();
    ++answers;
    ASSERT_TRUE(uitest::PumpUntil([&] {
      return manager.Handled() == answers && (manager.QuestionsHeld() > 0 || WaitForWindowSize(m_window, 0));
    }));
  }
  EXPECT_TRUE(WaitForWindowSize(m_window, 0)) << "asked for again after " << answers << " answers";
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(ServerNow(m_window)));
}

// Full screen a manager ends late, leaving the window elsewhere: the program
// waits for the state to go (the window is the manager's until then), and
// then puts the window back at its place, of its fixed size.
TEST_F(UnansweredTest, FullScreenEndedLateAndElsewhereIsTheWindowAtItsPlaceAgain) {
  tManagerWays ways;
  ways.givesFullScreen = true;
  ways.holdsLeaving = true;
  ways.leavesBy = wxPoint(40, 30);
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));
  const wxRect place(m_start, m_size);
  const wxRect full = BeginFullScreen(m_window);
  ASSERT_TRUE(uitest::PumpUntil([&] {
    return ServerNow(m_window) == full && uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN");
  })) << "full screen at " << Text(ServerNow(m_window));
  ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));

  EndFullScreen(m_window, place);
  ASSERT_TRUE(uitest::PumpUntil([&] { return manager.HasStateChangeWaiting(); }));
  // Whatever the program does meanwhile is done, and the manager has dealt
  // with it.
  WaitForWindowSize(m_window, 0);
  ASSERT_TRUE(manager.Sync());
  uitest::PumpPending();
  uitest::PumpPending();
  EXPECT_FALSE(WaitForWindowSize(m_window, 0)) << "ended while the manager holds the window full screen";
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(place));
  EXPECT_EQ(Text(ServerNow(m_window)), Text(full));

  manager.LetStateChange();
  EXPECT_TRUE(uitest::PumpUntil([&] {
    return ServerNow(m_window) == place && !uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN");
  })) << "back at " << Text(ServerNow(m_window));
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  EXPECT_EQ(Text(ServerNow(m_window)), Text(place)) << "it stays";
  EXPECT_EQ(uitest::FixedSizeOf(m_window), m_size) << "not of a fixed size again";
}

// Full screen a manager gives after the program's limit (the program has
// covered the monitor by its own move), ended before the program has read
// that the manager gave it: the server's state is the one that counts, and
// the window ends at its place, not full screen.
TEST_F(UnansweredTest, FullScreenGivenLateAndEndedBeforeItIsReadEndsAtThePlace) {
  tManagerWays ways;
  ways.givesFullScreen = true;
  ways.holdsEntering = true;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  const wxRect place(m_start, m_size);
  uiseam::SetWindowManagerWait(50);
  const wxRect full = BeginFullScreen(m_window);
  ASSERT_TRUE(uitest::PumpUntil([&] { return manager.HasStateChangeWaiting(); }));
  ASSERT_TRUE(uitest::PumpUntil([&] { return ServerNow(m_window) == full; }, 10000))
      << "the program's own move, at " << Text(ServerNow(m_window));
  ASSERT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  ASSERT_FALSE(uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN"));
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));

  manager.LetStateChange();
  ASSERT_TRUE(manager.Sync());
  EndFullScreen(m_window, place);
  EXPECT_TRUE(uitest::PumpUntil([&] {
    return ServerNow(m_window) == place && !uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN");
  })) << "at " << Text(ServerNow(m_window)) << (uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "");
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
  EXPECT_EQ(uitest::FixedSizeOf(m_window), m_size) << "not of a fixed size again";
}

// Full screen ended while the manager has not yet got round to giving it:
// the end is not lost, whatever the manager then does in turn.
TEST_F(UnansweredTest, FullScreenEndedBeforeTheManagerGaveItEndsAtThePlace) {
  tManagerWays ways;
  ways.givesFullScreen = true;
  ways.holdsRequests = true;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));
  const wxRect place(m_start, m_size);
  BeginFullScreen(m_window);
  uitest::PumpPending();
  EndFullScreen(m_window, place);
  ASSERT_TRUE(manager.Sync());
  manager.HandleAll();
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(10000)));
  Settle();
  EXPECT_EQ(Text(ServerNow(m_window)), Text(place));
  EXPECT_FALSE(uitest::HasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN"));
  EXPECT_EQ(uitest::FixedSizeOf(m_window), m_size) << "not of a fixed size";
}

// The windows at the root of the screen as the unmapped 1x1 windows at
// (-10, -10) the program asks its questions about.
std::vector<Window> QuestionWindows(Display* display) {
  std::vector<Window> found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.x == -10 && attributes.y == -10 &&
        attributes.width == 1 && attributes.height == 1 && attributes.map_state == IsUnmapped)
      found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

// A window destroyed while it waits for the manager takes its wait with it:
// the question asked about it goes too, whether the window was hidden first
// (closed while another window is shown) or not (deleted at once).
TEST_F(UnansweredTest, AWindowDestroyedWhileItWaitsLeavesNoQuestionBehind) {
  tManagerWays ways;
  ways.answers = false;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  uiseam::SetWindowManagerWait(testtime::ScaledMs(120000));
  Display* display = XDisplayOf(m_window);
  const struct {
    const char* what;
    void (*destroy)(wxDialog*);
  } destroys[] = {
      {"closed", [](wxDialog* w) { w->Destroy(); }},
      {"deleted at once", [](wxDialog* w) { delete w; }},
  };
  for (const auto& way : destroys) {
    SCOPED_TRACE(way.what);
    auto* window = new wxDialog(nullptr, wxID_ANY, "destroyed", wxPoint(120, 90), wxSize(320, 240), wxBORDER_NONE);
    KeepBorderlessSize(window);
    ASSERT_TRUE(uitest::ShowAndWait(window));
    uitest::SyncDisplay();
    const std::vector<Window> before = QuestionWindows(display);
    PlaceWindow(window, wxRect(wxPoint(300, 200), window->GetSize()));
    uitest::SyncDisplay();
    EXPECT_EQ(QuestionWindows(display).size(), before.size() + 1) << "no question asked";
    way.destroy(window);
    uitest::PumpPending();
    uitest::PumpPending();
    uitest::SyncDisplay();
    EXPECT_EQ(QuestionWindows(display), before) << "a question left behind";
  }
}

// A program busy elsewhere at its deadline, reports still unread each time:
// the deadline is put off once, and then the placement ends.
TEST_F(UnansweredTest, ADeadlineIsPutOffForUnreadReportsOnce) {
  tManagerWays ways;
  ways.answers = false;
  ways.places = false;
  TestManager manager(XDisplayOf(m_window), ways);
  ASSERT_TRUE(manager.IsRunning());
  ASSERT_TRUE(uitest::PumpUntil(SeesWindowManager));
  Display* display = XDisplayOf(m_window);
  Display* other = XOpenDisplay(DisplayString(display));
  ASSERT_TRUE(other);
  const Window xid = XidOf(m_window);
  uiseam::SetWindowManagerWait(50);
  const wxRect start(m_start, m_size);
  PlaceWindow(m_window, wxRect(wxPoint(300, 200), m_size));
  for (int round = 0; round < 3; ++round) {
    // Past the deadline (the first, or the one put off by 100 ms) without
    // reading, while the server reports the window (as it is) meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int i = 0; i < 8; ++i) {
      XEvent report{};
      report.xconfigure.type = ConfigureNotify;
      report.xconfigure.event = report.xconfigure.window = xid;
      report.xconfigure.x = start.x;
      report.xconfigure.y = start.y;
      report.xconfigure.width = start.width;
      report.xconfigure.height = start.height;
      XSendEvent(other, xid, False, StructureNotifyMask, &report);
    }
    XSync(other, False);
    // One turn of the program's loop: the deadline's timer among what is due.
    g_main_context_iteration(nullptr, FALSE);
  }
  XCloseDisplay(other);
  EXPECT_EQ(Text(PlacementOf(m_window)), Text(start)) << "still waiting";
  EXPECT_TRUE(WaitForWindowSize(m_window, testtime::ScaledMs(5000)));
}

}  // namespace
