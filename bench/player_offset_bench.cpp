// The picture-to-sound offset of playback: a 20 s five-channel 1920x1080
// recording at 30 frames per second with sound, played through the engine
// with the real video decoder and the wave-out box on a sound device that
// takes 32 ms of sound every 32 ms (as a sound card does), once on a quiet
// machine and once with every core kept busy by a background load. For each
// picture of channel 0 that is drawn, the offset is the time it was drawn
// less the time the device played the sound of the same moment (positive:
// the picture comes after its sound). Reports the median offset and the
// 95th percentile of its size, in milliseconds.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder.h"
#include "e2wmediaplayer.h"
#include "playerrig.h"
#include "recgen/recgen.h"
#include "wavebox.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 20;
constexpr int kFps = 30;

struct OffsetRecording {
  std::string path;
  // Bytes of PCM the reader plays as silence before the first sound (one
  // piece for each G-sensor record met before it): the sound of the first
  // picture starts after them.
  int64_t leadSilence = 0;
  int frames = 0;
};

const OffsetRecording& Recording() {
  static OffsetRecording rec = [] {
    OffsetRecording r;
    std::string dir = VANTEL_BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    tRecGenOptions o;
    o.nChannels = 5;
    o.nSeconds = kSeconds;
    o.nWidth = 1920;
    o.nHeight = 1080;
    o.nFps = kFps;
    o.bAudio = true;
    o.strOutput = dir + "/offset20.mp4";
    o.strWorkDir = dir;
    tRecGenResult result;
    if (!RecGenWrite(o, &result)) {
      std::fprintf(stderr, "generator: %s\n", result.strError.c_str());
      return r;
    }
    std::FILE* f = std::fopen(o.strOutput.c_str(), "rb");
    if (!f) return r;
    for (const tRecPlanChunk& c : result.plan) {
      if (c.nResult != 3) continue;
      if (c.nKind == 1) break;
      if (c.nKind != 2 || c.nLength < 1) continue;
      int first = 0;
      if (std::fseek(f, static_cast<long>(c.nOffset), SEEK_SET) == 0) first = std::fgetc(f);
      if (first == 'M') r.leadSilence += 500;  // the reader's piece at 30 frames per second
    }
    std::fclose(f);
    r.path = o.strOutput;
    r.frames = result.nFramesPerChannel;
    return r;
  }();
  return rec;
}

// When each picture of channel 0 was drawn, by its index in the channel.
class TimingDecoder : public CDecoder {
 public:
  bool DecodeAndShow(int32_t channel, HWND window, const uint8_t* data, int32_t length,
                     bool draw) override {
    bool ok = CDecoder::DecodeAndShow(channel, window, data, length, draw);
    if (channel == 0) {
      int index = m_nIndex++;
      if (ok && draw) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.emplace_back(index, Clock::now());
      }
    }
    return ok;
  }
  std::vector<std::pair<int, Clock::time_point>> Shown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
  }

 private:
  std::atomic<int> m_nIndex{0};
  std::mutex m_mutex;
  std::vector<std::pair<int, Clock::time_point>> m_shown;
};

// The box with its device in view, for the playing position.
class PositionBox : public CWaveBox {
 public:
  HWAVEOUT Device() const { return m_hWaveOut; }
};

// Each period the device played: when it took it, and the playing position
// (bytes of sound, silence not counted) before and after.
struct Period {
  Clock::time_point at;
  uint32_t from;
  uint32_t to;
};

std::mutex g_periodMutex;
std::vector<Period> g_periods;
std::atomic<HWAVEOUT> g_device{nullptr};

