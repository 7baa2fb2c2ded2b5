// Five 1920x1080 30 fps channels of 10 s each, decoded and scaled to 640x360
// frame slots by CDecoder, against `ffmpeg -threads 1` decoding the same
// streams to null. Prints frames per second of both and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "av_h264_fixture.h"
#include "decoder.h"

namespace {

constexpr int kChannels = 5;
constexpr int kFrames = 300;  // 10 s at 30 fps

// Encodes the five test channels on the first call and keeps them for both benchmarks. A channel
// that fails to encode is only reported on stderr, and its entry stays default-constructed.
std::vector<H264Fixture>& Streams() {
  static std::vector<H264Fixture> streams = [] {
    std::vector<H264Fixture> s(kChannels);
    const std::string dir = (std::filesystem::temp_directory_path() / "vantel_av_bench").string();
    std::filesystem::create_directories(dir);
    const char* sources[kChannels] = {"testsrc2", "smptehdbars", "testsrc", "mandelbrot",
                                      "rgbtestsrc"};
    for (int c = 0; c < kChannels; ++c) {
      if (!MakeH264(dir, "hd" + std::to_string(c), sources[c], 1920, 1080, kFrames, 30, &s[c]))
        std::fprintf(stderr, "could not encode channel %d\n", c);
    }
    return s;
  }();
  return streams;
}

// Written by the two benchmarks and read by main once they have finished; each stays zero when its
// benchmark is not run.
double g_decoderFps = 0;
double g_ffmpegFps = 0;

void BM_CDecoderFiveChannels(benchmark::State& state) {
  auto& streams = Streams();
  CDecoder decoder;
  std::vector<HWND> slots;
  // Each channel draws into its own headless 640x360 slot, created once outside the timed loop.
  for (int c = 0; c < kChannels; ++c) slots.push_back(CFrameSlot::CreateHeadless(640, 360));
  int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    // Opening and closing fall outside the timed span; only the decode loop adds to seconds.
    decoder.OpenAll();
    const auto start = std::chrono::steady_clock::now();
    // Frame i of every channel goes before frame i+1 of any channel, which interleaves the five
    // streams. Only calls that return true are counted, so all 1500 frames decoded in 10 s give
    // 150 fps.
    for (int i = 0; i < kFrames; ++i)
      for (int c = 0; c < kChannels; ++c) {
        const auto& unit = streams[c].units[i];
        if (decoder.DecodeAndShow(c, slots[c], unit.data(), (int32_t)unit.size(), true)) ++frames;
      }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    decoder.CloseAll();
  }
  g_decoderFps = frames / seconds;
  state.counters["fps"] = g_decoderFps;
}

void BM_FfmpegCliFiveChannels(benchmark::State& state) {
  auto& streams = Streams();
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < kChannels; ++c) {
      // Each channel runs as a separate ffmpeg process, so process start-up is inside the timed
      // span, and each run is credited with all kFrames frames.
      RunCommand("ffmpeg -v error -threads 1 -i '" + streams[c].path + "' -f null -");
      frames += kFrames;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_ffmpegFps = frames / seconds;
  state.counters["fps"] = g_ffmpegFps;
}

BENCHMARK(BM_CDecoderFiveChannels)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliFiveChannels)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratio needs both rates; if a filter runs only one benchmark, no line is printed.
  if (g_decoderFps > 0 && g_ffmpegFps > 0)
    std::printf("CDecoder %.1f fps, ffmpeg -threads 1 %.1f fps, ratio %.2f\n", g_decoderFps,
                g_ffmpegFps, g_decoderFps / g_ffmpegFps);
  return 0;
}
