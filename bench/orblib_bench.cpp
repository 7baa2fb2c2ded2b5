// OrbLib against OpenCV on the same work, in one run: a converting copy of a
// 1920x1080 3-channel 8-bit image to float and back, and a JPEG save/load
// round trip. Prints each OrbLib/OpenCV time ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "orblib/orbimgtempl.h"
#include "ratio_reporter.h"

namespace {

// Both libraries work on one full HD frame of 3 interleaved 8-bit channels.
constexpr int kW = 1920, kH = 1080;

// Builds the frame once on first call: each byte is (x/4 + y/3 + 50*c) & 0xFF, so at x=8, y=3, c=1
// it is 2 + 1 + 50 = 53, a gradient rather than a flat image so JPEG has detail to encode.
const COrbImgTempl<unsigned char, 8>& OrbFrame() {
  static COrbImgTempl<unsigned char, 8> img = [] {
    COrbImgTempl<unsigned char, 8> f(kW, kH, 3);
    for (int y = 0; y < kH; ++y) {
      unsigned char* row = f.GetLine(y);
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<unsigned char>((x / 4 + y / 3 + 50 * c) & 0xFF);
    }
    return f;
  }();
  return img;
}

// Made from OrbFrame so both libraries are given identical pixels.
const cv::Mat& CvFrame() {
  static cv::Mat m = [] {
    const auto& f = OrbFrame();
    cv::Mat out(kH, kW, CV_8UC3);
    // Copies row by row because the Orb rows lie GetWidthStep bytes apart, and only kW*3 bytes of
    // each are pixels.
    for (int y = 0; y < kH; ++y) std::memcpy(out.ptr(y), f.GetBufferConst() + size_t(y) * f.GetWidthStep(), kW * 3);
    return out;
  }();
  return m;
}

// mkdtemp makes a fresh directory once per run, and both round trips write into it; if it fails,
// /tmp itself is used.
std::string TempDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/orblib_bench.XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Times one assignment to a float image and one back to 8 bits; DoNotOptimize keeps the result
// from being dropped.
void BM_OrbConvertToFloatAndBack(benchmark::State& state) {
  const auto& src = OrbFrame();
  for (auto _ : state) {
    COrbImgTempl<float, 32> f;
    f = src;  // converting deep copy
    COrbImgTempl<unsigned char, 8> back;
    back = f;
    benchmark::DoNotOptimize(back.GetBufferConst());
  }
}
BENCHMARK(BM_OrbConvertToFloatAndBack)->Unit(benchmark::kMillisecond);

void BM_CvConvertToFloatAndBack(benchmark::State& state) {
  const cv::Mat& src = CvFrame();
  for (auto _ : state) {
    cv::Mat f, back;
    // convertTo keeps the 3 channels and, going back to CV_8U, saturates each value.
    src.convertTo(f, CV_32F);
    f.convertTo(back, CV_8U);
    benchmark::DoNotOptimize(back.data);
  }
}
BENCHMARK(BM_CvConvertToFloatAndBack)->Unit(benchmark::kMillisecond);

void BM_OrbJpegRoundTrip(benchmark::State& state) {
  const auto& src = OrbFrame();
  const std::string name = TempDir() + "/orb.jpg";
  for (auto _ : state) {
    // The name goes through "%s" so that a '%' in the path is never read as a format.
    if (!src.SaveImage("%s", name.c_str())) state.SkipWithError("save failed");
    COrbImgTempl<unsigned char, 8> back;
    if (!back.LoadImage("%s", name.c_str())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(back.GetBufferConst());
  }
}
BENCHMARK(BM_OrbJpegRoundTrip)->Unit(benchmark::kMillisecond);

void BM_CvJpegRoundTrip(benchmark::State& state) {
  const cv::Mat& src = CvFrame();
  const std::string name = TempDir() + "/cv.jpg";
  for (auto _ : state) {
    if (!cv::imwrite(name, src)) state.SkipWithError("save failed");
    // IMREAD_UNCHANGED reads the file back as it was written, without a colour conversion.
    cv::Mat back = cv::imread(name, cv::IMREAD_UNCHANGED);
    benchmark::DoNotOptimize(back.data);
  }
}
BENCHMARK(BM_CvJpegRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter keeps each run's time so that PrintRatio can divide the OrbLib figure by the
  // OpenCV one after all runs.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("convert to float and back", "BM_OrbConvertToFloatAndBack",
                      "BM_CvConvertToFloatAndBack");
  reporter.PrintRatio("JPEG save and load", "BM_OrbJpegRoundTrip", "BM_CvJpegRoundTrip");
  // Both images are removed before the directory, which rmdir can only delete when empty.
  std::remove((TempDir() + "/orb.jpg").c_str());
  std::remove((TempDir() + "/cv.jpg").c_str());
  rmdir(TempDir().c_str());
  benchmark::Shutdown();
  return 0;
}