class RealTimeBackend : public CWaveOutBackend {
 public:
  ~RealTimeBackend() override { Stop(); }
  bool Start(const WAVEFORMATEX&, PullFn pull) override {
    m_run = true;
    m_thread = std::thread([this, pull] {
      std::vector<uint8_t> period(512);  // 32 ms at 8000 Hz
      auto next = Clock::now();
      // The position read just before a pull is where the sound of that pull
      // starts: each pull comes at least a period after the last one, so by
      // then the device reckons the last one's sound played.
      Clock::time_point lastAt{};
      uint32_t lastFrom = 0;
      bool havePeriod = false;
      while (m_run) {
        MMTIME t{};
        HWAVEOUT device = g_device.load();
        const bool known = device && waveOutGetPosition(device, &t, sizeof t) == MMSYSERR_NOERROR;
        const auto at = Clock::now();
        if (known) {
          if (havePeriod && t.u.cb > lastFrom) {
            std::lock_guard<std::mutex> lock(g_periodMutex);
            g_periods.push_back(Period{lastAt, lastFrom, t.u.cb});
          }
          lastAt = at;
          lastFrom = t.u.cb;
          havePeriod = true;
        }
        pull(period.data(), period.size());
        next = std::max(next + std::chrono::milliseconds(32), at + std::chrono::milliseconds(32));
        std::this_thread::sleep_until(next);
      }
    });
    return true;
  }
  void Stop() override {
    m_run = false;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_run{false};
  std::thread m_thread;
};

// When the device played the byte at position p; false when it never did.
bool HeardAt(const std::vector<Period>& periods, int64_t p, Clock::time_point* at) {
  auto it = std::upper_bound(periods.begin(), periods.end(), p,
                             [](int64_t v, const Period& period) { return v < period.to; });
  if (it == periods.end() || p < it->from) return false;
  *at = it->at + std::chrono::microseconds((p - it->from) * 1000 / 16);
  return true;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::lround(q * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

void BM_PictureToSoundOffset(benchmark::State& state) {
  const OffsetRecording& rec = Recording();
  if (rec.path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  const bool loaded = state.range(0) != 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(g_periodMutex);
      g_periods.clear();
    }
    std::atomic<bool> busy{loaded};
    std::vector<std::thread> load;
    if (loaded) {
      // Every core kept busy at the player's own priority.
      for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&busy] {
          volatile uint64_t x = 0;
          while (busy.load(std::memory_order_relaxed)) x = x + 1;
        });
    }
    WaveOutSetBackendFactory([] { return std::make_unique<RealTimeBackend>(); });
    TimingDecoder decoder;
    PositionBox box;
    std::atomic<int> ends{0};
    {
      CE2WMediaPlayer player;
      StartBenchPlayer(player, &decoder, &box, &ends, kFps, rec.frames, kSeconds * 1000);
      g_device = box.Device();
      player.OpenFile(rec.path.c_str());
      for (int i = 0; i < 6 * kSeconds * 100 && ends == 0; ++i) Sleep(10);
      player.StopThreads();
      g_device = nullptr;
    }
    WaveOutSetBackendFactory(nullptr);
    busy = false;
    for (auto& t : load) t.join();

    std::vector<Period> periods;
    {
      std::lock_guard<std::mutex> lock(g_periodMutex);
      periods = g_periods;
    }
    std::vector<double> offsets, sizes;
    for (const auto& [index, drawn] : decoder.Shown()) {
      const int64_t p = rec.leadSilence + static_cast<int64_t>(index) * 16000 / kFps;
      Clock::time_point heard;
      if (!HeardAt(periods, p, &heard)) continue;
      const double ms = std::chrono::duration<double, std::milli>(drawn - heard).count();
      offsets.push_back(ms);
      sizes.push_back(std::fabs(ms));
    }
    state.counters["offset_median_ms"] = Percentile(offsets, 0.5);
    state.counters["offset_abs_p95_ms"] = Percentile(sizes, 0.95);
    state.counters["offset_min_ms"] = offsets.empty() ? 0 : *std::min_element(offsets.begin(), offsets.end());
    state.counters["offset_max_ms"] = offsets.empty() ? 0 : *std::max_element(offsets.begin(), offsets.end());
    state.counters["pictures_drawn_ch0"] = static_cast<double>(decoder.Shown().size());
    state.counters["pictures_measured_ch0"] = static_cast<double>(offsets.size());
    state.counters["ended"] = ends.load();
  }
}
BENCHMARK(BM_PictureToSoundOffset)
    ->ArgName("busy_cores")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
