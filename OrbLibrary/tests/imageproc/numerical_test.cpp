/*
 * Checks the NumericalRecipes routines against OpenCV, which serves as the oracle. The routines
 * covered are the complex FFTs four1 and fourn, the symmetric eigensolver tred2 with tqli, svdcmp
 * with svbksb, gaussj, choldc and qrdcmp, then the offset-range allocators and the fatal error
 * path. Table and Vec hold data in the 1-based layout the routines index and convert to and from
 * double cv::Mat. Inputs are first rounded to the tested precision, so both sides solve the same
 * problem. Each result must fall within a bound that scales with machine epsilon, the order and,
 * for solves, the condition number; failure cases check the returned false, the captured report
 * text and which outputs stay untouched.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "capture.h"
#include "imageproc/fixtures.h"
#include "orblib/NumericalRecipes.h"

namespace NR = NumericalRecipes;

namespace {

// Machine epsilon of T widened to double; it is the unit of every tolerance below.
template <class T>
constexpr double Eps() {
  return std::numeric_limits<T>::epsilon();
}

// A 1-based table copied from (or into) a double cv::Mat.
template <class T>
struct Table {
  // m comes from the NR allocators with rows 1..rows and columns 1..cols, so row 0 and column 0
  // are never used; the table frees m in its destructor, which is why copying is deleted.
  int rows, cols;
  T** m;
  Table(int r, int c) : rows(r), cols(c), m(Alloc(r, c)) {
    for (int i = 1; i <= r; ++i)
      for (int j = 1; j <= c; ++j) m[i][j] = 0;
  }
  // Reads a CV_64F matrix; for float T each entry is rounded to float on the way in.
  explicit Table(const cv::Mat& a) : Table(a.rows, a.cols) {
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= cols; ++j) m[i][j] = T(a.at<double>(i - 1, j - 1));
  }
  ~Table() { Free(m, rows, cols); }
  Table(const Table&) = delete;
  cv::Mat Mat() const {
    cv::Mat r(rows, cols, CV_64F);
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= cols; ++j) r.at<double>(i - 1, j - 1) = m[i][j];
    return r;
  }
  // Picks the float or double allocator by T; Free must pick the matching release.
  static T** Alloc(int r, int c) {
    if constexpr (std::is_same_v<T, float>)
      return NR::matrix(1, r, 1, c);
    else
      return NR::dmatrix(1, r, 1, c);
  }
  static void Free(T** p, int r, int c) {
    if constexpr (std::is_same_v<T, float>)
      NR::free_matrix(p, 1, r, 1, c);
    else
      NR::free_dmatrix(p, 1, r, 1, c);
  }
};

// A 1-based vector (index 0 unused).
template <class T>
struct Vec {
  std::vector<T> v;
  // One extra slot makes v[1]..v[n] the usable range; p() hands the raw array to routines that
  // index from 1.
  explicit Vec(size_t n) : v(n + 1, T(0)) {}
  T* p() { return v.data(); }
  T& operator[](size_t i) { return v[i]; }
  // Returns an n×1 column of entries 1..n, dropping slot 0.
  cv::Mat Mat() const {
    cv::Mat r(int(v.size() - 1), 1, CV_64F);
    for (size_t i = 1; i < v.size(); ++i) r.at<double>(int(i - 1), 0) = v[i];
    return r;
  }
};

// The matrix as float would hold it, so that the oracle solves the same one.
template <class T>
cv::Mat Rounded(const cv::Mat& a) {
  // Passing through Table<T> and back rounds every entry to T; for double T the copy is exact.
  Table<T> t(a);
  return t.Mat();
}

double RelErr(const cv::Mat& got, const cv::Mat& want) {
  // Infinity-norm error relative to the largest magnitude in want; the 1e-300 floor keeps an
  // all-zero want from dividing by zero.
  return cv::norm(got - want, cv::NORM_INF) / std::max(fixtures::MaxAbs(want), 1e-300);
}

// Copies row 0 over the last row, so a square matrix with two or more rows becomes rank deficient.
cv::Mat RepeatedRow(const cv::Mat& a) {
  cv::Mat r = a.clone();
  a.row(0).copyTo(r.row(a.rows - 1));
  return r;
}

// Puts one NaN at the zero-based middle entry (rows/2, cols/2).
cv::Mat WithNaN(const cv::Mat& a) {
  cv::Mat r = a.clone();
  r.at<double>(a.rows / 2, a.cols / 2) = NAN;
  return r;
}

// Every order from 1 to 8, plus 64 for a larger case.
const int kOrders[] = {1, 2, 3, 4, 5, 6, 7, 8, 64};

// ---- Fourier transforms ----

template <class T>
void CheckFour1() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  // All sizes are powers of two, as four1 requires.
  for (unsigned long n : {1ul, 2ul, 8ul, 64ul, 1024ul}) {
    cv::Mat x(1, int(n), CV_64FC2);
    // Interleaved complex data: data[2k+1] is the real and data[2k+2] the imaginary part of sample
    // k.
    Vec<T> data(2 * n);
    for (unsigned long k = 0; k < n; ++k) {
      const double re = u(rng), im = u(rng);
      x.at<cv::Vec2d>(0, int(k)) = {re, im};
      data[1 + 2 * k] = T(re);
      data[2 + 2 * k] = T(im);
    }
    // The oracle input is rebuilt from data, whose values are already rounded to T, so both sides
    // transform the same numbers.
    x = cv::Mat(1, int(n), CV_64FC2);
    for (unsigned long k = 0; k < n; ++k) x.at<cv::Vec2d>(0, int(k)) = {data[1 + 2 * k], data[2 + 2 * k]};
    const Vec<T> input = data;
    cv::Mat plus, minus;
    // OpenCV's unscaled inverse DFT is the reference for isign = 1 and its forward DFT divided by
    // n the reference for isign = -1, so four1's -1 direction carries the 1/n factor the round
    // trip below relies on.
    cv::dft(x, plus, cv::DFT_INVERSE | cv::DFT_COMPLEX_OUTPUT);
    cv::dft(x, minus, cv::DFT_COMPLEX_OUTPUT);
    minus /= double(n);
    // The bound grows with log2 n, floored at 1 so n = 1 still gets a nonzero bound. For example,
    // n = 1024 gives lg = 10, so for float the bound is 8·1.19e-7·10 ≈ 9.5e-6 plus drift
    // 0.5·1024·2.2e-16 ≈ 1.1e-13, times the largest output component.
    const double lg = std::max(1.0, std::log2(double(n)));
    // The twiddle recurrence runs in double and drifts by about one double
    // epsilon a step, over up to n / 2 steps: visible in the double form.
    const double drift = 0.5 * double(n) * Eps<double>();
    ASSERT_TRUE(NR::four1(data.p(), n, 1));
    // err is the largest absolute component error and scale the largest oracle component, making
    // the bound relative to the output size.
    double err = 0, scale = 0;
    for (unsigned long k = 0; k < n; ++k) {
      const cv::Vec2d w = plus.at<cv::Vec2d>(0, int(k));
      err = std::max({err, std::fabs(data[1 + 2 * k] - w[0]), std::fabs(data[2 + 2 * k] - w[1])});
      scale = std::max({scale, std::fabs(w[0]), std::fabs(w[1])});
    }
    EXPECT_LE(err, (8 * Eps<T>() * lg + drift) * scale) << n;
    // The inverse runs on a fresh copy of the input, not on the forward result.
    Vec<T> back = input;
    ASSERT_TRUE(NR::four1(back.p(), n, -1));
    err = scale = 0;
    for (unsigned long k = 0; k < n; ++k) {
      const cv::Vec2d w = minus.at<cv::Vec2d>(0, int(k));
      err = std::max({err, std::fabs(back[1 + 2 * k] - w[0]), std::fabs(back[2 + 2 * k] - w[1])});
      scale = std::max({scale, std::fabs(w[0]), std::fabs(w[1])});
    }
    EXPECT_LE(err, (8 * Eps<T>() * lg + drift) * scale) << n;
    // Forward then inverse gives the input back.
    ASSERT_TRUE(NR::four1(data.p(), n, -1));
    for (unsigned long i = 1; i <= 2 * n; ++i)
      ASSERT_NEAR(input.v[i], data[i], 8 * Eps<T>() * lg) << n;
  }
}

TEST(Fourier, Four1MatchesTheOracleBothWays) {
  CheckFour1<float>();
  CheckFour1<double>();
}

TEST(Fourier, Four1ImpulseIsExactlyFlat) {
  // A unit impulse at sample 0 transforms to all ones, checked for exact equality rather than
  // within a tolerance.
  Vec<float> d(16);
  d[1] = 1;
  ASSERT_TRUE(NR::four1(d.p(), 8, 1));
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(1.0f, d[1 + 2 * k]);
    EXPECT_EQ(0.0f, d[2 + 2 * k]);
  }
}

TEST(Fourier, SizesThatAreNotPowersOfTwoAreRefusedUntouched) {
  // Collects the reports the routines raise so their text can be checked.
  CaptureReports capture;
  Vec<double> d(24);
  for (int i = 1; i <= 24; ++i) d[i] = i;
  const Vec<double> keep = d;
  // 0, 3 and 12 are not powers of two; each call must fail and name both the rule and four1.
  for (unsigned long n : {0ul, 3ul, 12ul}) {
    capture.Clear();
    EXPECT_FALSE(NR::four1(d.p(), n, 1));
    EXPECT_TRUE(capture.AnyContains("Size must be an integer power of 2"));
    EXPECT_TRUE(capture.AnyContains("four1"));
  }
  // Slot 0 is unused; the rows give 4×3, 0×4 and 4×0 shapes, all refused.
  unsigned long dims[][3] = {{0, 4, 3}, {0, 0, 4}, {0, 4, 0}};
  for (auto& nn : dims) {
    capture.Clear();
    EXPECT_FALSE(NR::fourn(d.p(), nn, 2, 1));
    EXPECT_TRUE(capture.AnyContains("fourn"));
  }
  // ndim of 0 is refused as well.
  EXPECT_FALSE(NR::fourn(d.p(), dims[0], 0, 1));
  // None of the refused calls may have written into d.
  EXPECT_EQ(keep.v, d.v);
}

// Complex array [n1][n2]([n3]) transformed by the oracle along every axis.
cv::Mat OracleAlongAxes(const std::vector<std::complex<double>>& in, const std::vector<int>& dims,
                        bool inverse) {
  // inverse selects OpenCV's unscaled inverse, the reference for fourn with isign = 1.
  const int flags = (inverse ? cv::DFT_INVERSE : 0) | cv::DFT_COMPLEX_OUTPUT;
  const int n1 = dims[0], n2 = dims[1], n3 = dims.size() > 2 ? dims[2] : 1;
  std::vector<std::complex<double>> out = in;
  // The last two axes as 2-D planes, then the first axis line by line.
  const int pr = dims.size() > 2 ? n2 : n1, pc = dims.size() > 2 ? n3 : n2;
  const int planes = dims.size() > 2 ? n1 : 1;
  for (int p = 0; p < planes; ++p) {
    // m wraps out's buffer without copying, since std::complex<double> is laid out as two doubles
    // like CV_64FC2; copyTo then writes the result back in place.
    cv::Mat m(pr, pc, CV_64FC2, out.data() + size_t(p) * pr * pc), t;
    cv::dft(m, t, flags);
    t.copyTo(m);
  }
  if (dims.size() > 2) {
    // Each k is one position in the last two axes; the n1 elements along the first axis sit n2·n3
    // apart in row-major order.
    for (int k = 0; k < n2 * n3; ++k) {
      cv::Mat line(1, n1, CV_64FC2), t;
      for (int i = 0; i < n1; ++i) {
        const auto v = out[size_t(i) * n2 * n3 + k];
        line.at<cv::Vec2d>(0, i) = {v.real(), v.imag()};
      }
      cv::dft(line, t, flags);
      for (int i = 0; i < n1; ++i) {
        const cv::Vec2d v = t.at<cv::Vec2d>(0, i);
        out[size_t(i) * n2 * n3 + k] = {v[0], v[1]};
      }
    }
  }
  cv::Mat r(1, int(out.size()), CV_64FC2);
  for (size_t i = 0; i < out.size(); ++i) r.at<cv::Vec2d>(0, int(i)) = {out[i].real(), out[i].imag()};
  return r;
}

template <class T>
void CheckFourn(std::vector<int> dims) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  size_t total = 1;
  for (int d : dims) total *= d;
  std::vector<std::complex<double>> in(total);
  Vec<T> data(2 * total);
  // in receives the T-rounded values, so oracle and fourn see the same input.
  for (size_t i = 0; i < total; ++i) {
    data[1 + 2 * i] = T(u(rng));
    data[2 + 2 * i] = T(u(rng));
    in[i] = {data[1 + 2 * i], data[2 + 2 * i]};
  }
  const Vec<T> input = data;
  // nn is 1-based like the data, with nn[1..ndim] holding the sizes in row-major order.
  std::vector<unsigned long> nn(dims.size() + 1);
  for (size_t i = 0; i < dims.size(); ++i) nn[i + 1] = dims[i];
  // For example, dims {4, 2, 8} gives total 64 and lg = 6.
  const double lg = std::max(1.0, std::log2(double(total)));
  for (int isign : {1, -1}) {
    Vec<T> d = input;
    ASSERT_TRUE(NR::fourn(d.p(), nn.data(), int(dims.size()), isign));
    cv::Mat want = OracleAlongAxes(in, dims, isign == 1);
    // The -1 direction carries the 1/total factor, as in four1.
    if (isign == -1) want /= double(total);
    double err = 0, scale = 0;
    for (size_t i = 0; i < total; ++i) {
      const cv::Vec2d w = want.at<cv::Vec2d>(0, int(i));
      err = std::max({err, std::fabs(d[1 + 2 * i] - w[0]), std::fabs(d[2 + 2 * i] - w[1])});
      scale = std::max({scale, std::fabs(w[0]), std::fabs(w[1])});
    }
    EXPECT_LE(err, 8 * Eps<T>() * lg * scale) << dims.size() << " " << isign;
    // The round trip is checked only after the forward pass.
    if (isign == 1) {
      ASSERT_TRUE(NR::fourn(d.p(), nn.data(), int(dims.size()), -1));
      for (size_t i = 1; i <= 2 * total; ++i) ASSERT_NEAR(input.v[i], d[i], 8 * Eps<T>() * lg);
    }
  }
}

TEST(Fourier, FournMatchesTheOracleIn2DAnd3D) {
  CheckFourn<float>({4, 8});
  CheckFourn<double>({4, 8});
  CheckFourn<double>({16, 32});
  CheckFourn<float>({4, 2, 8});
  CheckFourn<double>({2, 8, 4});
  // An axis of size 1 is accepted.
  CheckFourn<double>({1, 8});
}

// ---- symmetric eigensystem ----

template <class T>
void CheckEigen(const cv::Mat& a0, int n) {
  // The oracle gets the T-rounded matrix so both sides decompose the same numbers.
  const cv::Mat a = Rounded<T>(a0);
  Table<T> z(a);
  Vec<T> d(n), e(n);
  // tred2 leaves the tridiagonal form in d and e and its transform in z; tqli must receive that
  // same z so the eigenvectors land in z's columns and the eigenvalues in d.
  NR::tred2(z.m, n, d.p(), e.p());
  ASSERT_TRUE(NR::tqli(d.p(), e.p(), n, z.m)) << n;
  cv::Mat values, vectors;
  cv::eigen(a, values, vectors);
  std::vector<double> got(d.v.begin() + 1, d.v.end()), want(values.begin<double>(), values.end<double>());
  // The outputs carry no common order, so both value lists are sorted before pairing.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  // For example, n = 64 in double gives tol = 10·64·2.2e-16 ≈ 1.4e-13 times the largest entry.
  const double norm = fixtures::MaxAbs(a), tol = 10 * n * Eps<T>() * norm;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(want[i], got[i], tol) << n;
  const cv::Mat zm = z.Mat();
  for (int k = 0; k < n; ++k) {
    // The residual pairs column k with d[k+1], checking that the unsorted eigenvalues and
    // eigenvectors still belong together.
    cv::Mat r = a * zm.col(k) - d[k + 1] * zm.col(k);
    EXPECT_LE(cv::norm(r, cv::NORM_INF), tol) << n;
  }
  EXPECT_LE(cv::norm(zm.t() * zm - cv::Mat::eye(n, n, CV_64F), cv::NORM_INF), 10 * n * Eps<T>());
}

TEST(Eigen, Tred2AndTqliMatchTheOracle) {
  for (int n : kOrders) {
    CheckEigen<float>(fixtures::RandomSpd(n, 1e3, 300u + n) - 0.5 * cv::Mat::eye(n, n, CV_64F), n);
    CheckEigen<double>(fixtures::RandomSpd(n, 1e8, 400u + n), n);
  }
  // Singular matrices decompose as any other.
  cv::Mat v = (cv::Mat_<double>(3, 1) << 1, 2, 3);
  CheckEigen<double>(v * v.t(), 3);
}

TEST(Eigen, DiagonalConvergesAtOnceAndNaNFails) {
  // A diagonal input must come back exactly: eigenvalues in their original order, and z unchanged
  // by tqli.
  Table<double> z(cv::Mat(cv::Mat::diag((cv::Mat_<double>(3, 1) << 3, -1, 2))));
  Vec<double> d(3), e(3);
  NR::tred2(z.m, 3, d.p(), e.p());
  const cv::Mat afterTred = z.Mat();
  ASSERT_TRUE(NR::tqli(d.p(), e.p(), 3, z.m));
  EXPECT_EQ(3, d[1]);
  EXPECT_EQ(-1, d[2]);
  EXPECT_EQ(2, d[3]);
  EXPECT_EQ(0, cv::norm(z.Mat() - afterTred, cv::NORM_INF));

  CaptureReports capture;
  cv::Mat a = fixtures::RandomSpd(5, 10, 8);
  // Both a single NaN and the matrix scaled by infinity must make tqli return false.
  for (const cv::Mat& bad : {WithNaN(a), cv::Mat(a * std::numeric_limits<double>::infinity())}) {
    Table<double> t(bad);
    Vec<double> dd(5), ee(5);
    NR::tred2(t.m, 5, dd.p(), ee.p());
    EXPECT_FALSE(NR::tqli(dd.p(), ee.p(), 5, t.m));
  }
  // A tridiagonal matrix that needs more than 30 sweeps: NaN coupling.
  Vec<float> d2(2), e2(2);
  d2[1] = 1;
  d2[2] = 2;
  e2[2] = NAN;
  capture.Clear();
  // The eigenvector table is passed as null, so only d and e are supplied.
  EXPECT_FALSE(NR::tqli(d2.p(), e2.p(), 2, static_cast<float**>(nullptr)));
  EXPECT_TRUE(capture.AnyContains("Too many iterations in TQLI"));
}

// ---- SVD ----

template <class T>
void CheckSvd(const cv::Mat& a0) {
  const cv::Mat a = Rounded<T>(a0);
  const int m = a.rows, n = a.cols;
  // u starts as A and svdcmp overwrites it with U; v receives V itself, not its transpose, as
  // recon below shows by using vm.t().
  Table<T> u(a), v(n, n);
  Vec<T> w(n);
  ASSERT_TRUE(NR::svdcmp(u.m, m, n, w.p(), v.m)) << m << "x" << n;
  cv::Mat ws, uu, vt;
  cv::SVD::compute(a, ws, uu, vt);
  std::vector<double> got(w.v.begin() + 1, w.v.end()), want(ws.begin<double>(), ws.end<double>());
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  // The bound scales with the larger dimension: for 12×7 float it is 10·12·1.19e-7 ≈ 1.4e-5
  // relative to the largest singular value.
  const int k = std::max(m, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(got[i], 0);
    EXPECT_NEAR(want[i], got[i], 10 * k * Eps<T>() * want.back()) << m << "x" << n;
  }
  const cv::Mat um = u.Mat(), vm = v.Mat();
  const cv::Mat recon = um * cv::Mat::diag(w.Mat()) * vm.t();
  EXPECT_LE(cv::norm(recon - a, cv::NORM_INF), 10 * k * Eps<T>() * fixtures::MaxAbs(a));
  EXPECT_LE(cv::norm(vm.t() * vm - cv::Mat::eye(n, n, CV_64F), cv::NORM_INF), 10 * k * Eps<T>());
  // Columns of U that meet a zero singular value may be zero: test the rest.
  cv::Mat utu = um.t() * um;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (w[i + 1] > 0 && w[j + 1] > 0) {
        EXPECT_NEAR(i == j ? 1.0 : 0.0, utu.at<double>(i, j), 10 * k * Eps<T>());
      }
}

TEST(Svd, SvdcmpMatchesTheOracle) {
  for (int n : kOrders) {
    CheckSvd<float>(fixtures::RandomWithCondition(n, n, 1e3, 500u + n));
    CheckSvd<double>(fixtures::RandomWithCondition(n, n, 1e8, 600u + n));
  }
  // Tall shapes, and a 6×6 matrix with a repeated row that has a zero singular value.
  CheckSvd<double>(fixtures::RandomWithCondition(9, 4, 100, 7));
  CheckSvd<float>(fixtures::RandomWithCondition(12, 7, 100, 8));
  CheckSvd<double>(RepeatedRow(fixtures::RandomWithCondition(6, 6, 10, 9)));
}

TEST(Svd, FailuresAreCodes) {
  CaptureReports capture;
  // m = 2 < n = 3 is refused before any write, so a and w keep their values.
  Table<double> a(2, 3), v(3, 3);
  a.m[1][1] = 5;
  Vec<double> w(3);
  EXPECT_FALSE(NR::svdcmp(a.m, 2, 3, w.p(), v.m));
  EXPECT_TRUE(capture.AnyContains("SVDCMP: You must augment A with extra zero rows"));
  EXPECT_EQ(5, a.m[1][1]);
  EXPECT_EQ(0, w[1]);
  Table<float> nan(WithNaN(fixtures::RandomWithCondition(5, 5, 10, 3))), vn(5, 5);
  Vec<float> wn(5);
  EXPECT_FALSE(NR::svdcmp(nan.m, 5, 5, wn.p(), vn.m));
}

TEST(Svd, SvbksbMatchesTheOracleAndSkipsZeroedValues) {
  for (int n : kOrders) {
    const cv::Mat a = fixtures::RandomWithCondition(n, n, 1e8, 700u + n);
    cv::Mat b(n, 1, CV_64F);
    cv::randu(b, -1, 1);
    Table<double> u(a), v(n, n);
    Vec<double> w(n), bb(n), x(n);
    for (int i = 0; i < n; ++i) bb[i + 1] = b.at<double>(i);
    ASSERT_TRUE(NR::svdcmp(u.m, n, n, w.p(), v.m));
    NR::svbksb(u.m, w.p(), v.m, n, n, bb.p(), x.p());
    cv::Mat want;
    cv::solve(a, b, want, cv::DECOMP_SVD);
    // For n = 64 the bound is 10·64·2.2e-16·1e8 ≈ 1.4e-5, relative to the oracle's solution.
    EXPECT_LE(RelErr(x.Mat(), want), 10 * n * Eps<double>() * 1e8) << n;
  }
  // With w[j] zeroed, x has no component along v_j.
  const cv::Mat a = fixtures::RandomWithCondition(4, 4, 10, 21);
  Table<double> u(a), v(4, 4);
  Vec<double> w(4), b(4), x(4);
  for (int i = 1; i <= 4; ++i) b[i] = i;
  ASSERT_TRUE(NR::svdcmp(u.m, 4, 4, w.p(), v.m));
  // w[2] is the second value; its singular vector is column 1 of the zero-based V that v.Mat()
  // returns.
  w[2] = 0;
  NR::svbksb(u.m, w.p(), v.m, 4, 4, b.p(), x.p());
  EXPECT_NEAR(0, v.Mat().col(1).dot(x.Mat()), 1e-12);
}

// ---- Gauss-Jordan ----

template <class T>
void CheckGaussj(int n, double cond, unsigned seed) {
  const cv::Mat a = Rounded<T>(fixtures::RandomWithCondition(n, n, cond, seed));
  cv::Mat b(n, 2, CV_64F);
  cv::randu(b, -1, 1);
  // b is rounded too, so the oracle's right-hand sides match exactly.
  b = Rounded<T>(b);
  Table<T> ta(a), tb(b);
  // gaussj replaces ta by A⁻¹ and tb's two columns by the solutions.
  ASSERT_TRUE(NR::gaussj(ta.m, n, tb.m, 2)) << n;
  cv::Mat inv, x;
  cv::invert(a, inv, cv::DECOMP_LU);
  cv::solve(a, b, x, cv::DECOMP_LU);
  // For example, float with n = 8 and cond 1e3 gives 10·8·1.19e-7·1e3 ≈ 9.5e-3.
  const double tol = 10 * n * Eps<T>() * cond;
  EXPECT_LE(RelErr(ta.Mat(), inv), tol) << n << " " << cond;
  EXPECT_LE(RelErr(tb.Mat(), x), tol) << n << " " << cond;
}

TEST(GaussJordan, MatchesTheOracle) {
  for (int n : kOrders) {
    CheckGaussj<float>(n, 1e3, 800u + n);
    CheckGaussj<double>(n, 1e8, 900u + n);
  }
}

template <class T>
void CheckGaussjFails(const cv::Mat& bad) {
  CaptureReports capture;
  Table<T> ta(bad), tb(bad.rows, 1);
  EXPECT_FALSE(NR::gaussj(ta.m, bad.rows, tb.m, 1)) << bad.rows;
  EXPECT_TRUE(capture.AnyContains("gaussj: Singular Matrix")) << bad.rows;
  for (int i = 1; i <= bad.rows; ++i)
    for (int j = 1; j <= bad.rows; ++j)
      if (!std::isnan(bad.at<double>(bad.rows / 2, bad.cols / 2))) {
        EXPECT_TRUE(std::isfinite(ta.m[i][j]));
      }
}

TEST(GaussJordan, SingularNearSingularAndNaNFail) {
  for (int n : {2, 3, 5, 8, 64}) {
    const cv::Mat a = fixtures::RandomWithCondition(n, n, 10, 1000u + n);
    for (const cv::Mat& bad : {RepeatedRow(a), WithNaN(a)}) {
      CheckGaussjFails<float>(bad);
      CheckGaussjFails<double>(bad);
    }
    CheckGaussjFails<float>(fixtures::NearlyRepeatedRow(a, true));
    CheckGaussjFails<double>(fixtures::NearlyRepeatedRow(a, false));
  }
  // The zero row: the float form no longer ends the process.
  const cv::Mat z = (cv::Mat_<double>(2, 2) << 1, 2, 0, 0);
  CheckGaussjFails<float>(z);
  CheckGaussjFails<double>(z);
  // A 1×1 zero matrix is the smallest singular case.
  CheckGaussjFails<double>(cv::Mat::zeros(1, 1, CV_64F));
}

// ---- Cholesky and QR ----

template <class T>
void CheckCholesky(int n, double cond, unsigned seed) {
  const cv::Mat a = Rounded<T>(fixtures::RandomSpd(n, cond, seed));
  Table<T> t(a);
  Vec<T> p(n);
  // choldc leaves L's strict lower part in t and its diagonal in p.
  ASSERT_TRUE(NR::choldc(t.m, n, p.p())) << n;
  cv::Mat l = cv::Mat::zeros(n, n, CV_64F);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) l.at<double>(i - 1, j - 1) = i == j ? p[i] : t.m[i][j];
  EXPECT_LE(cv::norm(l * l.t() - a, cv::NORM_INF), 10 * n * Eps<T>() * fixtures::MaxAbs(a)) << n;
  cv::Mat b(n, 1, CV_64F), want, y, x;
  cv::randu(b, -1, 1);
  cv::solve(a, b, want, cv::DECOMP_CHOLESKY);
  // Two triangular solves, L y = b and then Lᵀ x = y, reproduce a Cholesky solve.
  cv::solve(l, b, y, cv::DECOMP_LU);
  cv::solve(l.t(), y, x, cv::DECOMP_LU);
  EXPECT_LE(RelErr(x, want), 10 * n * Eps<T>() * cond) << n;
}

TEST(Cholesky, MatchesTheOracleAndFailsOnIndefinite) {
  for (int n : kOrders) {
    CheckCholesky<float>(n, 1e3, 1100u + n);
    CheckCholesky<double>(n, 1e8, 1200u + n);
  }
  CaptureReports capture;
  struct Case {
    cv::Mat a;
    int failRow;
  } cases[] = {
      {(cv::Mat_<double>(2, 2) << 1, 2, 2, 1), 2},            // indefinite
      {(cv::Mat_<double>(3, 3) << 1, 1, 1, 1, 1, 1, 1, 1, 2), 2},  // repeated row
      {(cv::Mat_<double>(2, 2) << 0, 0, 0, 1), 1},            // zero row
      {WithNaN(fixtures::RandomSpd(4, 10, 5)), 3},
  };
  // Worked pivots: [[1,2],[2,1]] gives 1, then 1 − 2² = −3 at row 2. The 3×3 gives 1, then 1 − 1²
  // = 0 at row 2. The zero row fails at once. WithNaN puts NaN at zero-based (2,2), which is
  // 1-based row 3.
  for (auto& c : cases) {
    capture.Clear();
    Table<double> t(c.a);
    Vec<double> p(c.a.rows);
    EXPECT_FALSE(NR::choldc(t.m, c.a.rows, p.p()));
    EXPECT_TRUE(capture.AnyContains("Cholesky Decomposition failed."));
    for (int i = c.failRow; i <= c.a.rows; ++i) EXPECT_EQ(0, p[i]);  // rows from there untouched
  }
}

template <class T>
void CheckQr(int n, double cond, unsigned seed) {
  const cv::Mat a = Rounded<T>(fixtures::RandomWithCondition(n, n, cond, seed));
  Table<T> t(a);
  Vec<T> c(n), d(n);
  int sing = -1;
  // qrdcmp keeps each reflector vector in column k from row k down, its scale in c[k], R's
  // diagonal in d and R's strict upper part in t; sing must stay 0 for these well-conditioned
  // inputs.
  NR::qrdcmp(t.m, n, c.p(), d.p(), &sing);
  ASSERT_EQ(0, sing) << n;
  // Q = H_1 ... H_{n-1}, H_k = I - u u^T / c_k with u in column k from row k.
  cv::Mat q = cv::Mat::eye(n, n, CV_64F);
  // Building from k = n−1 down and multiplying on the left gives H_1·…·H_{n−1}; column n takes no
  // reflection, only d[n].
  for (int k = n - 1; k >= 1; --k) {
    cv::Mat u = cv::Mat::zeros(n, 1, CV_64F);
    for (int i = k; i <= n; ++i) u.at<double>(i - 1) = t.m[i][k];
    q = (cv::Mat::eye(n, n, CV_64F) - u * u.t() / double(c[k])) * q;
  }
  cv::Mat r = cv::Mat::zeros(n, n, CV_64F);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) r.at<double>(i - 1, j - 1) = i == j ? d[i] : t.m[i][j];
  const double tol = 10 * n * Eps<T>();
  EXPECT_LE(cv::norm(q * r - a, cv::NORM_INF), tol * fixtures::MaxAbs(a)) << n;
  EXPECT_LE(cv::norm(q.t() * q - cv::Mat::eye(n, n, CV_64F), cv::NORM_INF), tol) << n;
  cv::Mat b(n, 1, CV_64F), want, x;
  cv::randu(b, -1, 1);
  cv::solve(a, b, want, cv::DECOMP_QR);
  // x = R⁻¹Qᵀb, compared with OpenCV's QR solve.
  cv::solve(r, q.t() * b, x, cv::DECOMP_LU);
  EXPECT_LE(RelErr(x, want), tol * cond) << n;
}

TEST(QR, MatchesTheOracleAndFlagsSingular) {
  for (int n : kOrders) {
    CheckQr<float>(n, 1e3, 1300u + n);
    CheckQr<double>(n, 1e8, 1400u + n);
  }
  struct Case {
    cv::Mat a;
    int zeroColumn;  // 0: none
  } cases[] = {
      {(cv::Mat_<double>(3, 3) << 1, 0, 2, 3, 0, 1, 4, 0, 5), 2},
      {(cv::Mat_<double>(3, 3) << 0, 1, 2, 0, 3, 1, 0, 4, 5), 1},
      {(cv::Mat_<double>(2, 2) << 3, 0, 4, 0), 0},
      {WithNaN(fixtures::RandomWithCondition(4, 4, 10, 6)), 0},
  };
  // In the 2×2 case the zero column is the last one, which takes no reflection, so only the flag
  // is checked, as for the NaN case.
  for (auto& c : cases) {
    Table<double> t(c.a);
    Vec<double> cc(c.a.rows), d(c.a.rows);
    // Presetting c and d to 7 shows which entries the call overwrites with zero.
    for (int i = 1; i <= c.a.rows; ++i) cc[i] = d[i] = 7;
    int sing = 0;
    NR::qrdcmp(t.m, c.a.rows, cc.p(), d.p(), &sing);
    EXPECT_EQ(1, sing);
    if (c.zeroColumn) {  // that column's reflection is skipped
      EXPECT_EQ(0, cc[c.zeroColumn]);
      EXPECT_EQ(0, d[c.zeroColumn]);
    }
  }
}

// ---- allocators ----

TEST(Allocators, OffsetRangesIndexAsAsked) {
  // vector(5, 5) holds one element, valid only at index 5.
  float* v = NR::vector(5, 5);
  v[5] = 1.5f;
  EXPECT_EQ(1.5f, v[5]);
  NR::free_vector(v, 5, 5);
  int* iv = NR::ivector(-3, 3);
  for (int i = -3; i <= 3; ++i) iv[i] = i;
  EXPECT_EQ(-3, iv[-3]);
  NR::free_ivector(iv, -3, 3);
  unsigned char* cv = NR::cvector(0, 9);
  cv[9] = 200;
  NR::free_cvector(cv, 0, 9);
  unsigned long* lv = NR::lvector(1, 2);
  lv[2] = 7;
  NR::free_lvector(lv, 1, 2);

  // Rows 2..4 and columns −1..1 give three floats per row, so row 3 starts three floats after row
  // 2.
  float** m = NR::matrix(2, 4, -1, 1);
  for (int i = 2; i <= 4; ++i)
    for (int j = -1; j <= 1; ++j) m[i][j] = float(10 * i + j);
  EXPECT_EQ(&m[2][-1] + 3, &m[3][-1]);  // one block, rows contiguous
  // Rows 3..4 and columns 0..1 of m, reindexed from (1,1): s[1][1] is m[3][0] = 30 and s[2][2] is
  // m[4][1] = 41.
  float** s = NR::submatrix(m, 3, 4, 0, 1, 1, 1);
  EXPECT_EQ(30.0f, s[1][1]);
  EXPECT_EQ(41.0f, s[2][2]);
  NR::free_submatrix(s, 1, 2, 1, 2);
  NR::free_matrix(m, 2, 4, -1, 1);
  int** im = NR::imatrix(0, 1, 0, 1);
  im[1][1] = 4;
  NR::free_imatrix(im, 0, 1, 0, 1);

  float block[6] = {1, 2, 3, 4, 5, 6};
  // Wraps block as 2×3 row-major with 1-based indices, so c[2][3] is block[5] = 6.
  float** c = NR::convert_matrix(block, 1, 2, 1, 3);
  EXPECT_EQ(6.0f, c[2][3]);
  NR::free_convert_matrix(c, 1, 2, 1, 3);

  // Dimensions are 2×3×2, so one i-slab holds 3·2 = 6 floats, and t[1][2][−1] = 100 + 20 − 1 =
  // 119.
  float*** t = NR::f3tensor(1, 2, 0, 2, -1, 0);
  for (int i = 1; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int k = -1; k <= 0; ++k) t[i][j][k] = float(100 * i + 10 * j + k);
  EXPECT_EQ(&t[1][0][-1] + 6, &t[2][0][-1]);
  EXPECT_EQ(119.0f, t[1][2][-1]);
  NR::free_f3tensor(t, 1, 2, 0, 2, -1, 0);
}

TEST(AllocatorsDeathTest, NumericalErrorEndsTheProcess) {
  // The message goes to standard error between the two fixed framing lines, and the process exits
  // with code 1.
  EXPECT_EXIT(NR::numerical_error("allocation failure in vector()"), ::testing::ExitedWithCode(1),
              "Numerical Recipes run-time error\\.\\.\\.\nallocation failure in vector\\(\\)\n"
              "\\.\\.\\.now exiting to system\\.\\.\\.");
}

}  // namespace
