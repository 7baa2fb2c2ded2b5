/*
 * Starts the viewer as a child process with its own environment and working folder, and collects
 * its output on a reader thread as timestamped lines that the query methods search under one
 * shared mutex. Start builds the environment and argv, creates two close-on-exec pipes, forks, and
 * hands the read ends to ReadLoop. ReadLoop appends complete lines to m_lines and keeps unfinished
 * tails in m_partial until both outputs close. Reap and Kill follow the child's exit through
 * waitpid, and the destructor kills the child, then stops and joins the reader. The window queries
 * each open a short-lived X connection with errors ignored, so a window that is gone yields
 * default values.
 */
#include "vanteldrive.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/gdicmn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include "platform/testtime.h"

// The parent's environment, copied and edited in Start before the fork.
extern char** environ;

namespace fs = std::filesystem;

namespace vanteldrive {

// The script's output is discarded; only its exit status counts, and 0 means success.
bool MakeSmallDemoCard(const std::string& recgen, const fs::path& card) {
  const std::string command = "bash '" VANTEL_SOURCE_DIR "/scripts/demo-card' '" + recgen + "' '" +
                              card.string() + "' --small > /dev/null";
  return std::system(command.c_str()) == 0;
}

// Kill comes first so the child's pipe ends close. m_stop then lets ReadLoop leave within one 100
// ms poll timeout even if another process still holds the pipes, so the join cannot hang on them.
CVantelProcess::~CVantelProcess() {
  Kill();
  m_stop = true;
  if (m_reader.joinable()) m_reader.join();
}

bool CVantelProcess::Start(const std::string& program, const fs::path& work, const fs::path& card) {
  // Kill does not reset m_pid, so each object starts at most one program successfully. After a
  // failed fork m_pid is negative and Start may be tried again.
  if (m_pid > 0) return false;
  m_work = work;
  std::error_code ec;
  // Errors collect in ec and are not checked; a missing cwd shows up later as the child exiting
  // with 126.
  for (const char* d : {"xdg", "cwd"}) fs::create_directories(work / d, ec);
  const std::string cwd = (work / "cwd").string();

  // Everything the child needs is made before the fork: after it, only calls
  // that are safe in a copy of a threaded process.
  const std::vector<std::pair<std::string, std::string>> set = {
      {"XDG_CONFIG_HOME", (work / "xdg").string()},
      {"VANTEL_DRIVES", card.string()},
      {"VANTEL_TRACE", "1"},
      {"SDL_AUDIODRIVER", "dummy"}};
  // Each inherited entry named in set is dropped, so the value from set is the only one the child
  // sees.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // rfind at position 0 is a prefix test. The appended "=" keeps VANTEL_TRACE from matching a
    // longer name such as VANTEL_TRACE_LEVEL.
    for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into env's strings, and nothing is added to env after this, so the pointers stay
  // valid up to execve.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {const_cast<char*>("vantel"), nullptr};

  // Index 0 of each pair is the read end and index 1 the write end. O_CLOEXEC keeps every pipe end
  // out of the exec'd program except the copies dup2 makes on 1 and 2, which do not carry the
  // flag.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  // Timeline reports times relative to this moment.
  m_start = Clock::now();
  m_pid = fork();
  if (m_pid == 0) {
    // The child only calls chdir, dup2, execve and _exit. Exit 126 marks a setup failure and 127 a
    // failed execve, following the shell's convention.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  // The parent must close its write ends. Otherwise ReadLoop would never read end of file after
  // the child and its heirs close theirs.
  close(out[1]);
  close(err[1]);
  if (m_pid < 0) {
    close(out[0]);
    close(err[0]);
    return false;
  }
  // The reader thread now owns both read ends and closes them.
  m_reader = std::thread([this, o = out[0], e = err[0]] { ReadLoop(o, e); });
  return true;
}

// In logs, fds and m_partial, index 0 is standard output and index 1 is standard error.
void CVantelProcess::ReadLoop(int outFd, int errFd) {
  std::ofstream logs[2] = {std::ofstream(m_work / "out.log"), std::ofstream(m_work / "err.log")};
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0 && !m_stop) {
    // The 100 ms timeout lets the loop recheck m_stop. A timeout and a poll error both just loop
    // again.
    if (poll(fds, 2, 100) <= 0) continue;
    // Every line split from one wake-up shares this arrival time.
    const Clock::time_point now = Clock::now();
    for (int k = 0; k < 2; ++k) {
      // POLLHUP with no data left makes read return 0, which closes that side.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
        continue;
      }
      logs[k].write(buf, n);
      logs[k].flush();
      // The lock is taken only after the file write, so queries are not blocked by file I/O.
      std::lock_guard<std::mutex> lock(m_mutex);
      std::string& partial = m_partial[k];
      partial.append(buf, (size_t)n);
      size_t from = 0, end;
      // For example, if partial holds "ab\ncd", "ab" becomes a line and "cd" stays in partial.
      while ((end = partial.find('\n', from)) != std::string::npos) {
        m_lines.push_back({now, k == 1, partial.substr(from, end - from)});
        from = end + 1;
      }
      partial.erase(0, from);
    }
  }
  // Descriptors still open after the loop was stopped by m_stop are closed here.
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Unfinished tails become lines. m_outputEnded is set last, under the lock, so a caller that
  // sees it also sees every line.
  for (int k = 0; k < 2; ++k)
    if (!m_partial[k].empty()) m_lines.push_back({Clock::now(), k == 1, m_partial[k]});
  m_partial[0].clear();
  m_partial[1].clear();
  m_outputEnded = true;
}

