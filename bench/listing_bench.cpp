// The recordings list of a full card on the real main window: a card of
// 10 000 recordings arrives (the card watch scans it and shows the normal
// recordings, type 1) and the list then switches to all recordings (type 5).
// Each is timed whole and split into its phases: the card scan, collecting
// and sorting the item texts, the rows of the list control (removing the old
// rows, inserting the new ones, the select-all pass) and the list's paint.
// The reference is debugfs listing the same folders of the same image.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "card_image.h"
#include "listtext.h"
#include "ratio_reporter.h"
#include "storage/e2w_storage.h"
#include "vistreldlg.h"
#include "wxbench.h"

// 1 while the card watch believes a card is present (the dialog's own).
extern std::atomic<unsigned char> g_bCardPresent;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPartOffset = 1ull << 20;
constexpr uint64_t kFsKiB = 256 * 1024;
constexpr uint64_t kRecordingBytes = 2ull << 20;
// Recordings per category folder, 10 000 in all; the letter each name starts with.
struct tFolder {
  const char* name;
  int count;
  char letter;
};
constexpr tFolder kFolders[] = {{"normal", 5000, 'N'}, {"event", 2000, 'E'}, {"park", 1200, 'P'},
                                {"manual", 800, 'M'},  {"saved", 600, 'N'},  {"report", 400, 'E'}};
// Written beside a finished image; another layout makes the image again.
constexpr const char* kFixtureStamp = "listing card v1: 10000 sparse 2 MiB recordings";

