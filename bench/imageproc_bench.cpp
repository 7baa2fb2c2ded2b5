// Image processing against OpenCV on the same data, in one run: the FFT of a
// 1024x1024 float image (as complex data for OpenCV) and the SVD of a
// 256x256 double matrix. Prints each OrbLib/OpenCV time ratio at the end.
// No goal is set: ours are radix-2 and Golub-Reinsch step by step, OpenCV's
// are vectorised mixed-radix and Jacobi codes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "orblib/NumericalRecipes.h"
#include "orblib/OrbImgFunc.h"
#include "ratio_reporter.h"

namespace {

constexpr int kFft = 1024, kSvd = 256;

// Built once: a 1024x1024 single-channel image of uniform values in [0,255) from a fixed seed, so
// every run transforms the same data.
const COrbImgFloat& OrbImage() {
  static COrbImgFloat img = [] {
    COrbImgFloat f(kFft, kFft, 1);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 255);
    for (int y = 0; y < kFft; ++y) {
      float* row = f.GetLine(y);
      for (int x = 0; x < kFft; ++x) row[x] = u(rng);
    }
    return f;
  }();
  return img;
}

// Copies the same values into the real plane and pairs it with a zero imaginary plane. cv::dft
// therefore gets a two-channel complex input that matches OrbImage.
const cv::Mat& CvImage() {
  static cv::Mat m = [] {
    const auto& f = OrbImage();
    cv::Mat re(kFft, kFft, CV_32F), out;
    for (int y = 0; y < kFft; ++y)
      for (int x = 0; x < kFft; ++x) re.at<float>(y, x) = f.GetLinePointerConst()[y][x];
    cv::Mat planes[] = {re, cv::Mat::zeros(kFft, kFft, CV_32F)};
    cv::merge(planes, 2, out);
    return out;
  }();
  return m;
}

// 256x256 doubles, uniform in [-1,1) from a fixed seed; both SVD benchmarks read this one matrix.
const cv::Mat& SvdMatrix() {
  static cv::Mat m = [] {
    cv::Mat a(kSvd, kSvd, CV_64F);
    cv::RNG rng(2);
    rng.fill(a, cv::RNG::UNIFORM, -1.0, 1.0);
    return a;
  }();
  return m;
}

void BM_OrbFFT(benchmark::State& state) {
  const auto& img = OrbImage();
  for (auto _ : state) {
    COrbImgFloat f = FFT(img);
    // DoNotOptimize keeps the transform's result from being dropped as unused.
    benchmark::DoNotOptimize(f.GetBufferConst());
  }
}
BENCHMARK(BM_OrbFFT)->Unit(benchmark::kMillisecond);

void BM_CvDFT(benchmark::State& state) {
  const cv::Mat& img = CvImage();
  for (auto _ : state) {
    cv::Mat out;
    cv::dft(img, out, cv::DFT_COMPLEX_OUTPUT);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_CvDFT)->Unit(benchmark::kMillisecond);

void BM_OrbSvdcmp(benchmark::State& state) {
  const cv::Mat& a = SvdMatrix();
  // u and v are allocated once with index ranges 1..kSvd. That is why the copy below uses +1
  // offsets and why w has kSvd+1 entries.
  double** u = NumericalRecipes::dmatrix(1, kSvd, 1, kSvd);
  double** v = NumericalRecipes::dmatrix(1, kSvd, 1, kSvd);
  std::vector<double> w(kSvd + 1);
  for (auto _ : state) {
    // svdcmp overwrites u with its result, so the input is copied back on each iteration while
    // timing is paused.
    state.PauseTiming();
    for (int i = 0; i < kSvd; ++i)
      for (int j = 0; j < kSvd; ++j) u[i + 1][j + 1] = a.at<double>(i, j);
    state.ResumeTiming();
    // A failure marks the benchmark as errored through SkipWithError.
    if (!NumericalRecipes::svdcmp(u, kSvd, kSvd, w.data(), v)) state.SkipWithError("svdcmp failed");
    benchmark::DoNotOptimize(w.data());
  }
  // Freed with the same index ranges they were allocated with.
  NumericalRecipes::free_dmatrix(v, 1, kSvd, 1, kSvd);
  NumericalRecipes::free_dmatrix(u, 1, kSvd, 1, kSvd);
}
BENCHMARK(BM_OrbSvdcmp)->Unit(benchmark::kMillisecond);

void BM_CvSvd(benchmark::State& state) {
  const cv::Mat& a = SvdMatrix();
  for (auto _ : state) {
    cv::Mat w, u, vt;
    cv::SVD::compute(a, w, u, vt);
    benchmark::DoNotOptimize(w.data);
  }
}
BENCHMARK(BM_CvSvd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter records each benchmark's time, so the ratios can be printed after all benchmarks
  // have run. Each ratio is looked up by benchmark name, the first over the second.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("FFT 1024x1024", "BM_OrbFFT", "BM_CvDFT");
  reporter.PrintRatio("SVD 256x256 double", "BM_OrbSvdcmp", "BM_CvSvd");
  // Shutdown comes after the ratios because the reporter's recorded times are read first.
  benchmark::Shutdown();
  return 0;
}
