// Seeks while playing: a 16 s four-channel 1920x1080 recording at 30 frames
// per second and 2 Mbit/s a channel with sound, its key frames 1, 10 and 20 s
// apart, played from a
// folder and from a card image (ext2, 4 KiB blocks) with the real video
// decoder and sound output (SDL's dummy driver). Each seek is the slider's:
// the recording is opened afresh (the card's blocks not loaded yet), plays
// until every channel has drawn, then SeekMs. Its time is from the call to
// the moment every channel has drawn a picture from the place sought. Also
// reported: how far apart the channels' first pictures are (frames), how far
// channel 0's first picture lies past the instant sought (ms), the most
// frames a channel decoded unseen (the lead-in) and when the last of them
// was done (ms after the call), the bytes from the place sought back to the
// earliest key frame needed (MiB), and the longest wait for the player lock
// meanwhile (ms: what a capture, a stop or an open would wait). The seeks go to 2.5, 5.5, 8.5, 11.5
// and 14.5 s.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder.h"
#include "e2wmediaplayer.h"
#include "playerrig.h"
#include "recgen/recgen.h"
#include "storage/e2w_storage.h"
#include "wavebox.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChannels = 4;
constexpr int kSeconds = 16;
constexpr int kFps = 30;
const double kTargets[] = {14.5, 2.5, 11.5, 5.5, 8.5};
const char* const kCardName = "20240101_120000_N_1.mp4";

