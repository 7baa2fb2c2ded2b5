// Scans a 200 MB recording in memory and, in the same run, makes one memchr
// pass over the same bytes as the ceiling; reports MB/s and the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demuxer/recscan.h"
#include "recgen/recgen.h"

namespace {

// 200 MiB, which is 209,715,200 bytes. The copy loop stops at the first size at or above it, so
// the recording can run past it by up to one copy of the media plus the moov.
constexpr size_t kTarget = 200u << 20;

// A generated recording whose media data is repeated up to 200 MB (the mdat
// size is patched; the moov follows).
const std::vector<uint8_t>& Recording() {
  // Built once, on the first call, and shared by both benchmarks and the reporter. It stays empty
  // if the temp directory or the generator fails, and each benchmark then skips.
  static const std::vector<uint8_t> rec = [] {
    std::vector<uint8_t> out;
    char dir[] = "/tmp/vantel-scanbench-XXXXXX";
    if (!mkdtemp(dir)) return out;
    tRecGenOptions o;
    o.nChannels = 5;
    o.nSeconds = 10;
    o.nWidth = 640;
    o.nHeight = 360;
    o.nFps = 30;
    o.strOutput = std::string(dir) + "/bench.mp4";
    tRecGenResult r;
    if (!RecGenWrite(o, &r)) {
      std::fprintf(stderr, "generator: %s\n", r.strError.c_str());
      return out;
    }
    std::ifstream in(o.strOutput, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // nMedia keeps the file up to and including the mdat's 8-byte header (size and type). The
    // bytes from there to the moov offset are the media payload that gets repeated.
    const size_t nMedia = size_t(r.nMdatOffset) + 8, nMoov = size_t(r.nMoovOffset);
    out.assign(file.begin(), file.begin() + long(nMedia));
    while (out.size() < kTarget) out.insert(out.end(), file.begin() + long(nMedia), file.begin() + long(nMoov));
    // The new mdat size counts from its header to the end of the repeated media. The moov is not
    // appended yet, so it is not counted, and about 200 MiB fits in 32 bits.
    const uint32_t nSize = uint32_t(out.size() - size_t(r.nMdatOffset));
    // Writes the size big-endian: i = 0 puts bits 24..31 into the header's first byte, and i = 3
    // puts the low byte into its fourth.
    for (int i = 0; i < 4; ++i) out[size_t(r.nMdatOffset) + size_t(i)] = uint8_t(nSize >> (24 - 8 * i));
    out.insert(out.end(), file.begin() + long(nMoov), file.end());
    // The recording is already in memory, so the generated files and the directory are removed.
    for (const std::string& f : {o.strOutput, r.strPlan, r.strMp3}) unlink(f.c_str());
    for (const std::string& f : r.channelStreams) unlink(f.c_str());
    rmdir(dir);
    return out;
  }();
  return rec;
}


void BM_MemchrPass(benchmark::State& state) {
  const auto& rec = Recording();
  if (rec.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  // The rarest byte value, so that memchr runs through nearly all of it.
  std::vector<size_t> counts(256);
  // Byte histogram over the whole recording, built once, outside the timed loop.
  for (uint8_t b : rec) ++counts[b];
  int nRare = 0;
  // Starts from value 0 and replaces it only on a strictly smaller count, so on a tie the lowest
  // byte value wins.
  for (int v = 1; v < 256; ++v)
    if (counts[size_t(v)] < counts[size_t(nRare)]) nRare = v;
  size_t nHits = 0;
  for (auto _ : state) {
    const uint8_t* p = rec.data();
    const uint8_t* pEnd = p + rec.size();
    while (p < pEnd) {
      // Each hit restarts memchr one byte past the hit. A null return ends the pass, so each
      // iteration covers every byte once.
      const void* q = std::memchr(p, nRare, size_t(pEnd - p));
      if (!q) break;
      ++nHits;
      p = static_cast<const uint8_t*>(q) + 1;
    }
    benchmark::DoNotOptimize(nHits);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.size()));
}

void BM_Scan(benchmark::State& state) {
  const auto& rec = Recording();
  if (rec.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  // Each NextChunk call gets this 1 MiB buffer to fill.
  std::vector<uint8_t> buf(1 << 20);
  size_t nChunks = 0;
  for (auto _ : state) {
    CRecScanner s;
    // The last two arguments span the whole recording, with the end given as its last byte's
    // offset.
    s.Init(rec.data(), int64_t(rec.size()), 0, int64_t(rec.size()) - 1);
    RecScanChunk c;
    while (s.NextChunk(buf.data(), int32_t(buf.size()), &c) >= RECSCAN_CHUNK) ++nChunks;
    benchmark::DoNotOptimize(nChunks);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.size()));
  // nChunks adds up over all iterations, so dividing by the iteration count gives chunks per scan.
  state.counters["chunks"] = double(nChunks) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_MemchrPass)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A reporter that adds the scan's speed against the memchr ceiling.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the normal table first, then the ratio line.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double fSec = run.GetAdjustedRealTime() / 1e3;  // milliseconds per iteration
      // The adjusted time is in milliseconds, so it is divided down to seconds. Example: 200 MiB
      // in 0.05 s gives 4000 MB/s.
      const double fMBs = fSec > 0 ? double(Recording().size()) / (1 << 20) / fSec : 0;
      if (run.benchmark_name().find("MemchrPass") != std::string::npos) m_fMemchr = fMBs;
      // Needs MemchrPass reported before Scan, which is their registration order. The name
      // MemchrPass does not contain "Scan", so it never matches here.
      if (run.benchmark_name().find("Scan") != std::string::npos && m_fMemchr > 0)
        std::printf("scan %.0f MB/s, memchr ceiling %.0f MB/s, ratio %.3f\n", fMBs, m_fMemchr,
                    fMBs / m_fMemchr);
    }
  }

 private:
  // Stays 0 when MemchrPass did not run, and then no ratio line is printed.
  double m_fMemchr = 0;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
