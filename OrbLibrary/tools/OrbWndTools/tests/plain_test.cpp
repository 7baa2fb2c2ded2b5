// Programs with a plain main and no wx application of their own (plain_main):
// the figure and the image file dialog come up on the display, take input
// sent by XTest from this process, and the program ends normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/uitest.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct tTopWindow {
  unsigned long id = 0;
  wxRect rect;
  bool viewable = false;
};

bool HasTitle(Display* d, Window w, const std::string& title) {
  XTextProperty text;
  if (!XGetWMName(d, w, &text)) return false;
  char** list = nullptr;
  int count = 0;
  const bool same = text.value && Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success &&
                    count > 0 && list && title == list[0];
  if (list) XFreeStringList(list);
  if (text.value) XFree(text.value);
  return same;
}

// The top-level window with this title (no window manager: a child of the
// root), with its place on the screen.
tTopWindow FindTop(const std::string& title) {
  tTopWindow found;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return found;
  XErrorHandler old = XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(d), rootRet, parent, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, root, &rootRet, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found.id; ++i) {
      XWindowAttributes a;
      if (!HasTitle(d, children[i], title) || !XGetWindowAttributes(d, children[i], &a)) continue;
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child);
      found.id = children[i];
      found.rect = wxRect(x, y, a.width, a.height);
      found.viewable = a.map_state == IsViewable;
    }
  }
  if (children) XFree(children);
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return found;
}

// One run of the plain program, its output in a log file; killed when the
// test leaves before it ended.
class CPlainProgram {
 public:
  ~CPlainProgram() {
    if (m_pid > 0 && !m_ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  // The toolkit's file chooser keeps its recent files and settings in the
  // home and XDG folders: the run gets its own, and settings stay in memory.
  bool Start(const std::string& mode, const fs::path& work, bool display = true) {
    fs::remove_all(work);
    fs::create_directories(work / "home");
    m_log = work / "output.log";
    const std::vector<std::pair<std::string, std::string>> set = {
        {"HOME", (work / "home").string()},
        {"XDG_CONFIG_HOME", (work / "home/config").string()},
        {"XDG_DATA_HOME", (work / "home/data").string()},
        {"XDG_CACHE_HOME", (work / "home/cache").string()},
        {"GSETTINGS_BACKEND", "memory"},
        {"NO_AT_BRIDGE", "1"}};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
      if (!display && entry.rfind("DISPLAY=", 0) == 0) continue;
      if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = PLAIN_MAIN_BIN;
    std::vector<char*> argv = {program.data(), const_cast<char*>(mode.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  // True once the program has ended (never waits); its wait status in *status.
  bool Ended(int* status = nullptr) {
    if (!m_ended && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
    if (status) *status = m_status;
    return m_ended;
  }

  bool EndedNormally() {
    int status = -1;
    return Ended(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string Output() const {
    std::ifstream in(m_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_status = -1;
  fs::path m_log;
};

// Waits for the program's window titled title to be on the screen, or for
// the program to end (it failed).
tTopWindow WaitWindow(CPlainProgram& program, const std::string& title) {
  tTopWindow top;
  uitest::PumpUntil([&] {
    top = FindTop(title);
    return top.viewable || program.Ended();
  }, 30000);
  return top;
}

TEST(PlainProgram, FigureTakesAClickAndTheProgramEnds) {
  CPlainProgram program;
  ASSERT_TRUE(program.Start("figure", fs::path(VANTEL_TEST_WORKDIR) / "figure"));
  const tTopWindow top = WaitWindow(program, "plain figure");
  ASSERT_TRUE(top.viewable) << program.Output();
  // The image on the screen: the program is waiting for the click.
  const wxPoint at = top.rect.GetTopLeft() + wxPoint(20, 20);
  ASSERT_TRUE(uitest::PumpUntil([&] {
    const wxImage shot = uitest::CaptureScreen(wxRect(at, wxSize(1, 1)));
    return shot.GetRed(0, 0) == 220 && shot.GetGreen(0, 0) == 160 && shot.GetBlue(0, 0) == 40;
  }, 20000)) << program.Output();
  wxUIActionSimulator sim;
  sim.MouseMove(at);
  sim.MouseClick();
  EXPECT_TRUE(uitest::PumpUntil([&] { return program.Ended(); }, 30000));
  EXPECT_TRUE(program.EndedNormally()) << program.Output();
  EXPECT_NE(program.Output().find("points: 1"), std::string::npos) << program.Output();
}

// Both dialog exports: the toolkit's chooser comes up and Escape cancels it.
TEST(PlainProgram, ImageFileDialogIsCancelledWithEscape) {
  const std::string title = wxFileSelectorPromptStr;
  for (const char* mode : {"open", "load"}) {
    SCOPED_TRACE(mode);
    CPlainProgram program;
    ASSERT_TRUE(program.Start(mode, fs::path(VANTEL_TEST_WORKDIR) / mode));
    const tTopWindow top = WaitWindow(program, title);
    ASSERT_TRUE(top.viewable) << program.Output();
    // No window manager: the keyboard follows the pointer. A chooser still
    // building its contents may lose the key: send it again while it is open.
    wxUIActionSimulator sim;
    sim.MouseMove(top.rect.GetTopLeft() + wxPoint(top.rect.width / 2, top.rect.height / 2));
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
      sim.Char(WXK_ESCAPE);
      ended = uitest::PumpUntil([&] { return program.Ended(); }, 5000);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(program.EndedNormally()) << program.Output();
  }
}

// Where no window can be made the exports report it and return empty-handed:
// no display, or a program that runs a console application of its own.
TEST(PlainProgram, NoWindowsIsReportedNotACrash) {
  const struct {
    const char* mode;
    bool display;
  } cases[] = {{"figure", false}, {"console", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CPlainProgram program;
    ASSERT_TRUE(program.Start(c.mode, fs::path(VANTEL_TEST_WORKDIR) / "none", c.display));
    int status = -1;
    ASSERT_TRUE(uitest::PumpUntil([&] { return program.Ended(&status); }, 30000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << program.Output();
    const std::string out = program.Output();
    EXPECT_NE(out.find("points: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("No window can be made"), std::string::npos) << out;
  }
}

}  // namespace
