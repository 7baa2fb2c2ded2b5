// Exporting a 60 s five-channel 1080p recording from a card image: the byte
// copy against `debugfs dump` of the same file, the re-mux of all five
// channels against `ffmpeg -c copy` of the generator's streams. Reports MB/s
// of the recording, the ratios (above 1: the export is faster) and the peak
// resident size against the recording's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "exchange_fixtures.h"
#include "exportdriver.h"
#include "storage/ext2_disk.h"

using namespace cardtest;
using namespace exchangetest;
namespace fs = std::filesystem;

namespace {

const char kName[] = "N_20230101_120000_F.mp4";
const char kMovName[] = "N_20230101_120000_F.mov";  // same bytes; the "mov" name forces a re-mux

struct Card {
  std::string image, dir, work;
  uint64_t size = 0;
  bool ok = false;
};

// The recording is made by the generator's command-line tool in a child
// process (the bench's own peak resident size then counts only the exports)
// and kept between runs: encoding five 1080p channels takes minutes.
const Card& TheCard() {
  static const Card card = [] {
    Card c;
    c.dir = std::string(VANTEL_TEST_WORKDIR) + "/card";
    c.work = c.dir + "/work";
    c.image = c.dir + "/card.img";
    const std::string tree = c.dir + "/tree";
    const std::string recording = tree + "/mov/normal/" + kName;
    if (!fs::exists(c.dir + "/ready")) {
      fs::remove_all(c.dir);
      fs::create_directories(tree + "/mov/normal");
      fs::create_directories(tree + "/cfg");
      fs::create_directories(c.work);
      if (Shell(Q(VANTEL_RECGEN_TOOL) + " -o " + Q(recording) + " -c 5 -s 60 -W 1920 -H 1080 -r 30 --work " +
                Q(c.work)) != 0)
        return c;
      fs::remove(recording + ".plan");
      fs::copy_file(recording, tree + "/mov/normal/" + kMovName);
      MakeCard(c.dir, tree, 4096, 2 * (fs::file_size(recording) >> 20) + 64);
      WriteBytes(c.dir + "/ready", {});
    }
    c.size = fs::file_size(recording);
    c.ok = true;
    return c;
  }();
  return card;
}

// The generator's encoded streams: five channels, then the sound.
std::vector<std::string> Streams(const Card& card) {
  std::vector<std::string> video, audio;
  for (const auto& e : fs::directory_iterator(card.work)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 5 && name.substr(name.size() - 5) == ".h264") video.push_back(e.path().string());
    if (name.size() > 4 && name.substr(name.size() - 4) == ".mp3") audio.push_back(e.path().string());
  }
  std::sort(video.begin(), video.end());
  video.insert(video.end(), audio.begin(), audio.end());
  return video;
}

struct PauseScope {
  explicit PauseScope(uint32_t ms) : old(SetReadSectorsPause(ms)) {}
  ~PauseScope() { SetReadSectorsPause(old); }
  uint32_t old;
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double PeakRssBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// One export of name into target through the driver.
bool ExportOnce(const Card& card, const std::string& name, const std::string& target) {
  DrivesEnv drives(card.image);
  TestHost host;
  if (!host.OpenCard()) return false;
  host.m_rows = {{ItemText(name, card.size), true}};
  host.m_folderAnswer = target;
  CExportDriver driver(host);
  driver.OnBnClickedButtonFileDownload();
  driver.ExportWorker();
  return host.Messages().empty();
}

void Report(benchmark::State& state, double oursTime, double theirsTime, double bytes) {
  state.counters["export_MBps"] = bytes / oursTime / 1e6;
  state.counters["tool_MBps"] = bytes / theirsTime / 1e6;
  state.counters["ratio"] = theirsTime / oursTime;
  state.counters["peak_rss_per_size"] = PeakRssBytes() / static_cast<double>(TheCard().size);
  state.counters["recording_MB"] = static_cast<double>(TheCard().size) / 1e6;
}

// Arg: the card reader's pause after each run in ms (10 as the program
// runs; 0 shows the export's own cost).
void BM_ByteCopyVsDebugfsDump(benchmark::State& state) {
  const Card& card = TheCard();
  PauseScope pause(static_cast<uint32_t>(state.range(0)));
  if (!card.ok) {
    state.SkipWithError("fixture recording missing (ffmpeg, mke2fs)");
    return;
  }
  const std::string target = FreshDir("copy");
  double ours = 0, theirs = 0, bytes = 0;
  for (auto _ : state) {
    fs::remove(target + "/" + kName);
    auto t0 = std::chrono::steady_clock::now();
    if (!ExportOnce(card, kName, target)) {
      state.SkipWithError("export failed");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    Debugfs(card.image, kPartitionOffset, std::string("dump /mov/normal/") + kName + " " + target + "/dump.mp4");
    auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    bytes += static_cast<double>(card.size);
    fs::remove(target + "/dump.mp4");
  }
  Report(state, ours, theirs, bytes);
}

void BM_RemuxVsFfmpegCopy(benchmark::State& state) {
  const Card& card = TheCard();
  PauseScope pause(static_cast<uint32_t>(state.range(0)));
  if (!card.ok) {
    state.SkipWithError("fixture recording missing (ffmpeg, mke2fs)");
    return;
  }
  const std::string target = FreshDir("remux");
  const auto streams = Streams(card);
  if (streams.size() != 6) {
    state.SkipWithError("generator streams missing");
    return;
  }
  std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y";
  for (size_t t = 0; t < 5; ++t) ffmpeg += " -f h264 -framerate 30 -i " + Q(streams[t]);
  ffmpeg += " -i " + Q(streams[5]);
  for (size_t t = 0; t < 6; ++t) ffmpeg += " -map " + std::to_string(t);
  ffmpeg += " -c copy -strict -1 -f mp4 " + Q(target + "/ffmpeg.mp4");
  double ours = 0, theirs = 0, bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!ExportOnce(card, kMovName, target)) {
      state.SkipWithError("export failed");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    std::string errors;
    if (Shell(ffmpeg, &errors) != 0) {
      std::fprintf(stderr, "%s\n", errors.c_str());
      state.SkipWithError("ffmpeg failed");
      return;
    }
    auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    bytes += static_cast<double>(card.size);
    fs::remove(target + "/N_20230101_120000_F_B.mp4");
    fs::remove(target + "/ffmpeg.mp4");
  }
  Report(state, ours, theirs, bytes);
}

BENCHMARK(BM_ByteCopyVsDebugfsDump)->Arg(10)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemuxVsFfmpegCopy)->Arg(10)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