std::string g_dir, g_image;
CVistrelDlg* g_dlg = nullptr;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Recording names by the camera's grammar, times spread over two months.
std::vector<std::string> Names(const tFolder& folder, uint32_t seed) {
  std::vector<std::string> names;
  uint32_t x = seed * 2654435761u + 7u;
  while ((int)names.size() < folder.count) {
    x = x * 1664525u + 1013904223u;
    const int day = (int)(x >> 8) % 60, second = (int)((x >> 4) % 86400u);
    std::tm t = {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 9;
    t.tm_mday = 1 + day;
    t.tm_hour = second / 3600;
    t.tm_min = second / 60 % 60;
    t.tm_sec = second % 60;
    std::mktime(&t);
    char name[64];
    std::snprintf(name, sizeof name, "%c_%04d%02d%02d_%02d%02d%02d_F.mp4", folder.letter, t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    names.push_back(name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  return names;
}

bool ReadStamp(const std::string& path, std::string* text) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *text));
}

// The card image, made once and kept in the bench's work folder.
bool MakeCard() {
  g_dir = VANTEL_BENCH_WORKDIR;
  fs::create_directories(g_dir);
  g_image = g_dir + "/card.img";
  const std::string stamp = g_dir + "/card.stamp";
  std::string text;
  if (fs::exists(g_image) && ReadStamp(stamp, &text) && text == kFixtureStamp) return true;
  fs::remove(stamp);
  std::printf("making the card image (10 000 recordings)...\n");
  const std::string tree = cardtest::FreshDirUnder(g_dir, "tree");
  if (cardtest::Shell(cardtest::Q(std::string(VANTEL_SOURCE_DIR) + "/scripts/demo-card") + " --settings " +
                      cardtest::Q(tree + "/cfg")) != 0)
    return false;
  uint32_t seed = 1;
  for (const tFolder& folder : kFolders) {
    const std::string dir = tree + "/mov/" + folder.name;
    fs::create_directories(dir);
    for (const std::string& name : Names(folder, seed++)) {
      // All zeros: mke2fs -d stores them as holes, so the image stays small.
      { std::ofstream out(dir + "/" + name, std::ios::binary); }
      fs::resize_file(dir + "/" + name, kRecordingBytes);
    }
  }
  cardtest::CreateImage(g_image, kPartOffset + kFsKiB * 1024);
  std::string output;
  if (cardtest::Shell("echo 'start=2048, type=83' | sfdisk -q " + cardtest::Q(g_image), &output) != 0) {
    std::fprintf(stderr, "sfdisk: %s\n", output.c_str());
    return false;
  }
  cardtest::MakeFs(g_image, kPartOffset, kFsKiB, {"ext4", 4096, ""}, tree, "-L VANTEL");
  fs::remove_all(tree);
  if (!cardtest::FsckClean(g_image, kPartOffset, &output)) {
    std::fprintf(stderr, "e2fsck: %s\n", output.c_str());
    return false;
  }
  std::ofstream(stamp) << kFixtureStamp << "\n";
  return true;
}

// The list's pending layout and paint, as the user waits for them (with the
// display's round trip); its mean per step is kept for the summary.
std::map<std::string, double> g_paintMs;
double ShowNow() {
  const auto start = Clock::now();
  g_dlg->GetList()->Update();
  return Since(start) * 1000;
}

// What the watch's arrival and the switch read and sort.
std::vector<std::string> SortedTexts(int type) {
  std::vector<std::string> texts;
  if (type == 5)
    for (int t = 0; t <= 4; ++t) g_dlg->CollectFiles(t, texts);
  else
    g_dlg->CollectFiles(type, texts);
  ListText::SortListItemsByTime(texts);
  return texts;
}

template <typename Setup, typename Work>
void Timed(benchmark::State& state, Setup setup, Work work) {
  for (auto _ : state) {
    setup();
    const auto start = Clock::now();
    work();
    state.SetIterationTime(Since(start));
  }
}

// --- Whole steps --------------------------------------------------------

void BM_Arrival(benchmark::State& state) {
  double paint = 0;
  Timed(
      state,
      [] {
        // A card that was away: an empty list, and the watch believes no card is in.
        g_dlg->DeleteAllRows();
        ShowNow();
        g_bCardPresent = 0;
      },
      [&] {
        g_dlg->WatchCard();
        paint += ShowNow();
      });
  g_paintMs["arrival"] = paint / (double)state.iterations();
  state.counters["rows"] = g_dlg->GetRowCount();
  state.counters["paint_ms"] = g_paintMs["arrival"];
}

void BM_SwitchToAll(benchmark::State& state) {
  double paint = 0;
  Timed(
      state,
      [] {
        g_dlg->SelectListType(1);
        ShowNow();
      },
      [&] {
        g_dlg->SelectListType(5);
        paint += ShowNow();
      });
  g_paintMs["switch"] = paint / (double)state.iterations();
  state.counters["rows"] = g_dlg->GetRowCount();
  state.counters["paint_ms"] = g_paintMs["switch"];
}

// --- Phases -------------------------------------------------------------

// The storage part of the watch's arrival: the probe, then the card scan and
// the table the player gets.
void BM_Arrival1_Scan(benchmark::State& state) {
  Timed(
      state, [] {},
      [] {
        CE2WStorage probe;
        probe.Rescan();
        CE2WStorage storage;
        storage.Rescan();
        storage.ScanPartition(storage.GetPartitionCount() - 1);
        std::vector<E2WFileInfo> table((size_t)std::max(0, storage.GetTotalFileCount()));
        if (!table.empty()) storage.GetAllFileInfos(table.data());
        benchmark::DoNotOptimize(table.data());
      });
}

void BM_Arrival2_CollectSort(benchmark::State& state) {
  Timed(state, [] {}, [] { benchmark::DoNotOptimize(SortedTexts(1)); });
}

void BM_Arrival3_Rows(benchmark::State& state) {
  const std::vector<std::string> texts = SortedTexts(1);
  Timed(
      state,
      [] {
        g_dlg->SelectListType(1);
        g_dlg->DeleteAllRows();
        ShowNow();
      },
      [&] {
        g_dlg->InsertRows(texts);
        g_dlg->OnBnClickedCheckSelectAll();
      });
  state.counters["rows"] = g_dlg->GetRowCount();
}

void BM_Switch1_CollectSort(benchmark::State& state) {
  Timed(state, [] {}, [] { benchmark::DoNotOptimize(SortedTexts(5)); });
}

void BM_Switch2_Rows(benchmark::State& state) {
  const std::vector<std::string> normal = SortedTexts(1), all = SortedTexts(5);
  Timed(
      state,
      [&] {
        // Type 5's colours over the normal recordings' rows, as before a switch.
        g_dlg->SelectListType(5);
        g_dlg->DeleteAllRows();
        g_dlg->InsertRows(normal);
        ShowNow();
      },
      [&] {
        g_dlg->DeleteAllRows();
        g_dlg->InsertRows(all);
        g_dlg->OnBnClickedCheckSelectAll();
      });
  state.counters["rows"] = g_dlg->GetRowCount();
}

// --- Reference ----------------------------------------------------------

// One debugfs run over every folder the scan reads, "ls -l" (it reads each
// entry's inode, as the scan does). Under -f debugfs writes its output
// unbuffered, so much of its time goes to write calls.
void BM_DebugfsListing(benchmark::State& state) {
  const std::string commands = g_dir + "/ls.debugfs";
  {
    std::ofstream out(commands);
    out << "ls -l /\nls -l /cfg\nls -l /mov\n";
    for (const tFolder& folder : kFolders) out << "ls -l /mov/" << folder.name << "\n";
  }
  const std::string command = "debugfs -f " + cardtest::Q(commands) + " " +
                              cardtest::Q(cardtest::Spec(g_image, kPartOffset)) + " >/dev/null 2>&1";
  Timed(
      state, [] {},
      [&] {
        if (cardtest::Shell(command) != 0) state.SkipWithError("debugfs failed");
      });
}

constexpr int kRuns = 10;
BENCHMARK(BM_Arrival)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchToAll)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrival1_Scan)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrival2_CollectSort)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrival3_Rows)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Switch1_CollectSort)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Switch2_Rows)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugfsListing)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void PrintSummary(const RatioReporter& r) {
  auto ms = [&r](const char* name) { return r.Time(name); };
  const double arrival = ms("BM_Arrival/iterations:10/manual_time");
  const double sw = ms("BM_SwitchToAll/iterations:10/manual_time");
  const double scan = ms("BM_Arrival1_Scan/iterations:10/manual_time");
  const double collect1 = ms("BM_Arrival2_CollectSort/iterations:10/manual_time");
  const double rows1 = ms("BM_Arrival3_Rows/iterations:10/manual_time");
  const double collect5 = ms("BM_Switch1_CollectSort/iterations:10/manual_time");
  const double rows5 = ms("BM_Switch2_Rows/iterations:10/manual_time");
  const double debugfs = ms("BM_DebugfsListing/iterations:10/manual_time");
  if (arrival < 0 || sw < 0 || debugfs <= 0) return;
  const double paint1 = g_paintMs.count("arrival") ? g_paintMs["arrival"] : 0;
  const double paint5 = g_paintMs.count("switch") ? g_paintMs["switch"] : 0;
  std::printf("\n%-24s %9s %9s %9s %9s %9s %9s\n", "ms", "scan", "collect", "rows", "paint", "rest", "whole");
  std::printf("%-24s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", "arrival (type 1)", scan, collect1, rows1, paint1,
              arrival - scan - collect1 - rows1 - paint1, arrival);
  std::printf("%-24s %9s %9.1f %9.1f %9.1f %9.1f %9.1f\n", "switch (type 5)", "-", collect5, rows5, paint5,
              sw - collect5 - rows5 - paint5, sw);
  std::printf("%-24s %59.1f\n", "arrival + switch", arrival + sw);
  std::printf("%-24s %59.1f\n", "debugfs ls -l, folders", debugfs);
  const double ratio = (arrival + sw) / debugfs;
  std::printf("%-24s %59.2f\n", "list / debugfs", ratio);
  std::printf("goal (under 200 ms and within 2x of debugfs): %s\n",
              arrival + sw < 200 && ratio <= 2 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "dummy", 1);
  benchmark::Initialize(&argc, argv);
  if (!MakeCard()) {
    std::fprintf(stderr, "could not make the card image\n");
    return 1;
  }
  // The viewer's profile goes to the work folder, the card is the image.
  const std::string config = g_dir + "/config";
  fs::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("VANTEL_DRIVES", g_image.c_str(), 1);
  if (!StartBenchToolkit(argc, argv)) return 1;
  int result = 0;
  {
    CVistrelDlg dlg;
    if (!dlg.Create()) {
      std::fprintf(stderr, "no window\n");
      return 1;
    }
    g_dlg = &dlg;
    RatioReporter reporter;
    dlg.CallAfter([&] {
      // The first arrival outside the timing: the card's files in the page cache.
      dlg.WatchCard();
      if (dlg.GetRowCount() <= 0) {
        std::fprintf(stderr, "the card was not listed\n");
        result = 1;
      } else {
        benchmark::RunSpecifiedBenchmarks(&reporter);
      }
      dlg.EndDialogLoop();
    });
    dlg.DoModal();
    g_dlg = nullptr;
    if (result == 0) PrintSummary(reporter);
  }
  benchmark::Shutdown();
  wxEntryCleanup();
  return result;
}
