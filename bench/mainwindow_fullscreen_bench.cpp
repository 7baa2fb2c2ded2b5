// The main window in full screen playing a four-channel 1920x1080 30 fps
// recording through the real decoder and sound output: frame-slot draws
// against pane paints per second, the window thread's CPU seconds per second
// and the whole process's. Needs a display (1920 x 1080 for the figures to
// mean full HD panes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recgen/recgen.h"
#include "vistreldlg.h"
#include "wxbench.h"

namespace {

// The recording; 3.5 s of start-up (the map's web view and the full-screen
// background are made once, not per frame), then 8 s measured.
constexpr int kSeconds = 16;
constexpr int kSettleMs = 3000;
constexpr int kMeasureMs = 8000;

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Made by a child process so the encoder's work never counts.
std::string Recording() {
  static std::string path = [] {
    std::string dir = VANTEL_BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    std::string out = dir + "/four1080p.mp4";
    pid_t child = fork();
    if (child == 0) {
      tRecGenOptions o;
      o.nChannels = 4;
      o.nSeconds = kSeconds;
      o.nWidth = 1920;
      o.nHeight = 1080;
      o.nFps = 30;
      o.strOutput = out;
      o.strWorkDir = dir;
      tRecGenResult result;
      _exit(RecGenWrite(o, &result) ? 0 : 1);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) return std::string();
    return out;
  }();
  return path;
}

void BM_FullScreenPlayback(benchmark::State& state) {
  const std::string path = Recording();
  if (path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  for (auto _ : state) {
    CVistrelDlg dlg;
    if (!dlg.Create()) {
      state.SkipWithError("no window");
      return;
    }
    // Counts each pane's paints ahead of its own handler.
    struct PaintCounter : wxEvtHandler {
      uint64_t* count;
      explicit PaintCounter(uint64_t* c) : count(c) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
          ++*count;
          e.Skip();
        });
      }
    };
    uint64_t paints = 0;
    PaintCounter counters[4] = {PaintCounter(&paints), PaintCounter(&paints), PaintCounter(&paints),
                                PaintCounter(&paints)};
    for (int k = 0; k < 4; ++k) dlg.GetPane(k)->PushEventHandler(&counters[k]);
    uint64_t draws0 = 0, paints0 = 0;
    double thread0 = 0, process0 = 0;
    auto wall0 = std::chrono::steady_clock::now();
    double drawsPerS = 0, paintsPerS = 0, threadCpu = 0, processCpu = 0;
    auto draws = [&dlg] {
      uint64_t n = 0;
      for (int k = 0; k < 4; ++k) n += dlg.GetPane(k)->GetSlot()->GetDrawCount();
      return n;
    };
    wxTimer full, start, stop;
    full.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      // Full screen once the reader runs, so the four panes take the video area.
      dlg.OnBnClickedButtonMainFullScreen();
      start.StartOnce(kSettleMs);
    });
    start.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      draws0 = draws();
      paints0 = paints;
      thread0 = CpuSeconds(RUSAGE_THREAD);
      process0 = CpuSeconds(RUSAGE_SELF);
      wall0 = std::chrono::steady_clock::now();
      stop.StartOnce(kMeasureMs);
    });
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
      drawsPerS = (draws() - draws0) / wall;
      paintsPerS = (paints - paints0) / wall;
      threadCpu = (CpuSeconds(RUSAGE_THREAD) - thread0) / wall;
      processCpu = (CpuSeconds(RUSAGE_SELF) - process0) / wall;
      dlg.Close();
    });
    dlg.CallAfter([&] {
      CE2WMediaPlayer& p = dlg.GetPlayer();
      p.SetChannelFps(30, 30, 30, 30);
      p.SetTotalFrames(kSeconds * 30);
      p.SetDurationMs(kSeconds * 1000);
      if (!p.OpenFile(path.c_str())) std::fprintf(stderr, "open failed: %s\n", path.c_str());
      p.Play();
      dlg.UpdateViews();
      full.StartOnce(500);
    });
    dlg.DoModal();
    for (int k = 0; k < 4; ++k) dlg.GetPane(k)->PopEventHandler();
    state.counters["slot_draws_per_s"] = drawsPerS;
    state.counters["pane_paints_per_s"] = paintsPerS;
    state.counters["window_thread_cores"] = threadCpu;
    state.counters["window_thread_ms_per_paint"] = paintsPerS > 0 ? threadCpu * 1000 / paintsPerS : 0;
    state.counters["process_cores"] = processCpu;
    state.counters["client_width"] = dlg.GetClientSize().x;
  }
}
BENCHMARK(BM_FullScreenPlayback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "dummy", 1);
  // The pacing lines of the engine go to stdout only under VANTEL_TRACE.
  if (!StartBenchToolkit(argc, argv)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
