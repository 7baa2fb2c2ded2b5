// Driving the real viewer program from outside, for the end-to-end test and
// the start-up benchmark: the small demo card, the program started in its own
// folders with its trace lines read back as they come (each with the time it
// arrived), and its windows found and measured on the X display.
#pragma once

#include <sys/types.h>
#include <wx/gdicmn.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "findwindow.h"

namespace vanteldrive {

using Clock = std::chrono::steady_clock;

// Makes the small demo card (scripts/demo-card --small) at card with the
// recording generator recgen. False when the script fails.
bool MakeSmallDemoCard(const std::string& recgen, const std::filesystem::path& card);

// One run of the viewer program: started with its own settings folder
// (work/xdg), working folder (work/cwd) and the card as its only drive, under
// VANTEL_TRACE, sound through SDL's dummy driver. Its standard output and
// error are read by a thread of this process as they come, kept line by line
// and copied to work/out.log and work/err.log.
class CVantelProcess {
 public:
  CVantelProcess() = default;
  ~CVantelProcess();
  CVantelProcess(const CVantelProcess&) = delete;
  CVantelProcess& operator=(const CVantelProcess&) = delete;

  // Creates work/xdg and work/cwd when missing and starts program. The time
  // just before the start is StartTime().
  bool Start(const std::string& program, const std::filesystem::path& work,
             const std::filesystem::path& card);
  pid_t Pid() const { return m_pid; }
  Clock::time_point StartTime() const { return m_start; }

  // Debug trace lines go to standard error, the program's own console lines
  // (key and pacing traces) to standard output: both are searched.
  bool Has(const std::string& text) const { return When(text).has_value(); }
  // When the first line holding text arrived.
  std::optional<Clock::time_point> When(const std::string& text) const;
  std::string Out() const;
  std::string Err() const;
  // Every line so far with its arrival in seconds after the start, stdout's
  // and stderr's interleaved as they came.
  std::string Timeline() const;

  // True once the program has ended (never waits); its wait status in *status.
  bool Reap(int* status);
  // Ends the program (SIGKILL) and reaps it; nothing when it has ended.
  void Kill();
  // Waits up to timeoutMs (scaled by the test time factor) for both outputs
  // to close (the program and every process that inherited them ended).
  bool WaitOutputEnd(int timeoutMs);

 private:
  struct tLine {
    Clock::time_point when;
    bool err;
    std::string text;
  };
  void ReadLoop(int outFd, int errFd);

  pid_t m_pid = -1;
  bool m_exited = false;
  int m_status = -1;
  Clock::time_point m_start;
  std::filesystem::path m_work;
  mutable std::mutex m_mutex;
  std::vector<tLine> m_lines;
  std::string m_partial[2];
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_outputEnded{false};
  std::thread m_reader;
};

// The first of the display's top-level windows titled one of titles, or 0.
XWindowId FindFirstWindow(const std::vector<std::string>& titles);
// A window's place on the screen, its size, and whether it and its parents are mapped.
wxPoint Origin(XWindowId window);
wxSize SizeOf(XWindowId window);
bool IsMapped(XWindowId window);
// The frame a window manager has put around the window (left, right, top,
// bottom: the title bar is the top), all 0 when none has.
struct tFrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
tFrameExtents FrameExtents(XWindowId window);

}  // namespace vanteldrive