uint64_t Fnv(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

struct SeekRecording {
  std::string path, image;
  int frames = 0, durationMs = 0;
  uint32_t mdatSize = 0;
  std::vector<std::map<uint64_t, int>> indexOf = std::vector<std::map<uint64_t, int>>(kChannels);
  std::vector<std::vector<int64_t>> starts = std::vector<std::vector<int64_t>>(kChannels);
  std::vector<std::vector<bool>> keys = std::vector<std::vector<bool>>(kChannels);

  int64_t Place(int f) const {
    return static_cast<int64_t>(static_cast<float>(f) / static_cast<float>(frames) * static_cast<float>(mdatSize));
  }
  int Instant(int f) const {
    return static_cast<int>(std::lower_bound(starts[0].begin(), starts[0].end(), Place(f)) - starts[0].begin());
  }
  // Bytes from the earliest key frame the instant of f needs to its place.
  int64_t Back(int f) const {
    int64_t earliest = Place(f);
    for (int c = 0; c < kChannels; ++c) {
      int k = Instant(f);
      while (k > 0 && !keys[c][k]) --k;
      earliest = std::min(earliest, starts[c][k]);
    }
    return Place(f) - earliest;
  }
};

const SeekRecording& Recording(int keySeconds) {
  static std::map<int, SeekRecording> recordings;
  SeekRecording& r = recordings[keySeconds];
  if (!r.path.empty()) return r;
  const std::string dir = VANTEL_BENCH_WORKDIR;
  mkdir(dir.c_str(), 0755);
  tRecGenOptions o;
  o.nChannels = kChannels;
  o.nSeconds = kSeconds;
  o.nWidth = 1920;
  o.nHeight = 1080;
  o.nFps = kFps;
  o.nKeyInterval = keySeconds * kFps;
  o.strPreset = "veryfast";
  o.nBitrateKbps = 2000;
  o.strWorkDir = dir;
  o.strOutput = dir + "/seek_k" + std::to_string(keySeconds) + ".mp4";
  tRecGenResult result;
  if (!RecGenWrite(o, &result)) {
    std::fprintf(stderr, "generator: %s\n", result.strError.c_str());
    return r;
  }
  std::FILE* f = std::fopen(o.strOutput.c_str(), "rb");
  if (!f) return r;
  std::vector<uint8_t> bytes(static_cast<size_t>(result.nFileLength));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (got != bytes.size()) return r;
  for (const tRecPlanChunk& c : result.plan) {
    if (c.nKind != 0 || c.nResult != 3 || c.nChannel >= kChannels) continue;
    const uint8_t* p = bytes.data() + c.nOffset;
    const int32_t n = CRecScanner::FindStartCode(p, static_cast<int32_t>(c.nLength));
    r.indexOf[c.nChannel].emplace(Fnv(p, n), static_cast<int>(r.starts[c.nChannel].size()));
    r.starts[c.nChannel].push_back(c.nOffset);
    r.keys[c.nChannel].push_back(n >= 5 && p[4] != 0x41);
  }
  // The card: the recording alone in mov/normal of an ext2 partition.
  const std::string root = o.strOutput + ".root", image = o.strOutput + ".img";
  const int64_t mib = static_cast<int64_t>(bytes.size()) / (1 << 20) * 9 / 8 + 16;
  if (!Shell("rm -rf '" + root + "' && mkdir -p '" + root + "/mov/normal' && cp '" + o.strOutput + "' '" + root +
             "/mov/normal/" + kCardName + "'") ||
      !Shell("rm -f '" + image + "' && truncate -s " + std::to_string(mib) + "M '" + image + "'") ||
      !Shell("echo 'start=2048, type=83' | PATH=$PATH:/sbin:/usr/sbin sfdisk -q '" + image + "' >/dev/null") ||
      !Shell("PATH=$PATH:/sbin:/usr/sbin mke2fs -q -F -t ext2 -b 4096 -d '" + root + "' -E offset=1048576 '" + image +
             "' " + std::to_string(mib - 2) + "M >/dev/null 2>&1")) {
    std::fprintf(stderr, "card image failed\n");
    return r;
  }
  r.image = image;
  r.frames = result.nFramesPerChannel;
  r.durationMs = static_cast<int>(result.nDurationMs);
  r.mdatSize = result.nMdatSize;
  r.path = o.strOutput;
  return r;
}

// The real decoder; notes when each channel decodes and draws which frame.
class NotingDecoder : public CDecoder {
 public:
  struct Note {
    int channel;
    uint64_t hash;
    bool draw;
    Clock::time_point at;
  };
  bool DecodeAndShow(int32_t channel, HWND window, const uint8_t* data, int32_t length, bool draw) override {
    const bool ok = CDecoder::DecodeAndShow(channel, window, data, length, draw);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.push_back(Note{channel, Fnv(data, static_cast<size_t>(length)), draw, Clock::now()});
    return ok;
  }
  std::vector<Note> Notes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notes;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<Note> m_notes;
};

struct SeekResult {
  double ms = -1;          // the call to every channel's first picture from the place sought
  int spread = 0;          // frames between the channels' first pictures
  double pastMs = 0;       // channel 0's first picture past the instant sought
  int leadFrames = 0;      // the most frames a channel decoded unseen before its first picture
  double leadDoneMs = 0;   // when the last of them was done
  double lockWaitMs = 0;   // the longest wait for the player lock meanwhile
};

// First pictures from the instant k on (frames within 5 s of it), channel by channel.
SeekResult Measure(NotingDecoder& decoder, const SeekRecording& rec, int k, Clock::time_point t0, bool* done) {
  SeekResult s;
  std::map<int, int> first;
  std::map<int, int> unseen;
  Clock::time_point last = t0, lastLead = t0;
  for (const auto& n : decoder.Notes()) {
    if (n.at < t0 || first.count(n.channel) || n.channel >= kChannels) continue;
    if (!n.draw) {
      unseen[n.channel]++;
      lastLead = std::max(lastLead, n.at);
      continue;
    }
    auto it = rec.indexOf[n.channel].find(n.hash);
    if (it == rec.indexOf[n.channel].end() || it->second < k || it->second > k + 5 * kFps) continue;
    first[n.channel] = it->second;
    last = std::max(last, n.at);
  }
  *done = first.size() == static_cast<size_t>(kChannels);
  if (!*done) return s;
  int lo = first.begin()->second, hi = lo;
  for (const auto& f : first) {
    lo = std::min(lo, f.second);
    hi = std::max(hi, f.second);
  }
  for (const auto& u : unseen) s.leadFrames = std::max(s.leadFrames, u.second);
  s.ms = std::chrono::duration<double, std::milli>(last - t0).count();
  s.spread = hi - lo;
  s.pastMs = (first[0] - k) * 1000.0 / kFps;
  s.leadDoneMs = std::chrono::duration<double, std::milli>(lastLead - t0).count();
  return s;
}

// Arguments: the key frames' spacing in seconds; 1 from the card.
void BM_SeekWhilePlaying(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int keySeconds = static_cast<int>(state.range(0));
  const bool onCard = state.range(1) != 0;
  const SeekRecording& rec = Recording(keySeconds);
  if (rec.path.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  setenv("VANTEL_DRIVES", rec.image.c_str(), 1);
  std::vector<E2WFileInfo> table;
  CE2WStorage storage;
  if (onCard) {
    storage.Rescan();
    if (storage.GetPartitionCount() > 0) storage.ScanPartition(storage.GetPartitionCount() - 1);
    table.resize(static_cast<size_t>(std::max(storage.GetTotalFileCount(), 0)));
    if (!table.empty()) storage.GetAllFileInfos(table.data());
    if (table.size() != 1) {
      state.SkipWithError("card not read");
      return;
    }
  }
  for (auto _ : state) {
    NotingDecoder decoder;
    CWaveBox wave;
    std::atomic<int> ends{0};
    CE2WMediaPlayer player;
    StartBenchPlayer(player, &decoder, &wave, &ends, kFps, rec.frames, rec.durationMs);
    if (onCard) player.SetCardFileTable(table.data(), static_cast<int>(table.size()));
    std::vector<SeekResult> results;
    double back = 0;
    for (double target : kTargets) {
      decoder.Forget();
      const Clock::time_point opened = Clock::now();
      if (!(onCard ? player.OpenCardFile(kCardName) : player.OpenFile(rec.path.c_str()))) break;
      // Until every channel has drawn after the open.
      for (bool all = false; !all && Clock::now() - opened < std::chrono::seconds(20);) {
        Sleep(10);
        std::map<int, bool> drawn;
        for (const auto& n : decoder.Notes())
          if (n.draw) drawn[n.channel] = true;
        all = drawn.size() == static_cast<size_t>(kChannels);
      }
      const int f = static_cast<int>(target * kFps);
      const int k = rec.Instant(f);
      back = std::max(back, rec.Back(f) / 1048576.0);
      // What the window thread would wait for the player lock meanwhile (a
      // capture, a stop or an open): a call that takes it, every 5 ms.
      std::atomic<bool> seeking{true};
      double lockWaitMs = 0;
      std::thread probe([&] {
        while (seeking) {
          const Clock::time_point asked = Clock::now();
          player.GetLoadedMap();
          lockWaitMs = std::max(lockWaitMs, std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
          Sleep(5);
        }
      });
      const Clock::time_point t0 = Clock::now();
      player.SeekMs(static_cast<int>(target * 1000));
      SeekResult s;
      for (bool done = false; !done && Clock::now() - t0 < std::chrono::seconds(30);) {
        Sleep(5);
        s = Measure(decoder, rec, k, t0, &done);
      }
      seeking = false;
      probe.join();
      s.lockWaitMs = lockWaitMs;
      results.push_back(s);
      std::printf("  key %2d s %s seek %4.1f s: %7.1f ms, channels %d frames apart, %5.0f ms past, lead-in %3d "
                  "frames done at %6.1f ms, %5.1f MiB back, lock waited %5.1f ms\n",
                  keySeconds, onCard ? "card  " : "folder", target, s.ms, s.spread, s.pastMs, s.leadFrames,
                  s.leadDoneMs, rec.Back(f) / 1048576.0, s.lockWaitMs);
      player.Stop();
    }
    player.StopThreads();
    std::vector<double> ms;
    int spread = 0, lead = 0;
    double past = 0, lockWait = 0;
    for (const auto& s : results) {
      ms.push_back(s.ms < 0 ? 1e9 : s.ms);
      spread = std::max(spread, s.spread);
      past = std::max(past, s.pastMs);
      lead = std::max(lead, s.leadFrames);
      lockWait = std::max(lockWait, s.lockWaitMs);
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) continue;
    state.SetIterationTime(ms[ms.size() / 2] / 1000.0);
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["max_apart_frames"] = spread;
    state.counters["max_past_ms"] = past;
    state.counters["max_lead_frames"] = lead;
    state.counters["max_back_MiB"] = back;
    state.counters["max_lock_wait_ms"] = lockWait;
  }
  unsetenv("VANTEL_DRIVES");
}
BENCHMARK(BM_SeekWhilePlaying)
    ->ArgNames({"key_s", "card"})
    ->ArgsProduct({{1, 10, 20}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
