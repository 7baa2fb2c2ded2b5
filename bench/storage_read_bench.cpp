// Reads a 256 MiB recording from a card image through CE2WStorage::ReadFileRun
// with the reader's 10 ms pause after each run and with the pause set to 0,
// against `debugfs -R "dump"` of the same file and `cat` of the whole image.
// Prints MiB/s of each and the ratios against debugfs and cat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "storage/e2w_storage.h"

namespace {

// 256 MiB of file data. Record uses this size as the default byte count for each rate.
constexpr uint64_t kFileBytes = 256ull << 20;
// 1 MiB is sector 2048 at 512 bytes per sector. This matches the sfdisk start, and debugfs and
// mke2fs get it as a byte offset.
constexpr uint64_t kPartOffset = 1ull << 20;
// A 300 MiB filesystem, room for the 256 MiB file plus ext4 metadata. Doubled, it gives the
// partition's size in 512-byte sectors.
constexpr uint64_t kFsKiB = 300 * 1024;

// Set by MakeCard before any benchmark runs. The map is keyed by display name, and each iteration
// overwrites it, so the last iteration's rate is what main prints.
std::string g_dir, g_image;
std::map<std::string, double> g_mibPerSecond;

// mke2fs, sfdisk and debugfs live in sbin, which an ordinary user's PATH may lack.
int Shell(const std::string& command) {
  // Returns the system() status, which callers treat as success only when it is 0.
  return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\"; " + command).c_str());
}

