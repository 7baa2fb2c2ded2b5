// The cost of a hidden fifth channel: a 640x480 five-channel recording played
// in real time with the fifth channel's window hidden (it keeps its area, as
// the fifth window does), against a recording of the same four channels
// alone; the real video decoder and sound output (SDL's dummy driver). Each
// play's time is the process's CPU time. The two plays take turns, five
// rounds, so that a machine that gets busier or quieter meanwhile weighs on
// both alike; the ratio of their sums is printed last (goal: within 5%).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "decoder.h"
#include "e2wmediaplayer.h"
#include "playerrig.h"
#include "ratio_reporter.h"
#include "recgen/recgen.h"
#include "wavebox.h"

namespace {

constexpr int kSeconds = 12;
constexpr int kRounds = 5;
constexpr int kFps = 30;

struct tBenchRecording {
  std::string path;
  int frames = 0;
  int durationMs = 0;
};

// The channel streams are encoded once for both recordings: channels 0 to 3
// of the five are those of the four.
const tBenchRecording& Recording(int channels) {
  static tBenchRecording recordings[6];
  tBenchRecording& r = recordings[channels];
  if (!r.path.empty()) return r;
  tRecGenOptions o;
  o.nChannels = channels;
  o.nSeconds = kSeconds;
  o.nWidth = 640;
  o.nHeight = 480;
  o.nFps = kFps;
  o.strWorkDir = VANTEL_BENCH_WORKDIR;
  o.strOutput = o.strWorkDir + "/fifth" + std::to_string(channels) + ".mp4";
  tRecGenResult result;
  if (!RecGenWrite(o, &result)) {
    std::fprintf(stderr, "generator: %s\n", result.strError.c_str());
    return r;
  }
  r.path = o.strOutput;
  r.frames = result.nFramesPerChannel;
  r.durationMs = static_cast<int>(result.nDurationMs);
  return r;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// One real-time play; the iteration's time is the process's CPU seconds.
void PlayWithTheFifthWindowHidden(benchmark::State& state, int channels) {
  const tBenchRecording& rec = Recording(channels);
  if (rec.path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  for (auto _ : state) {
    CDecoder decoder;
    CWaveBox wave;
    std::atomic<int> ends{0};
    CE2WMediaPlayer player;
    StartBenchPlayer(player, &decoder, &wave, &ends, kFps, rec.frames, rec.durationMs);
    // The fifth window's pane, hidden with its area kept.
    HWND fifth = CFrameSlot::CreateHeadless(464, 265);
    fifth->SetVisible(false);
    player.SetFifthWindow(fifth);
    const double cpu0 = ProcessCpuSeconds();
    player.OpenFile(rec.path.c_str());
    while (ends == 0) Sleep(20);
    const double cpu = ProcessCpuSeconds() - cpu0;
    player.StopThreads();
    state.SetIterationTime(cpu);
    state.counters["cpu_s_per_media_s"] = cpu / (rec.durationMs / 1000.0);
  }
}

// Arguments: the round, the channel count.
void BM_FifthHidden(benchmark::State& state) {
  PlayWithTheFifthWindowHidden(state, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_FifthHidden)
    ->ArgNames({"round", "channels"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int round = 0; round < kRounds; ++round) b->Args({round, 4})->Args({round, 5});
    })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

std::string RunName(int channels, int round) {
  return "BM_FifthHidden/round:" + std::to_string(round) + "/channels:" + std::to_string(channels) +
         "/iterations:1/manual_time";
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  // Both recordings made before either play.
  if (Recording(4).path.empty() || Recording(5).path.empty()) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double four = 0, five = 0;
  std::printf("\n");
  for (int round = 0; round < kRounds; ++round) {
    const double a = reporter.Time(RunName(4, round)), b = reporter.Time(RunName(5, round));
    if (a <= 0 || b <= 0) continue;
    four += a;
    five += b;
    std::printf("round %d: CPU, five channels with the fifth hidden / four channels = %.3f\n", round, b / a);
  }
  if (four > 0 && five > 0) {
    std::printf("all rounds: CPU, five channels with the fifth hidden / four channels = %.3f\n", five / four);
    std::printf("goal (within 5%%): %s\n", five / four <= 1.05 ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