// Complete lines are searched in arrival order first. A match found only in an unfinished tail
// returns now, because the tail's arrival time is not recorded.
std::optional<Clock::time_point> CVantelProcess::When(const std::string& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const tLine& line : m_lines)
    if (line.text.find(text) != std::string::npos) return line.when;
  for (const std::string& partial : m_partial)
    if (partial.find(text) != std::string::npos) return Clock::now();
  return std::nullopt;
}

// Standard output's lines, each ending in a newline, followed by its unfinished tail without one.
std::string CVantelProcess::Out() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string text;
  for (const tLine& line : m_lines)
    if (!line.err) text += line.text + "\n";
  return text + m_partial[0];
}

std::string CVantelProcess::Err() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string text;
  for (const tLine& line : m_lines)
    if (line.err) text += line.text + "\n";
  return text + m_partial[1];
}

// Unfinished tails are left out. For example, a standard error line that arrived 1.5 s after the
// start reads "   1.500 E text".
std::string CVantelProcess::Timeline() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string text;
  char stamp[32];
  for (const tLine& line : m_lines) {
    std::snprintf(stamp, sizeof stamp, "%8.3f %s ",
                  std::chrono::duration<double>(line.when - m_start).count(), line.err ? "E" : "O");
    text += stamp + line.text + "\n";
  }
  return text;
}

// WNOHANG returns at once. Once the child is reaped, m_exited stays true and the pid is not waited
// on again. The status stays -1 until the exit.
bool CVantelProcess::Reap(int* status) {
  if (!m_exited && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_exited = true;
  if (status) *status = m_status;
  return m_exited;
}

// After SIGKILL, a blocking waitpid collects the child so it does not linger as a zombie.
void CVantelProcess::Kill() {
  if (m_pid <= 0 || Reap(nullptr)) return;
  kill(m_pid, SIGKILL);
  if (waitpid(m_pid, &m_status, 0) == m_pid) m_exited = true;
}

// Polls the flag every 5 ms until it is set or the deadline passes.
bool CVantelProcess::WaitOutputEnd(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(testtime::ScaledMs(timeoutMs));
  while (!m_outputEnded && Clock::now() < deadline) usleep(5000);
  return m_outputEnded;
}

// The order of titles is the priority: the first title with any match wins, and its first window
// is returned.
XWindowId FindFirstWindow(const std::vector<std::string>& titles) {
  for (const std::string& t : titles) {
    const std::vector<XWindowId> found = FindTopLevelWindows(t);
    if (!found.empty()) return found.front();
  }
  return 0;
}

namespace {

// Replaces Xlib's default error handler, which would end the process on an error.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Runs look(display) on a connection of its own; a window that has gone
// meanwhile is an error the look ignores (its result stays false).
template <typename Look>
bool WithDisplay(Look look) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  // XSync runs before the old handler comes back, so errors from the look's requests reach the
  // ignoring handler.
  XErrorHandler old = XSetErrorHandler(IgnoreXError);
  const bool ok = look(d);
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return ok;
}

}  // namespace

// Translating the window's (0,0) to the root window gives its top-left corner on the screen. The
// look's result is not checked, so x and y keep their start of 0 when the query fails.
wxPoint Origin(XWindowId window) {
  int x = 0, y = 0;
  WithDisplay([&](Display* d) {
    Window child;
    return XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
  });
  return wxPoint(x, y);
}

wxSize SizeOf(XWindowId window) {
  XWindowAttributes a;
  if (!WithDisplay([&](Display* d) { return XGetWindowAttributes(d, window, &a) != 0; })) return wxSize();
  return wxSize(a.width, a.height);
}

// IsViewable requires the window and all its ancestors to be mapped.
bool IsMapped(XWindowId window) {
  XWindowAttributes a;
  return WithDisplay([&](Display* d) { return XGetWindowAttributes(d, window, &a) != 0; }) &&
         a.map_state == IsViewable;
}

// Xlib returns format-32 property data as an array of long, hence the long pointer. Any other
// type, format or count leaves all four values at 0.
tFrameExtents FrameExtents(XWindowId window) {
  tFrameExtents extents;
  WithDisplay([&](Display* d) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    const bool ok = XGetWindowProperty(d, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                                       &data) == Success &&
                    type == XA_CARDINAL && format == 32 && count == 4;
    if (ok) {
      const long* v = reinterpret_cast<const long*>(data);
      extents = {(int)v[0], (int)v[1], (int)v[2], (int)v[3]};
    }
    if (data) XFree(data);
    return ok;
  });
  return extents;
}

}  // namespace vanteldrive