// Writes the file into a directory tree, makes a sparse image, partitions it and builds ext4 from
// the tree with mke2fs -d.
bool MakeCard() {
  g_dir = MakePrivateTempDir("vantel-storage-bench");
  if (g_dir.empty()) return false;
  const std::string tree = g_dir + "/tree/mov/normal";
  std::filesystem::create_directories(tree);
  {
    // Non-zero data throughout, so that no block is stored as a hole.
    std::ofstream out(tree + "/long.mp4", std::ios::binary);
    std::vector<char> chunk(1 << 20);
    uint32_t x = 12345;
    for (uint64_t done = 0; done < kFileBytes; done += chunk.size()) {
      for (auto& c : chunk) {
        // A linear congruential step. Setting the low bit of each output byte keeps every byte
        // non-zero.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>((x >> 24) | 1);
      }
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  g_image = g_dir + "/card.img";
  const std::string sectors = std::to_string(kFsKiB * 2);
  // The steps run in order and stop at the first failure.
  const bool ok =
      Shell("truncate -s " + std::to_string(kPartOffset + kFsKiB * 1024) + " '" + g_image + "'") == 0 &&
      Shell("printf 'start=2048, size=" + sectors + ", type=83\\n' | sfdisk -q '" + g_image + "'") == 0 &&
      Shell("mke2fs -q -F -t ext4 -b 4096 -O extent,flex_bg,64bit,metadata_csum -E offset=" +
            std::to_string(kPartOffset) + " -d '" + g_dir + "/tree' '" + g_image + "' " + std::to_string(kFsKiB) +
            "k") == 0;
  // The tree is removed even on failure. It is only the source for mke2fs.
  std::filesystem::remove_all(g_dir + "/tree");
  // Sets VANTEL_DRIVES to the image path before any CE2WStorage is created.
  setenv("VANTEL_DRIVES", g_image.c_str(), 1);
  return ok;
}

// Example: 256 MiB read in 2 s records 128 MiB/s.
void Record(benchmark::State& state, const std::string& name, double seconds, uint64_t bytes = kFileBytes) {
  const double mib = static_cast<double>(bytes) / (1 << 20);
  g_mibPerSecond[name] = mib / seconds;
  state.counters["MiB/s"] = mib / seconds;
}

void ReadThroughManager(benchmark::State& state, uint32_t pause, const char* name) {
  CE2WStorage storage;
  {
    // The scan's log lines are the reader's own output; keep them off the report.
    std::fflush(stdout);
    // Points descriptor 1 at /dev/null for the scan, then restores it. The flushes send buffered
    // output to the right target on each side of the swap.
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    storage.Rescan();
    storage.ScanPartition(storage.GetPartitionCount() - 1);
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, 1);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
  }
  // std::max keeps a negative count from becoming a huge size.
  std::vector<E2WFileInfo> table(static_cast<size_t>(std::max(0, storage.GetTotalFileCount())));
  // An empty table or a non-zero return from GetAllFileInfos both skip the benchmark.
  if (table.empty() || storage.GetAllFileInfos(table.data()) != 0) {
    state.SkipWithError("card not found");
    return;
  }
  // The card holds one file, long.mp4, so it is taken as the first entry.
  const E2WFileInfo& info = table[0];
  // Holds 2048 blocks of info.nBlockSize bytes, the most that one ReadFileRun call is asked for.
  std::vector<uint8_t> buffer(static_cast<size_t>(2048 * info.nBlockSize));
  // The old pause is kept and restored after the loop, so the next benchmark starts from the
  // reader's setting.
  const uint32_t old = SetReadSectorsPause(pause);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint64_t block = 0;
    while (block < info.nBlockCount) {
      uint64_t count = 0;
      // Stops on an error or on zero blocks returned; otherwise block would not advance and the
      // loop would never end.
      if (storage.ReadFileRun(info.pNode, buffer.data(), block, 2048, &count) < 0 || count == 0) break;
      block += count;
    }
    benchmark::DoNotOptimize(buffer.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Record(state, name, seconds);
  }
  SetReadSectorsPause(old);
}

void BM_ReadFileRun_Pause10ms(benchmark::State& state) { ReadThroughManager(state, 10, "ReadFileRun, 10 ms pause"); }
void BM_ReadFileRun_Pause0(benchmark::State& state) { ReadThroughManager(state, 0, "ReadFileRun, no pause"); }

// Times the whole shell run, including the start of sh and the command.
void TimeCommand(benchmark::State& state, const std::string& command, const char* name,
                 uint64_t bytes = kFileBytes) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (Shell(command) != 0) {
      state.SkipWithError("command failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Record(state, name, seconds, bytes);
  }
}

// Dumps into the temp directory. The image's ?offset= suffix points debugfs at the partition.
void BM_DebugfsDump(benchmark::State& state) {
  TimeCommand(state,
              "debugfs -R 'dump /mov/normal/long.mp4 " + g_dir + "/dump.bin' '" + g_image +
                  "?offset=" + std::to_string(kPartOffset) + "' >/dev/null 2>&1",
              "debugfs dump");
}

// The image size is read when the benchmark runs, after MakeCard has made it.
void BM_CatImage(benchmark::State& state) {
  // The whole image, rated by its own size.
  TimeCommand(state, "cat '" + g_image + "' > /dev/null", "cat of the image",
              std::filesystem::file_size(g_image));
}

}  // namespace

// Three iterations, each timed by SetIterationTime rather than the framework's clock.
BENCHMARK(BM_ReadFileRun_Pause10ms)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileRun_Pause0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugfsDump)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatImage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The card is built after Initialize has taken its flags, and before any benchmark needs
  // g_image.
  if (!MakeCard()) {
    std::fprintf(stderr, "could not build the card image\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A rate that was not recorded counts as 0, and its ratio column then prints 0.
  const double dump = g_mibPerSecond.count("debugfs dump") ? g_mibPerSecond["debugfs dump"] : 0;
  const double cat = g_mibPerSecond.count("cat of the image") ? g_mibPerSecond["cat of the image"] : 0;
  std::printf("\n%-28s %10s %12s %10s\n", "reader", "MiB/s", "vs debugfs", "vs cat");
  // The map is sorted by name, so the rows print alphabetically, not in run order.
  for (const auto& [name, rate] : g_mibPerSecond)
    std::printf("%-28s %10.1f %12.2f %10.2f\n", name.c_str(), rate, dump > 0 ? rate / dump : 0,
                cat > 0 ? rate / cat : 0);
  std::filesystem::remove_all(g_dir);
  return 0;
}
