// Exporting a 60 s five-channel 1080p recording from a card image: the byte
// copy against `debugfs dump` of the same file, the re-mux of all five
// channels against `ffmpeg -c copy` of the generator's streams. Reports MB/s
// of the recording, the ratios (above 1: the export is faster) and the peak
// resident size against the recording's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "exchange_fixtures.h"
#include "exportdriver.h"

using namespace cardtest;
using namespace exchangetest;
namespace fs = std::filesystem;

namespace {

const char kName[] = "N_20230101_120000_F.mp4";
const char kMovName[] = "N_20230101_120000_F.mov";  // same bytes; the "mov" name forces a re-mux

struct Card {
  std::string image, dir;
  tRecGenResult recording;
  uint64_t size = 0;
  bool ok = false;
};

const Card& TheCard() {
  static const Card card = [] {
    Card c;
    c.dir = FreshDir("card");
    const std::string tree = c.dir + "/tree";
    fs::create_directories(tree + "/mov/normal");
    fs::create_directories(tree + "/cfg");
    tRecGenOptions o;
    o.nChannels = 5;
    o.nSeconds = 60;
    o.nWidth = 1920;
    o.nHeight = 1080;
    o.nFps = 30;
    o.strOutput = tree + "/mov/normal/" + kName;
    o.strWorkDir = c.dir + "/work";
    fs::create_directories(o.strWorkDir);
    if (!RecGenWrite(o, &c.recording)) return c;
    fs::remove(o.strOutput + ".plan");
    fs::copy_file(o.strOutput, tree + "/mov/normal/" + kMovName);
    c.size = fs::file_size(o.strOutput);
    c.image = MakeCard(c.dir, tree, 4096, 2 * (c.size >> 20) + 64);
    c.ok = true;
    return c;
  }();
  return card;
}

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

void BM_ByteCopyVsDebugfsDump(benchmark::State& state) {
  const Card& card = TheCard();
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
  if (!card.ok) {
    state.SkipWithError("fixture recording missing (ffmpeg, mke2fs)");
    return;
  }
  const std::string target = FreshDir("remux");
  const auto& rec = card.recording;
  std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y";
  for (const auto& s : rec.channelStreams) ffmpeg += " -f h264 -framerate 30 -i " + Q(s);
  ffmpeg += " -i " + Q(rec.strMp3);
  for (size_t t = 0; t <= rec.channelStreams.size(); ++t) ffmpeg += " -map " + std::to_string(t);
  ffmpeg += " -c copy -f mp4 " + Q(target + "/ffmpeg.mp4");
  double ours = 0, theirs = 0, bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!ExportOnce(card, kMovName, target)) {
      state.SkipWithError("export failed");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    if (Shell(ffmpeg) != 0) {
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

BENCHMARK(BM_ByteCopyVsDebugfsDump)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemuxVsFfmpegCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
