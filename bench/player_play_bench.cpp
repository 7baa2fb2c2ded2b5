// Plays a 60 s five-channel 1920x1080 recording in real time through the
// engine (reader, queues, channel threads, MP3 decoding, pacing): once with a
// decoder that only takes the frames and a sound output that accepts at once,
// so that what is measured is the engine itself, and once with the real
// video decoder and sound output (SDL's dummy driver). Reports the process's
// CPU seconds per second of recording, the wall time against the media time
// (the dummy driver's own pace is not exact) and its peak resident memory
// against the recording's size. Last, the ffmpeg CLI decodes the same five
// streams and scales them to the slots' size, and the real playback's CPU is
// reported against it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>

#include "decoder.h"
#include "e2wmediaplayer.h"
#include "playerrig.h"
#include "recgen/recgen.h"
#include "wavebox.h"

namespace {

class TakingDecoder : public VMediaDecoder {
 public:
  bool OpenAll() override { return true; }
  void CloseAll() override {}
  bool DecodeAndShow(int32_t, HWND, const uint8_t* data, int32_t length, bool) override {
    frames++;
    bytes += length;
    return true;
  }
  bool Redraw(int32_t, HWND) override { return true; }
  void Flush(int32_t) override {}
  std::atomic<int64_t> frames{0};
  std::atomic<int64_t> bytes{0};
};

class AcceptingAudio : public VAudio {
 public:
  bool Open(int32_t, int32_t) override { return true; }
  int32_t Close() override { return 1; }
  void SetParams(int32_t, int32_t) override {}
  bool IsReady() override { return true; }
  void Idle() override {}
  void Write(const void*, int32_t length) override { bytes += length; }
  void SetOption9(int32_t) override {}
  void SetOption10(int32_t) override {}
  std::atomic<int64_t> bytes{0};
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The peak resident size since the last ResetPeakRss (VmHWM), in KiB.
long PeakRssKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof(line), f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// Starts a new peak, so that generating the recording does not count.
void ResetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return;
  std::fputs("5", f);
  std::fclose(f);
}

// CPU seconds per media second of the last real-time play.
double g_lastPlayCpu = 0;

struct BenchRecording {
  std::string path;
  int64_t length = 0;
  int frames = 60 * 30;
  int durationMs = 60000;
};

// Made by a child process, so that the generator's memory never counts
// towards the player's peak.
const BenchRecording& Recording() {
  static BenchRecording rec = [] {
    BenchRecording r;
    std::string dir = VANTEL_BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/bench60.mp4";
    pid_t child = fork();
    if (child == 0) {
      tRecGenOptions o;
      o.nChannels = 5;
      o.nSeconds = 60;
      o.nWidth = 1920;
      o.nHeight = 1080;
      o.nFps = 30;
      o.strOutput = path;
      o.strWorkDir = dir;
      tRecGenResult result;
      bool ok = RecGenWrite(o, &result) && result.nFramesPerChannel == 1800;
      if (!ok) std::fprintf(stderr, "generator: %s\n", result.strError.c_str());
      _exit(ok ? 0 : 1);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) return r;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return r;
    r.path = path;
    r.length = st.st_size;
    return r;
  }();
  return rec;
}

// One real-time play of the recording with the given outputs.
template <typename Decoder, typename Audio>
void PlayRealTime(benchmark::State& state) {
  const BenchRecording& rec = Recording();
  const std::string& path = rec.path;
  if (path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  for (auto _ : state) {
    Decoder decoder;
    Audio audio;
    std::atomic<int> ends{0};
    CE2WMediaPlayer player;
    StartBenchPlayer(player, &decoder, &audio, &ends, 30, rec.frames, rec.durationMs);
    ResetPeakRss();
    double cpu0 = CpuSeconds();
    auto wall0 = std::chrono::steady_clock::now();
    player.OpenFile(path.c_str());
    while (ends == 0) Sleep(20);
    double cpu = CpuSeconds() - cpu0;
    double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    player.StopThreads();
    double media = rec.durationMs / 1000.0;
    state.counters["cpu_s_per_media_s"] = cpu / media;
    g_lastPlayCpu = cpu / media;
    state.counters["wall_s_per_media_s"] = wall / media;
    state.counters["peak_rss_MiB"] = PeakRssKiB() / 1024.0;
    state.counters["recording_MiB"] = rec.length / 1048576.0;
    state.counters["peak_rss_per_recording"] =
        PeakRssKiB() * 1024.0 / static_cast<double>(rec.length);
  }
}

void BM_PlayRealTime(benchmark::State& state) { PlayRealTime<TakingDecoder, AcceptingAudio>(state); }
BENCHMARK(BM_PlayRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The real decoder and sound output; sound through SDL's dummy driver.
void BM_PlayRealTimeRealOutputs(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  PlayRealTime<CDecoder, CWaveBox>(state);
}
BENCHMARK(BM_PlayRealTimeRealOutputs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same five streams decoded by the ffmpeg CLI on one thread each and
// scaled as the decoder scales them (fast bilinear to the slots' 640x360,
// 24-bit BGR); its CPU per media second, and the real play's against it.
void BM_FfmpegDecodeAndScale(benchmark::State& state) {
  const BenchRecording& rec = Recording();
  if (rec.path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  const double playCpu = g_lastPlayCpu;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (int c = 0; c < 5; ++c) {
      const std::string stream =
          std::string(VANTEL_BENCH_WORKDIR) + "/ch" + std::to_string(c) + "_1920x1080_30_60s.h264";
      if (!RecGenRun({"ffmpeg", "-v", "error", "-threads", "1", "-filter_threads", "1", "-i", stream,
                      "-vf", "scale=640:360:flags=fast_bilinear,format=bgr24", "-f", "null", "-"})) {
        state.SkipWithError("ffmpeg failed");
        return;
      }
    }
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const rusage& u) {
      return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpu = (seconds(after) - seconds(before)) / (rec.durationMs / 1000.0);
    state.counters["cpu_s_per_media_s"] = cpu;
    if (playCpu > 0 && cpu > 0) state.counters["real_play_cpu_over_ffmpeg"] = playCpu / cpu;
  }
}
BENCHMARK(BM_FfmpegDecodeAndScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
