// The viewer program from its start on the small demo card to the first frame
// of a recording on screen, as a person starts it: the real program, its
// window found on the display, Space typed once the list shows the card's
// recordings. Split into
//   window_s      process start -> main window shown (mapped and painted)
//   list_s        -> list filled (the card watch's first tick, its fixed 1 s included)
//   frame_s       Space sent -> first frame painted in a pane
//   total_s       process start -> first frame painted
// with the program's own trace lines as marks where it writes them (the key,
// the open, the first painted frame), arrival times of its output lines.
// VANTEL_BENCH_TIMELINE=1 prints each run's lines with their times;
// VANTEL_BENCH_SHOT=file.png saves the window a second into playback.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "vanteldrive.h"
#include "wxbench.h"

namespace fs = std::filesystem;
using vanteldrive::Clock;

namespace {

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Polls pred every 2 ms until it holds or timeoutMs has passed (often enough
// for the marks, seldom enough to leave the X server to the program).
bool PollUntil(const std::function<bool()>& pred, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Fraction of the rectangle's pixels brighter than the window's dark
// backgrounds (white text, the skin's lit parts).
double Lit(const wxRect& rect) {
  std::vector<uint32_t> bgra;
  if (!ReadScreenPixels(rect, &bgra) || bgra.empty()) return 0;
  size_t lit = 0;
  for (uint32_t p : bgra)
    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 150) ++lit;
  return (double)lit / bgra.size();
}

const fs::path& Card() {
  static const fs::path card = [] {
    const fs::path path = fs::path(VANTEL_BENCH_WORKDIR) / "card.img";
    if (fs::exists(path)) return path;
    fs::create_directories(path.parent_path());
    const fs::path fresh = path.string() + ".new";
    if (!vanteldrive::MakeSmallDemoCard(RECGEN_BIN, fresh)) return fs::path();
    fs::rename(fresh, path);
    return path;
  }();
  return card;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  if (Card().empty()) {
    state.SkipWithError("no demo card");
    return;
  }
  double window = 0, list = 0, frame = 0, total = 0, key = 0, open = 0;
  int runs = 0;
  for (auto _ : state) {
    const fs::path work = fs::path(VANTEL_BENCH_WORKDIR) / "run";
    fs::remove_all(work);
    vanteldrive::CVantelProcess run;
    if (!run.Start(VANTEL_BIN, work, Card())) {
      state.SkipWithError("cannot start the program");
      return;
    }
    const Clock::time_point t0 = run.StartTime();
    auto fail = [&](const char* what) {
      std::fprintf(stderr, "%s\n%s", what, run.Err().substr(0, 4000).c_str());
      run.Kill();
      state.SkipWithError(what);
    };

    // Shown: mapped, and its skin on the screen.
    XWindowId main = 0;
    if (!PollUntil([&] {
          main = vanteldrive::FindFirstWindow({"Vantel 3K"});
          return main != 0 && vanteldrive::IsMapped(main);
        }, 30000))
      return fail("no main window");
    wxPoint o = vanteldrive::Origin(main);
    if (!PollUntil([&] {
          o = vanteldrive::Origin(main);
          return Lit(wxRect(o, vanteldrive::SizeOf(main))) > 0.05;
        }, 10000))
      return fail("main window not painted");
    const Clock::time_point tWindow = Clock::now();
    // No window manager: focus follows the pointer.
    wxUIActionSimulator sim;
    sim.MouseMove(o.x + 760, o.y + 150);

    // Filled: rows below the list's header.
    const wxRect rows(o.x + 627, o.y + 450, 468, 230);
    if (!PollUntil([&] { return Lit(rows) > 0.005; }, 15000)) return fail("list not filled");
    const Clock::time_point tList = Clock::now();

    // Space plays the newest row: its four channels come up in the panes.
    Clock::time_point tSpace = Clock::now();
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
      tSpace = Clock::now();
      sim.Char(WXK_SPACE);
      opened = PollUntil([&] { return run.Has("Open File Start"); }, 2000);
    }
    if (!opened) return fail("Space opened nothing");
    if (!PollUntil([&] { return run.Has("First Frame Painted"); }, 15000)) return fail("no frame painted");
    const Clock::time_point tFrame = *run.When("First Frame Painted");
    const Clock::time_point tKey = run.When("Press Button => 32").value_or(tSpace);
    const Clock::time_point tOpen = *run.When("Open File Start");
    if (const char* shot = std::getenv("VANTEL_BENCH_SHOT")) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const wxRect all(o, vanteldrive::SizeOf(main));
      std::vector<uint32_t> bgra;
      ReadScreenPixels(all, &bgra);
      wxImage image(all.width, all.height, false);
      for (size_t i = 0; i < bgra.size(); ++i) {
        image.GetData()[3 * i] = (bgra[i] >> 16) & 0xFF;
        image.GetData()[3 * i + 1] = (bgra[i] >> 8) & 0xFF;
        image.GetData()[3 * i + 2] = bgra[i] & 0xFF;
      }
      image.SaveFile(shot, wxBITMAP_TYPE_PNG);
    }
    run.Kill();
    run.WaitOutputEnd(5000);
    if (std::getenv("VANTEL_BENCH_TIMELINE"))
      std::fprintf(stderr, "%s%8.3f   [shown]\n%8.3f   [list]\n%8.3f   [space]\n", run.Timeline().c_str(),
                   Seconds(t0, tWindow), Seconds(t0, tList), Seconds(t0, tSpace));

    window += Seconds(t0, tWindow);
    list += Seconds(tWindow, tList);
    frame += Seconds(tSpace, tFrame);
    total += Seconds(t0, tFrame);
    key += Seconds(tSpace, tKey);
    open += Seconds(tOpen, tFrame);
    ++runs;
    state.SetIterationTime(Seconds(t0, tFrame));
  }
  if (runs == 0) return;
  state.counters["window_s"] = window / runs;
  state.counters["list_s"] = list / runs;
  state.counters["frame_s"] = frame / runs;
  state.counters["total_s"] = total / runs;
  // Within frame_s: Space to the program's key trace, its open to the frame.
  state.counters["key_s"] = key / runs;
  state.counters["open_to_frame_s"] = open / runs;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // The program's map window is a web view; its sandbox needs what a
  // container or CI runner may not give.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  if (!StartBenchToolkit(argc, argv)) return 1;
  wxInitAllImageHandlers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
