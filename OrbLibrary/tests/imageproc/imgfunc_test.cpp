/*
 * Checks the image functions against OpenCV: FFT and IFFT with padding, magnitude and phase,
 * connected-component labelling, Gabor kernels, polar remap tables, convolution kernels parsed
 * from text, and grey/colour conversion. Each test builds seeded inputs, converts results to
 * double cv::Mat with the helpers below, and compares them with cv::dft, cv::connectedComponents
 * and similar within explicit float tolerances. A CaptureReports object collects the library's
 * error reports. Success cases expect zero reports, and failure cases expect an empty result plus
 * a report containing a given text.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "capture.h"
#include "orblib/OrbImgFunc.h"

namespace {

// Channels stay interleaved, so channel c of pixel x lands at column x * channels + c of the
// matrix row.
cv::Mat ToCv(const COrbImgFloat& img) {
  cv::Mat m(img.GetYSize(), img.GetXSize(), CV_64FC(img.GetCSize()));
  for (int y = 0; y < img.GetYSize(); ++y)
    for (int x = 0; x < img.GetXSize(); ++x)
      for (int c = 0; c < img.GetCSize(); ++c)
        m.ptr<double>(y)[x * img.GetCSize() + c] = img(x, y, c);
  return m;
}

// A fixed seed gives the same values on every run, which keeps failures reproducible. The values
// lie in [-1, 1), so the round-trip tolerance below needs no extra scale factor.
COrbImgFloat RandomImage(int w, int h, int c, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  COrbImgFloat img(w, h, c);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < c; ++ch) img(x, y, ch) = u(rng);
  return img;
}

// The padded input as a complex double matrix.
cv::Mat PaddedComplex(const COrbImgFloat& in, int w, int h) {
  // The input sits at the top-left of a zero w x h field. Channel c goes to part c of a Vec2d, so
  // a one-channel image gets a zero imaginary part and more than two channels cannot be held.
  cv::Mat m = cv::Mat::zeros(h, w, CV_64FC2);
  for (int y = 0; y < in.GetYSize(); ++y)
    for (int x = 0; x < in.GetXSize(); ++x)
      for (int c = 0; c < in.GetCSize(); ++c) m.at<cv::Vec2d>(y, x)[c] = in(x, y, c);
  return m;
}

TEST(Fft, GetFFTSizeInIntegers) {
  // Each pair is input and the expected FFT size: the smallest power of two at or above the input.
  // Inputs of zero or less expect 1. Inputs of 2^30 + 1 and INT_MAX expect 0, because the next
  // power, 2^31, does not fit an int.
  const int cases[][2] = {{1, 1}, {5, 8}, {256, 256}, {257, 512}, {0, 1}, {-7, 1}, {2, 2},
                          {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}, {INT_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(c[1], GetFFTSize(c[0])) << c[0];
}

TEST(Fft, OnesGiveOneSpikeAndBack) {
  CaptureReports capture;
  COrbImgFloat ones(8, 4, 1);
  ones.Assign(1.0f);
  COrbImgFloat f = FFT(ones);
  ASSERT_EQ(8, f.GetXSize());
  ASSERT_EQ(4, f.GetYSize());
  // The transform always yields two channels, real then imaginary, even from a one-channel source.
  ASSERT_EQ(2, f.GetCSize());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // The forward transform is unnormalised, so the zero-frequency term is the sum of the 8 * 4
      // ones, 32, and every other term is 0.
      EXPECT_EQ(x == 0 && y == 0 ? 32.0f : 0.0f, f(x, y, 0));
      EXPECT_EQ(0.0f, f(x, y, 1));
    }
  // IFFT divides by the 32 samples, so each value comes back as exactly 1 with a zero imaginary
  // part.
  COrbImgFloat back = IFFT(f);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(1.0f, back(x, y, 0));
      EXPECT_EQ(0.0f, back(x, y, 1));
    }
  EXPECT_EQ(0u, capture.Count());
}

TEST(Fft, MatchesTheOracleAlongBothAxes) {
  CaptureReports capture;
  struct Case {
    int w, h, c, xs, ys;
  } cases[] = {{16, 8, 1, 16, 8}, {8, 8, 2, 8, 8}, {5, 3, 2, 8, 4}, {30, 17, 1, 32, 32}, {1, 1, 1, 1, 1}};
  for (const auto& c : cases) {
    const COrbImgFloat in = RandomImage(c.w, c.h, c.c, unsigned(c.w * 100 + c.h));
    const cv::Mat before = ToCv(in);
    const cv::Mat x = PaddedComplex(in, c.xs, c.ys);
    // The rounding error of an FFT grows with log2 of the sample count. For 32 x 32 this is
    // log2(1024) = 10, and for 1 x 1 it is log2(1) = 0, clamped to 1.
    const double lg = std::max(1.0, std::log2(double(c.xs) * c.ys));
    for (int isign : {1, -1}) {
      COrbImgFloat got = isign == 1 ? FFT(in, c.xs, c.ys) : IFFT(in, c.xs, c.ys);
      cv::Mat want;
      // FFT is compared with OpenCV's unscaled inverse DFT, so its exponent sign is the opposite
      // of cv::dft's forward one. IFFT is compared with the forward DFT divided by xs * ys.
      cv::dft(x, want, (isign == 1 ? cv::DFT_INVERSE : 0) | cv::DFT_COMPLEX_OUTPUT);
      if (isign == -1) want /= double(c.xs) * c.ys;
      double scale;
      // reshape(1) puts real and imaginary parts in separate columns, so scale is the largest
      // absolute part of either kind.
      cv::minMaxLoc(cv::abs(want.reshape(1)), nullptr, &scale);
      EXPECT_LE(cv::norm(ToCv(got) - want, cv::NORM_INF), 8 * FLT_EPSILON * lg * scale)
          << c.w << "x" << c.h << " " << isign;
    }
    // Never changes its input, even when no padding is needed.
    EXPECT_EQ(0, cv::norm(ToCv(in) - before, cv::NORM_INF));
    // The round trip is compared with the padded complex input, so the padding must return as
    // zeros and the imaginary parts as 0.
    COrbImgFloat round = IFFT(FFT(in, c.xs, c.ys));
    EXPECT_LE(cv::norm(ToCv(round) - x, cv::NORM_INF), 8 * FLT_EPSILON * lg);
  }
  EXPECT_EQ(0u, capture.Count());
}

TEST(Fft, FailedChecksGiveAnEmptyImage) {
  CaptureReports capture;
  const COrbImgFloat in = RandomImage(8, 4, 1, 1);
  const COrbImgFloat three(4, 4, 3);
  struct Case {
    COrbImgFloat got;
    const char* text;
  } cases[] = {
      {FFT(in, 6, 4), "XSize must be an integer power of 2"},
      {FFT(in, 8, 0), "YSize must be an integer power of 2"},
      {FFT(in, 4, 4), "XSize >= input.GetXSize()"},
      {IFFT(in, 8, 2), "YSize >= input.GetYSize()"},
      {FFT(three), "2 >= input.GetCSize()"},
      {Magnitude(in), "Wrong Input Image"},
      {Phase(three), "Wrong Input Image"},
  };
  // Each failed check must give an empty image and a report carrying its text. Magnitude rejects
  // the one-channel input and Phase rejects the three-channel one.
  for (const auto& c : cases) {
    EXPECT_TRUE(c.got.IsEmpty()) << c.text;
    EXPECT_TRUE(capture.AnyContains(c.text)) << c.text;
  }
}

TEST(Fft, MagnitudeAndPhaseMatchTheOracle) {
  const COrbImgFloat z = RandomImage(13, 7, 2, 3);
  const cv::Mat zc = ToCv(z);
  cv::Mat parts[2];
  cv::split(zc, parts);
  cv::Mat mag, ph;
  cv::magnitude(parts[0], parts[1], mag);
  cv::phase(parts[0], parts[1], ph);
  const cv::Mat m = ToCv(Magnitude(z)), p = ToCv(Phase(z));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      const double want = mag.at<double>(y, x);
      // The magnitude tolerance is relative: two float epsilons of the expected value.
      EXPECT_NEAR(want, m.at<double>(y, x), 2 * FLT_EPSILON * want);
      // The difference is folded into [-pi, pi], so results that differ only by whole turns of 2
      // pi compare as equal, whatever range each side reports.
      double d = std::fmod(p.at<double>(y, x) - ph.at<double>(y, x), 2 * M_PI);
      if (d > M_PI) d -= 2 * M_PI;
      if (d < -M_PI) d += 2 * M_PI;
      // The phases may differ by at most 0.3 degrees, expressed in radians.
      EXPECT_LE(std::fabs(d), 0.3 * M_PI / 180);
    }
}

// ---- labelling ----

COrbImgByte FromMask(const cv::Mat& mask) {
  // Copying row by row with each side's own row pointer means the two row strides never need to
  // match. The mask must be one-channel 8-bit.
  COrbImgByte img(mask.cols, mask.rows, 1);
  for (int y = 0; y < mask.rows; ++y)
    std::memcpy(img.GetLine(y), mask.ptr<unsigned char>(y), size_t(mask.cols));
  return img;
}

// Same partition as the oracle, our numbers in raster order of first pixels.
void CheckLabels(const cv::Mat& mask, bool cross, const char* name) {
  COrbImgLabel labels;
  const int n = Labelling(FromMask(mask), labels, cross);
  cv::Mat want;
  // connectedComponents counts the background as label 0, hence the minus 1. cross selects
  // 4-connectivity, otherwise 8.
  const int wantN = cv::connectedComponents(mask, want, cross ? 4 : 8, CV_32S) - 1;
  ASSERT_EQ(wantN, n) << name;
  std::map<int, int> ours, theirs;
  int next = 1;
  for (int y = 0; y < mask.rows; ++y) {
    const int* l = labels.GetLinePointerConst()[y];
    for (int x = 0; x < mask.cols; ++x) {
      const int a = l[x], b = want.at<int>(y, x);
      ASSERT_EQ(a == 0, b == 0) << name;
      if (a == 0) continue;
      // emplace keeps the first pairing seen, so the two maps together require a one-to-one match
      // between our labels and the oracle's.
      auto ia = ours.emplace(a, b).first;
      auto ib = theirs.emplace(b, a).first;
      ASSERT_EQ(b, ia->second) << name;
      ASSERT_EQ(a, ib->second) << name;
      // A new label must equal next. If a pixel labelled 3 is met before any pixel labelled 2,
      // next is still 2 and the assertion fails.
      if (a >= next) {
        ASSERT_EQ(next, a) << name;  // first seen in raster order
        ++next;
      }
    }
  }
}

TEST(Labelling, MatchesTheOracleOnRandomShapes) {
  CaptureReports capture;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    // The row count varies from 38 to 43 with the seed. Odd seeds threshold at 128 and even seeds
    // at 90, which gives denser masks.
    cv::Mat noise(37 + seed, 53, CV_8U), mask;
    cv::randu(noise, 0, 256);
    mask = noise > (seed % 2 ? 128 : 90);
    CheckLabels(mask, true, "random 4");
    CheckLabels(mask, false, "random 8");
  }
  EXPECT_EQ(0u, capture.Count());
}

TEST(Labelling, DiagonalsRingsAndSpirals) {
  cv::Mat diag = cv::Mat::zeros(3, 3, CV_8U);
  // Two pixels touching only at a corner form one component under 8-connectivity and two under
  // 4-connectivity.
  diag.at<unsigned char>(0, 0) = diag.at<unsigned char>(1, 1) = 1;
  COrbImgLabel labels;
  EXPECT_EQ(1, Labelling(FromMask(diag), labels, false));
  EXPECT_EQ(2, Labelling(FromMask(diag), labels, true));

  cv::Mat ring = cv::Mat::zeros(20, 20, CV_8U);
  // A ring of thickness 2 stays one component under both connectivities and encloses a background
  // hole at its centre.
  cv::circle(ring, {10, 10}, 7, 255, 2);
  for (bool cross : {true, false}) {
    ASSERT_EQ(1, Labelling(FromMask(ring), labels, cross));
    EXPECT_EQ(0, labels(10, 10));  // the hole is background
    CheckLabels(ring, cross, "ring");
  }
  // A square spiral one pixel wide, touching the image border.
  cv::Mat spiral = cv::Mat::zeros(101, 101, CV_8U);
  int x0 = 0, y0 = 0, x1 = 100, y1 = 100;
  while (x0 <= x1 && y0 <= y1) {
    for (int x = x0; x <= x1; ++x) spiral.at<unsigned char>(y0, x) = 1;
    for (int y = y0; y <= y1; ++y) spiral.at<unsigned char>(y, x1) = 1;
    for (int x = x1; x >= x0; --x) spiral.at<unsigned char>(y1, x) = 1;
    for (int y = y1; y >= y0 + 2; --y) spiral.at<unsigned char>(y, x0) = 1;
    if (x0 + 1 <= x1) spiral.at<unsigned char>(y0 + 2, x0 + 1) = 1;
    x0 += 2;
    y0 += 2;
    x1 -= 2;
    y1 -= 2;
  }
  CheckLabels(spiral, true, "spiral 4");
  CheckLabels(spiral, false, "spiral 8");
}

TEST(Labelling, LargeMazeWithoutRecursion) {
  // A perfect maze of 1999 x 1999 cells: one component of about 8 million
  // pixels whose walk goes millions of steps deep.
  const int cells = 1999, size = 2 * cells + 1;
  cv::Mat maze = cv::Mat::zeros(size, size, CV_8U);
  // seen is indexed by cell, cy * cells + cx. Cell (cx, cy) sits at pixel (2 * cx + 1, 2 * cy +
  // 1), and the even rows and columns between cells are walls.
  std::vector<char> seen(size_t(cells) * cells, 0);
  std::vector<int> stack = {0};
  seen[0] = 1;
  maze.at<unsigned char>(1, 1) = 1;
  std::mt19937 rng(42);
  // This is a depth-first backtracker with an explicit stack. It carves a passage to a random
  // unvisited neighbour, or pops when none is left, so every cell joins one tree.
  while (!stack.empty()) {
    const int c = stack.back(), cx = c % cells, cy = c / cells;
    int options[4], n = 0;
    const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    for (int d = 0; d < 4; ++d) {
      const int nx = cx + dx[d], ny = cy + dy[d];
      if (nx >= 0 && ny >= 0 && nx < cells && ny < cells && !seen[size_t(ny) * cells + nx]) options[n++] = d;
    }
    if (n == 0) {
      stack.pop_back();
      continue;
    }
    const int d = options[rng() % n], nx = cx + dx[d], ny = cy + dy[d];
    seen[size_t(ny) * cells + nx] = 1;
    // This opens the wall pixel halfway between the current cell and the chosen neighbour.
    maze.at<unsigned char>(2 * cy + 1 + dy[d], 2 * cx + 1 + dx[d]) = 1;
    maze.at<unsigned char>(2 * ny + 1, 2 * nx + 1) = 1;
    stack.push_back(ny * cells + nx);
  }
  COrbImgLabel labels;
  EXPECT_EQ(1, Labelling(FromMask(maze), labels, true));
  EXPECT_EQ(1, Labelling(FromMask(maze), labels, false));
  // The far corner cell (size - 2, size - 2) must share label 1, and the border pixel (0, 0) is a
  // wall and stays 0.
  EXPECT_EQ(1, labels(size - 2, size - 2));
  EXPECT_EQ(0, labels(0, 0));
}

TEST(Labelling, BadSourcesReport) {
  CaptureReports capture;
  COrbImgLabel labels;
  COrbImgByte colour(4, 4, 3);
  colour.Assign(1);
  // A three-channel source returns 0 components and a report, yet the label image is still sized
  // to the source and cleared.
  EXPECT_EQ(0, Labelling(colour, labels, true));
  EXPECT_TRUE(capture.AnyContains("Channel Size have to be same"));
  ASSERT_EQ(4, labels.GetXSize());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(0, labels(x, y));
  capture.Clear();
  EXPECT_EQ(0, Labelling(COrbImgByte(), labels, false));
  EXPECT_TRUE(capture.AnyContains("Image is Not Allocated"));
  capture.Clear();
  COrbImgByte padded(5, 5, 1), trail(2, 2, 1);
  COrbImgLabel small(2, 2, 1);
  // With 2 x 2 labels the padded source must be 4 x 4, two larger in each direction. A 5 x 5
  // source gives 0 and exactly one report.
  EXPECT_EQ(0, LabellingRect(padded, small, trail));  // padded must be 4 x 4
  EXPECT_EQ(1u, capture.Count());
}

// ---- kernels and tables ----

TEST(Kernels, GaborProperties) {
  CaptureReports capture;
  const int n = 65;
  // The arguments are read here as width, height, k, phi, realPart and sigma. realPart 0 gives the
  // odd, imaginary kernel and 1 the real kernel.
  const COrbImgFloat im = MakeGaborKernel(n, n, M_PI / 2, 0.6, 0, 2 * M_PI);
  const COrbImgFloat re = MakeGaborKernel(n, n, M_PI / 2, 0.6, 1, 2 * M_PI);
  ASSERT_EQ(n, im.GetXSize());
  EXPECT_EQ(0.0f, im(n / 2, n / 2, 0));
  double sum = 0, total = 0;
  for (int j = -n / 2; j <= n / 2; ++j)
    for (int i = -n / 2; i <= n / 2; ++i) {
      const float a = im(n / 2 + i, n / 2 + j, 0), b = im(n / 2 - i, n / 2 - j, 0);
      // The imaginary kernel is odd: the value at -(i, j) is the negative of the value at (i, j),
      // which also makes the centre 0.
      EXPECT_NEAR(-a, b, 1e-6 * std::max(1.0f, std::fabs(a)));
      sum += re(n / 2 + i, n / 2 + j, 0);
      total += std::fabs(re(n / 2 + i, n / 2 + j, 0));
    }
  // The real kernel must have a mean of almost zero: its sum may be at most a thousandth of its
  // total absolute value.
  EXPECT_LE(std::fabs(sum), 1e-3 * total);
  // An even size: centre at size / 2, the first row has i = -size / 2.
  const COrbImgFloat even = MakeGaborKernel(4, 6, 1, 0, 0, 1);
  EXPECT_EQ(0.0f, even(2, 3, 0));
  EXPECT_EQ(0u, capture.Count());
  // Zero width, sigma 0 and a NaN k are each rejected with one report, three in all.
  for (const COrbImgFloat& bad : {MakeGaborKernel(0, 5, 1, 0, 1, 1), MakeGaborKernel(5, 5, 1, 0, 1, 0),
                                  MakeGaborKernel(5, 5, NAN, 0, 1, 1)})
    EXPECT_TRUE(bad.IsEmpty());
  EXPECT_EQ(3u, capture.Count());
  EXPECT_TRUE(capture.AnyContains("Wrong Parameter"));
}

// A kernel's values depend on k * (i, j): the kernel with k / m at m * (i, j)
// is the one with k at (i, j), divided by m * m. Kernels wider or taller
// than 92681 pixels take i * i + j * j past the int range at their edges.
TEST(Kernels, GaborEdgesOfVeryLongKernels) {
  CaptureReports capture;
  // m * m = 46341 * 46341 = 2147488281, which is just past INT_MAX = 2147483647, so the edge
  // column or row of these kernels exercises that overflow.
  const int m = 46341, size = 2 * m;  // the first column or row sits at -m
  const double k = 1.3, sigma = 1.7;
  for (double phi : {0.4, 2.0}) {
    for (int realPart : {0, 1}) {
      const COrbImgFloat small = MakeGaborKernel(3, 3, k, phi, realPart, sigma);
      const COrbImgFloat wide = MakeGaborKernel(size, 1, k / m, phi, realPart, sigma);
      const COrbImgFloat tall = MakeGaborKernel(1, size, k / m, phi, realPart, sigma);
      ASSERT_EQ(size, wide.GetXSize());
      ASSERT_EQ(size, tall.GetYSize());
      // Column 0 of the wide kernel is (i, j) = (-m, 0); row 0 of the tall one is (0, -m).
      const double wantWide = small(0, 1, 0) / (double(m) * m);
      const double wantTall = small(1, 0, 0) / (double(m) * m);
      EXPECT_NEAR(wantWide, wide(0, 0, 0), 1e-5 * std::fabs(wantWide)) << phi << " " << realPart;
      EXPECT_NEAR(wantTall, tall(0, 0, 0), 1e-5 * std::fabs(wantTall)) << phi << " " << realPart;
    }
  }
  EXPECT_EQ(0u, capture.Count());
}

TEST(Kernels, PolarTablesByTheirRadiiAndAngles) {
  CaptureReports capture;
  // Row j must lie at radius 5 + 2j around (40, 30), and column i at angle i * 2 pi / 36.
  const CRemapLUT polar = MakePolarTable(40, 30, 5, 20, 10, 36);
  ASSERT_EQ(36, polar.GetXSize());
  ASSERT_EQ(10, polar.GetYSize());
  const double dt = 6.283185308 / 36;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 36; ++i) {
      const double dx = polar.m_mapX(i, j, 0) - 40.0, dy = polar.m_mapY(i, j, 0) - 30.0;
      EXPECT_NEAR(5 + j * 2.0, std::hypot(dx, dy), 1e-5 * (5 + j * 2.0));
      if (j > 0) {
        // remainder folds the angle error into [-pi, pi], so 2 pi and 0 count as equal.
        EXPECT_NEAR(std::remainder(std::atan2(dy, dx) - i * dt, 2 * M_PI), 0, 1e-5);
      }
    }
  COrbImgFloat xm, ym;
  MakeLogPolarTable(0, 0, 0.5, 8, 6, 12, xm, ym);
  ASSERT_EQ(12, xm.GetXSize());
  for (int j = 0; j < 6; ++j) {
    // Row j's radius grows geometrically: exp(0.5 + j * ln 8 / 6).
    const double r = std::exp(0.5 + j * std::log(8.0) / 6);
    EXPECT_NEAR(r, std::hypot(xm(3, j, 0), ym(3, j, 0)), 1e-6 * r);
  }
  EXPECT_EQ(0u, capture.Count());
  // A zero fourth argument here, and zero rows in the polar table, each give empty tables and one
  // report, two in all.
  MakeLogPolarTable(0, 0, 0.5, 0, 6, 12, xm, ym);
  EXPECT_TRUE(xm.IsEmpty());
  EXPECT_TRUE(ym.IsEmpty());
  EXPECT_TRUE(MakePolarTable(0, 0, 1, 1, 0, 4).m_mapX.IsEmpty());
  EXPECT_EQ(2u, capture.Count());
}

TEST(Kernels, ConvolutionKernelRecords) {
  CaptureReports capture;
  // Rows are split by ';' and values by whitespace. The anchor is the centre (1, 1) of the 3 x 3
  // kernel.
  _IplConvKernel* k = AllocateConvKernel("1 2 1;2 4 2;1 2 1");
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(3, k->nCols);
  EXPECT_EQ(3, k->nRows);
  EXPECT_EQ(1, k->anchorX);
  EXPECT_EQ(1, k->anchorY);
  EXPECT_EQ(0, k->nShiftR);
  const int want[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(want[i], k->values[i]);
  DeleteConvKernel(k);
  // Tabs and a leading '+' parse. 1e40 overflows float to infinity, and the unparsable "x" becomes
  // 0 at values[5].
  _IplConvKernelFP* f = AllocateConvKernelFP("0.5\t-1.5 +2;1e40 -2.9 x");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(2, f->nRows);
  EXPECT_EQ(1, f->anchorX);
  EXPECT_EQ(-1.5f, f->values[1]);
  EXPECT_EQ(2.0f, f->values[2]);
  EXPECT_TRUE(std::isinf(f->values[3]));
  EXPECT_EQ(0.0f, f->values[5]);
  DeleteConvKernel(f);
  // The integer kernel truncates -2.9 towards zero to -2, clamps 1e12 to INT_MAX, and turns nan
  // into 0.
  k = AllocateConvKernel("-2.9 1e12 nan");
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(-2, k->values[0]);
  EXPECT_EQ(INT_MAX, k->values[1]);
  EXPECT_EQ(0, k->values[2]);
  DeleteConvKernel(k);
  EXPECT_EQ(0u, capture.Count());

  // Ragged rows, an empty string and rows of blanks all return null.
  EXPECT_EQ(nullptr, AllocateConvKernel("1 2;3"));
  EXPECT_TRUE(capture.AnyContains("Column Size's are not same each other"));
  EXPECT_EQ(nullptr, AllocateConvKernelFP("4;5 6"));
  EXPECT_EQ(nullptr, AllocateConvKernel(""));
  EXPECT_EQ(nullptr, AllocateConvKernelFP(" ; ;"));
  capture.Clear();
  // Non-positive sizes return null with one report each.
  EXPECT_EQ(nullptr, AllocateConvKernel(0, 3));
  EXPECT_EQ(nullptr, AllocateConvKernelFP(3, -1));
  EXPECT_EQ(2u, capture.Count());
  k = AllocateConvKernel(4, 5);
  // Anchors are half of each size rounded down: 4 / 2 = 2 and 5 / 2 = 2.
  EXPECT_EQ(2, k->anchorX);
  EXPECT_EQ(2, k->anchorY);
  DeleteConvKernel(k);

  COrbImgLabel li(3, 2, 1);
  li(2, 1) = 7;
  k = ImageToConvKernel(li);
  // Values are copied row-major, so pixel (2, 1) of a 3-wide image becomes index 1 * 3 + 2 = 5.
  EXPECT_EQ(7, k->values[5]);
  DeleteConvKernel(k);
  COrbImgFloat fi(2, 2, 1);
  fi(0, 1) = 0.25f;
  f = ImageToConvKernel(fi);
  // Pixel (0, 1) of a 2-wide image is index 2.
  EXPECT_EQ(0.25f, f->values[2]);
  DeleteConvKernel(f);
}

// ---- colour and grey ----

TEST(Colour, GreyAndColourConversions) {
  CaptureReports capture;
  COrbImgByte colour(3, 2, 3);
  colour(1, 1, 0) = 10;
  colour(1, 1, 1) = 20;
  colour(1, 1, 2) = 31;
  COrbImgByte grey = ColorToGray(colour);
  ASSERT_EQ(1, grey.GetCSize());
  EXPECT_EQ(20, grey(1, 1));
  grey(2, 0) = 77;
  COrbImgByte back = GrayToColor(grey);
  ASSERT_EQ(3, back.GetCSize());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(77, back(2, 0, c));
  EXPECT_EQ(0u, capture.Count());
  EXPECT_TRUE(ColorToGray(grey).IsEmpty());
  EXPECT_TRUE(capture.AnyContains("Source image must be color image"));
  EXPECT_TRUE(GrayToColor(colour).IsEmpty());
  EXPECT_TRUE(capture.AnyContains("Source image must be gray image"));
  EXPECT_TRUE(GrayToColor(COrbImgByte()).IsEmpty());
  EXPECT_TRUE(capture.AnyContains("Image is Not Allocated"));

  unsigned char src[4] = {1, 2, 3, 4};
  COrbImgByte rgb(2, 2, 3);
  // Orb2DPtr pairs a buffer with its row step in bytes. The source rows are 2 bytes apart, so
  // src[3] is pixel (1, 1) and appears in every channel of that pixel.
  Orb2DPtr<unsigned char> s{src, 2}, d{rgb.GetBuffer(), rgb.GetWidthStep()};
  orbGrayToRGB(s, d, 2, 2);
  EXPECT_EQ(4, rgb(1, 1, 2));
}

TEST(Colour, GreyToRgbImageConvertsOnlyWhatFits) {
  CaptureReports capture;
  COrbImgByte grey(5, 3, 1), colour(5, 3, 3);
  grey(4, 2) = 9;
  orbGrayToRGBImage(grey.GetIplImageConst(), colour.GetIplImage());
  EXPECT_EQ(0u, capture.Count());
  EXPECT_EQ(9, colour(4, 2, 1));
  // A three-channel source: reported, then converted as the buffers allow.
  COrbImgByte three(5, 3, 3);
  three(1, 0, 0) = 6;
  // The three-channel source is reported but still converted byte by byte as if it were grey.
  // Source byte 3, the first channel of pixel 1, becomes destination pixel 3.
  orbGrayToRGBImage(three.GetIplImageConst(), colour.GetIplImage());
  EXPECT_TRUE(capture.AnyContains("srcImage->nChannels == 1 && dstImage->nChannels == 3"));
  EXPECT_EQ(6, colour(3, 0, 0));  // source byte 3 is pixel 1's first channel
  // A one-channel destination: reported, no byte written past its rows.
  capture.Clear();
  COrbImgByte narrow(5, 3, 1), wide(40, 1, 1);
  wide.Assign(200);
  orbGrayToRGBImage(wide.GetIplImageConst(), narrow.GetIplImage());
  // Both the 40-wide source and the one-channel destination are reported, and the destination's
  // first row still receives the value 200.
  EXPECT_EQ(2u, capture.Count());
  EXPECT_EQ(200, narrow(0, 0));
  EXPECT_EQ(200, narrow(4, 0));
}

}  // namespace
