// The program started as a person starts it: one copy at a time, decided by a
// top-level window titled "Vantel 3K" on the display.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "findwindow.h"
#include "platform/folders.h"
#include "platform/testtime.h"

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "Vantel 3K";
const auto kStartTimeout = std::chrono::seconds(60);

// Polls cond until it holds or timeout (scaled by the test time factor) passes.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + testtime::Scaled(timeout);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

size_t TitledWindows() { return FindTopLevelWindows(kTitle).size(); }

class Program {
 public:
  // Starts the viewer in folder with its own configuration folder.
  explicit Program(const std::string& folder) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
      execl(VANTEL_PROGRAM, VANTEL_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the end; the exit status, or -1 (killed, or still running).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    WaitFor([this] { return Poll(); }, timeout);
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  bool Running() { return !Poll(); }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }

 private:
  bool Poll() {
    if (exited_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

// A window of another X client.
class ForeignWindow {
 public:
  ForeignWindow(const char* wmName, const char* netWmName) {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return;
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 100, 50, 0, 0, 0);
    if (wmName) XStoreName(dpy_, win_, wmName);
    if (netWmName) {
      XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False),
                      XInternAtom(dpy_, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(netWmName), static_cast<int>(strlen(netWmName)));
    }
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
  }
  ~ForeignWindow() {
    if (!dpy_) return;
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

 private:
  Display* dpy_ = nullptr;
  Window win_ = 0;
};

// Asks the window to close as a window manager's close button does.
void RequestClose(XWindowId window) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &ev);
  XSync(dpy, False);
  XCloseDisplay(dpy);
}

class StartupTest : public ::testing::Test {
 protected:
  // Xvfb resets when its last client leaves and refuses connections for a
  // moment; one connection held for the whole test keeps it up.
  static void SetUpTestSuite() { keepAlive_ = XOpenDisplay(nullptr); }
  static void TearDownTestSuite() {
    if (keepAlive_) XCloseDisplay(keepAlive_);
    keepAlive_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(nullptr, keepAlive_) << "no X display";
    folder_ = MakePrivateTempDir("vantel-start-");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(0u, TitledWindows()) << "the display must be this test's own";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // Starts the program and waits for its window.
  void StartAndWaitForWindow(Program& p) {
    ASSERT_TRUE(WaitFor([&] { return TitledWindows() == 1 || !p.Running(); }, kStartTimeout));
    ASSERT_TRUE(p.Running()) << "the program ended before showing its window";
    ASSERT_EQ(1u, TitledWindows());
  }
  void CloseAndExpectStatus0(Program& p) {
    std::vector<XWindowId> windows = FindTopLevelWindows(kTitle);
    ASSERT_EQ(1u, windows.size());
    RequestClose(windows[0]);
    EXPECT_EQ(0, p.Wait());
    EXPECT_EQ(0u, TitledWindows());
  }
  std::string folder_;
  static Display* keepAlive_;
};

Display* StartupTest::keepAlive_ = nullptr;

// Where the search looks: the window manager's client list when the root has
// one, else two levels of the window tree.
TEST_F(StartupTest, SearchLooksAtTopLevelWindowsOnly) {
  Display* dpy = keepAlive_;
  Window root = DefaultRootWindow(dpy);
  Window frame = XCreateSimpleWindow(dpy, root, 0, 0, 200, 100, 0, 0, 0);
  Window client = XCreateSimpleWindow(dpy, frame, 0, 0, 200, 100, 0, 0, 0);
  Window inner = XCreateSimpleWindow(dpy, client, 0, 0, 20, 10, 0, 0, 0);
  Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  auto setList = [&](std::vector<Window> list) {
    std::vector<long> ids(list.begin(), list.end());
    XChangeProperty(dpy, root, clientList, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ids.data()), static_cast<int>(ids.size()));
  };
  auto titled = [&](Window w) {
    for (Window x : {frame, client, inner}) XStoreName(dpy, x, x == w ? kTitle : "other");
    XSync(dpy, False);
    return TitledWindows();
  };
  EXPECT_EQ(1u, titled(frame)) << "a child of the root";
  EXPECT_EQ(1u, titled(client)) << "a client inside a frame";
  EXPECT_EQ(0u, titled(inner)) << "a control inside a client";
  setList({inner});
  EXPECT_EQ(1u, titled(inner)) << "named by the window manager's list";
  EXPECT_EQ(0u, titled(frame)) << "the list, when there is one, is all there is";
  setList({});
  EXPECT_EQ(0u, titled(client)) << "an empty list";
  XDeleteProperty(dpy, root, clientList);
  XDestroyWindow(dpy, frame);
  XSync(dpy, False);
  EXPECT_EQ(0u, TitledWindows());
}

TEST_F(StartupTest, SecondStartEndsWithoutAWindow) {
  Program first(folder_);
  StartAndWaitForWindow(first);

  Program second(folder_);
  EXPECT_EQ(0, second.Wait());
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(1u, TitledWindows());

  CloseAndExpectStatus0(first);
}

// Sets a window's title as the toolkit does (both names), as an export does
// when it writes its progress into the viewer's title.
void SetTitle(XWindowId window, const char* title) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  XStoreName(dpy, window, title);
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
  XSync(dpy, False);
  XCloseDisplay(dpy);
}

// The running viewer is found whatever its title shows: after an export the
// title reads "Make File ...", and a second start must still end at once.
TEST_F(StartupTest, SecondStartEndsWhateverTheFirstsTitleShows) {
  Program first(folder_);
  StartAndWaitForWindow(first);
  ASSERT_TRUE(WaitFor([] { return FindMarkedViewerWindows().size() == 1; }, kStartTimeout));
  const std::vector<XWindowId> windows = FindTopLevelWindows(kTitle);
  ASSERT_EQ(1u, windows.size());
  EXPECT_EQ(windows, FindMarkedViewerWindows());
  SetTitle(windows[0], "Make File 000/001 [N_20261210_081500_F.mp4]");
  ASSERT_TRUE(WaitFor([] { return TitledWindows() == 0; }, std::chrono::seconds(10)));

  Program second(folder_);
  EXPECT_EQ(0, second.Wait());
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(1u, FindMarkedViewerWindows().size());

  SetTitle(windows[0], kTitle);
  CloseAndExpectStatus0(first);
}

TEST_F(StartupTest, AnotherClientsWindowOfThatTitleBlocksAStart) {
  const struct {
    const char* what;
    const char* wmName;
    const char* netWmName;
  } cases[] = {{"WM_NAME", kTitle, nullptr}, {"_NET_WM_NAME", nullptr, kTitle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForeignWindow other(c.wmName, c.netWmName);
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(1u, TitledWindows());
    Program p(folder_);
    EXPECT_EQ(0, p.Wait());
    EXPECT_EQ(1u, TitledWindows());
  }
  // Only the exact title counts.
  ForeignWindow near("Vantel 3K ", "vantel 3k");
  Program p(folder_);
  StartAndWaitForWindow(p);
  CloseAndExpectStatus0(p);
}

TEST_F(StartupTest, AfterTheFirstIsKilledANewStartRuns) {
  {
    Program first(folder_);
    StartAndWaitForWindow(first);
    first.Kill();
  }
  ASSERT_TRUE(WaitFor([] { return TitledWindows() == 0; }, std::chrono::seconds(10)));
  Program next(folder_);
  StartAndWaitForWindow(next);
  CloseAndExpectStatus0(next);
}

}  // namespace
