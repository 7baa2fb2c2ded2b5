/*
 * Tests CMatrix<float> storage, copy sharing, range checks and Inverse, together with the routines
 * orbInvertMatrix, orbLUDecomp, orbLUBack and NumericalRecipes::gaussj. Random matrices are
 * checked against OpenCV's LU inverse, computed in double on the float-rounded input. Badly scaled
 * matrices are built as diag(r) B diag(c), with exact inverses and determinants derived from
 * integer arithmetic on B. CheckScaledCase runs each such case through every entry point and
 * bounds the error element by element with |A^-1| |A| |A^-1|. CaptureReports confirms that
 * singular or misshapen input is reported and that valid input is not.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "imageproc/fixtures.h"
#include "orblib/NumericalRecipes.h"
#include "orblib/orbcore.h"

namespace {

typedef CMatrix<float> FMat;

// Each double is rounded to float. Callers that need an exact reference reconvert the result with
// ToCv.
FMat FromCv(const cv::Mat& m) {
  FMat r(m.rows, m.cols, false);
  float** p = r.GetMatPtr();
  for (int i = 0; i < m.rows; ++i)
    for (int j = 0; j < m.cols; ++j) p[i][j] = float(m.at<double>(i, j));
  return r;
}

cv::Mat ToCv(const FMat& m) {
  cv::Mat r(m.GetRowSize(), m.GetColSize(), CV_64F);
  for (int i = 0; i < m.GetRowSize(); ++i)
    for (int j = 0; j < m.GetColSize(); ++j) r.at<double>(i, j) = m.GetMatPtrConst()[i][j];
  return r;
}

// Values fill the contiguous data row-major. The row pointers from GetMatPtr point into the same
// block.
FMat Make(int rows, int cols, std::initializer_list<float> v) {
  FMat m(rows, cols, true);
  float* d = m.GetData();
  for (float x : v) *d++ = x;
  return m;
}

bool AllZero(const FMat& m) {
  for (int i = 0; i < m.GetSize(); ++i)
    if (m.GetDataConst()[i] != 0) return false;
  return true;
}

TEST(Matrix, EmptyAndSizes) {
  FMat e;
  EXPECT_EQ(0, e.GetRowSize());
  EXPECT_EQ(0, e.GetColSize());
  EXPECT_EQ(nullptr, e.GetMatPtrConst());
  FMat m(3, 4, true);
  EXPECT_EQ(3, m.GetRowSize());
  EXPECT_EQ(4, m.GetColSize());
  EXPECT_EQ(12, m.GetSize());
  // 12 floats take 48 bytes, a row of 4 floats is 16 bytes, and row 2 starts 8 elements into the
  // data.
  EXPECT_EQ(48, m.GetBufferSize());
  EXPECT_EQ(16, m.GetStep());
  EXPECT_EQ(m.GetDataConst() + 8, m.GetMatPtrConst()[2]);
  EXPECT_TRUE(AllZero(m));
  FMat thin(0, 5, true);  // one zero dimension still makes a record
  EXPECT_EQ(5, thin.GetColSize());
  EXPECT_EQ(0, thin.GetSize());
}

TEST(Matrix, CopiesShareUntilWritten) {
  FMat a = Make(2, 2, {1, 2, 3, 4});
  FMat b(a);
  EXPECT_EQ(a.GetDataConst(), b.GetDataConst());
  // Writing through GetMatPtr detaches b onto its own buffer and leaves a's values unchanged.
  b.GetMatPtr()[0][0] = 9;
  EXPECT_NE(a.GetDataConst(), b.GetDataConst());
  EXPECT_EQ(1, a(0, 0));
  EXPECT_EQ(9, b(0, 0));

  // Assignment shares and counts: both handles and the source die cleanly.
  FMat c;
  c = a;
  EXPECT_EQ(a.GetDataConst(), c.GetDataConst());
  // Self-assignment must keep the data. The block below gives d its own buffer, shares a's, and
  // destroys d, after which a must still read correctly.
  c = c;
  { FMat d(3, 3, true); d = a; }
  EXPECT_EQ(4, a(1, 1));
  // Re-allocating a shared matrix at its own size must not clear the others.
  c.Allocate(2, 2, true);
  EXPECT_NE(a.GetDataConst(), c.GetDataConst());
  EXPECT_TRUE(AllZero(c));
  EXPECT_EQ(2, a(0, 1));
  // Assigning an empty matrix empties the target.
  c = FMat();
  EXPECT_EQ(0, c.GetSize());
}

TEST(Matrix, RangeCheckReportsNumbers) {
  CaptureReports capture;
  FMat m(2, 3, true);
  // The out-of-range write is reported with its numbers and goes to a scratch element, leaving
  // every element of m at zero.
  m(2, 0) = 5;  // lands in a scratch element
  ASSERT_EQ(1u, capture.Count());
  EXPECT_NE(std::string::npos, capture.Last().find("row(2) col(0) value Exceed Range(2, 3)"));
  EXPECT_NE(std::string::npos, capture.Last().find("operator ()"));
  EXPECT_TRUE(AllZero(m));
  capture.Clear();
  FMat bad(-1, 2, true);
  EXPECT_TRUE(capture.AnyContains("row >= 0 && col >= 0"));
  EXPECT_EQ(0, bad.GetSize());
}

TEST(Matrix, InverseOfTheTextbookPair) {
  // For [[4, 7], [2, 6]] the determinant is 24 - 14 = 10, so the inverse is [[6, -7], [-2, 4]] /
  // 10.
  FMat inv = Make(2, 2, {4, 7, 2, 6}).Inverse();
  const float want[] = {0.6f, -0.7f, -0.2f, 0.4f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(want[i], inv.GetDataConst()[i], 1e-6);
}

TEST(Matrix, SingularAndMisshapenMatricesReport) {
  CaptureReports capture;
  struct Case {
    FMat m;
    const char* message;
    bool empty;
  } cases[] = {
      {Make(2, 2, {1, 2, 2, 4}), "Matrix is Singular", false},
      {Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), "Matrix is Singular", false},
      {Make(1, 1, {0}), "Matrix is Singular", false},
      {Make(4, 4, {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 0}), "Matrix is Singular", false},
      {Make(2, 3, {1, 2, 3, 4, 5, 6}), "Matrix is not square", true},
      {FMat(), "Matrix size is zero", true},
  };
  for (auto& c : cases) {
    capture.Clear();
    FMat inv = c.m.Inverse();
    EXPECT_TRUE(capture.AnyContains(c.message)) << c.message;
    EXPECT_EQ(c.empty, inv.GetSize() == 0);
    EXPECT_TRUE(AllZero(inv));
  }
}

TEST(Matrix, ZeroLeadingElementStillInverts) {
  CaptureReports capture;
  for (int n : {4, 5}) {
    cv::Mat a = fixtures::RandomWithCondition(n, n, 10, 7u + n);
    // A zero in the first position forces a pivot from another row. Sizes 4 and 5 cover both paths
    // named in CheckScaledCase.
    a.at<double>(0, 0) = 0;
    FMat inv = FromCv(a).Inverse();
    EXPECT_EQ(0u, capture.Count());
    cv::Mat want = a.inv(cv::DECOMP_LU);
    EXPECT_LT(cv::norm(ToCv(inv) - want, cv::NORM_INF), 1e-4 * fixtures::MaxAbs(want)) << n;
  }
}

TEST(Matrix, InverseMatchesOracleOverOrdersAndConditions) {
  CaptureReports capture;
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 64}) {
    for (double cond : {1.0, 30.0, 1e3}) {
      cv::Mat a = fixtures::RandomWithCondition(n, n, cond, unsigned(n * 1000 + cond));
      FMat fa = FromCv(a);
      // The reference inverts the float-rounded matrix, so only the inversion's own error is
      // measured.
      cv::Mat af = ToCv(fa);  // the rounded matrix is the one inverted
      cv::Mat want = af.inv(cv::DECOMP_LU);
      FMat inv = fa.Inverse();
      // The tolerance is 10 n epsilon cond max|A^-1|. For n = 64 and cond 1e3 this is about 0.076
      // times the largest inverse entry.
      const double tol = 10 * n * FLT_EPSILON * cond * fixtures::MaxAbs(want);
      EXPECT_LT(cv::norm(ToCv(inv) - want, cv::NORM_INF), tol) << n << " " << cond;
    }
  }
  EXPECT_EQ(0u, capture.Count());
}

TEST(Matrix, SingularNearSingularAndNaNFailEveryPath) {
  CaptureReports capture;
  for (int n : {2, 3, 4, 5, 8, 64}) {
    cv::Mat a = fixtures::RandomWithCondition(n, n, 10, 99u + n);
    cv::Mat rep = a.clone();
    // Three matrices must fail every path: a repeated last row, a nearly repeated row, and a NaN
    // on the diagonal.
    a.row(0).copyTo(rep.row(n - 1));
    cv::Mat near = fixtures::NearlyRepeatedRow(a, true);
    cv::Mat nan = a.clone();
    nan.at<double>(n / 2, n / 2) = NAN;
    for (const cv::Mat* m : {&rep, &near, &nan}) {
      FMat fm = FromCv(*m);
      std::vector<float> dst(size_t(n) * n, 0);
      // Strides are in bytes, 4 per float, so n * 4 means packed rows.
      EXPECT_FALSE(orbInvertMatrix(fm.GetDataConst(), n * 4, dst.data(), n * 4, n)) << n;
      // The same block through the pivoting path (rows not packed).
      std::vector<float> wide(size_t(n) * (n + 1), 0), wdst(size_t(n) * (n + 1), 0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) wide[i * (n + 1) + j] = fm(i, j);
      EXPECT_FALSE(orbInvertMatrix(wide.data(), (n + 1) * 4, wdst.data(), (n + 1) * 4, n)) << n;
      double det = 1;
      FMat work(fm);
      // With a null B and zero sizes only the decomposition runs, and a singular matrix must give
      // a determinant of exactly 0.
      orbLUDecomp(work.GetData(), n * 4, n, n, nullptr, 0, 0, 0, &det);
      EXPECT_EQ(0.0, det) << n;
      capture.Clear();
      FMat inv = fm.Inverse();
      EXPECT_TRUE(capture.AnyContains("Matrix is Singular"));
      EXPECT_TRUE(AllZero(inv));
    }
  }
}

TEST(Matrix, LUDecompKeepsTheUpperOfEqualPivots) {
  FMat a = Make(2, 2, {1, 2, -1, 3});
  double det = 0;
  // The candidate pivots 1 and -1 tie in magnitude, so the upper row stays in place. The
  // determinant is 1 * 3 - 2 * (-1) = 5.
  orbLUDecomp(a.GetData(), 8, 2, 2, nullptr, 0, 0, 0, &det);
  EXPECT_EQ(2, a(0, 1));  // no row exchange
  EXPECT_EQ(1, a(0, 0));  // reciprocal of the pivot 1
  EXPECT_NEAR(5.0, det, 1e-6);
}

TEST(Matrix, LUShapeReportsKeepTheirTexts) {
  CaptureReports capture;
  float a[6] = {1, 2, 3, 4, 5, 6}, b[2] = {1, 1};
  double det = 7;
  // A 3-wide, 2-high A is not square, and both report texts are expected.
  orbLUDecomp(a, 12, 3, 2, b, 4, 1, 2, &det);
  EXPECT_TRUE(capture.AnyContains("widthA == heightA"));
  EXPECT_TRUE(capture.AnyContains("Wrong Matrix Dimension"));
  capture.Clear();
  // A zero-width B is rejected. The texts are matched exactly as the library spells them.
  orbLUBack(a, 8, 2, 2, b, 4, 0, 2);
  EXPECT_TRUE(capture.AnyContains("Wrong Matrix Dimemsion"));
  capture.Clear();
  float dst = 0;
  // A size of 0 is rejected with a report and returns false.
  EXPECT_FALSE(orbInvertMatrix(a, 0, &dst, 0, 0));
  EXPECT_TRUE(capture.AnyContains("row_colSize > 0"));
}

// ---- Badly scaled matrices ----
//
// A = diag(r) B diag(c) with B a small integer matrix and r, c scales far
// apart. Whether a matrix is invertible does not change when its rows or
// columns are scaled. The exact inverse, diag(1/c) adj(B) diag(1/r) / det(B),
// and the exact determinant, prod(r) det(B) prod(c), come from integer
// arithmetic on B; every entry point must agree with them, and must still
// call a singular B singular however it is scaled.

typedef std::vector<int64_t> IntMat;  // row after row

// Laplace expansion along row 0 in exact 64-bit integers, recursive, which is cheap enough for n
// up to 5.
int64_t IntDet(const IntMat& b, int n) {
  if (n == 1) return b[0];
  int64_t det = 0;
  for (int j = 0; j < n; ++j) {
    IntMat minor;
    for (int r = 1; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if (c != j) minor.push_back(b[size_t(r) * n + c]);
    det += (j % 2 ? -1 : 1) * b[size_t(j)] * IntDet(minor, n - 1);
  }
  return det;
}

// The adjugate: inverse = adj / det.
IntMat IntAdj(const IntMat& b, int n) {
  // Entry (j, i) holds the signed minor with row i and column j removed, which is the transpose of
  // the cofactors. For n = 1 the adjugate is [1], so the inverse is 1 / b.
  IntMat adj(size_t(n) * n, 1);
  if (n == 1) return adj;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      IntMat minor;
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          if (r != i && c != j) minor.push_back(b[size_t(r) * n + c]);
      adj[size_t(j) * n + i] = ((i + j) % 2 ? -1 : 1) * IntDet(minor, n - 1);
    }
  return adj;
}

// r scales the rows and c the columns of the integer matrix b, which is n x n and stored row after
// row.
struct tScaledCase {
  std::string name;
  int n;
  std::vector<long double> r, c;
  IntMat b;
};

// Only the first n exponents are used, each multiplied by times. Powers of two scale exactly in
// binary: with times 5, the exponents 20 and -25 become 2^100 and 2^-125, which a double holds and
// a float does not.
std::vector<long double> Pow2(std::initializer_list<int> exps, int n, int times) {
  std::vector<long double> v;
  for (int e : exps)
    if (int(v.size()) < n) v.push_back(std::ldexp(1.0L, e * times));
  return v;
}

// The cases; scale exponents are multiplied by `times` (wider for double).
std::vector<tScaledCase> ScaledCases(int times) {
  // Both tables are indexed by n. Entries 0 and 1 stay empty because the loop starts at 2.
  const IntMat id2 = {1, 0, 0, 1}, id4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Integer matrices whose inverses are integer matrices too.
  const IntMat b[6] = {
      {},
      {},
      {2, -1, 1, -1},
      {-1, -1, -2, -1, -1, -1, 1, 2, 2},
      {1, -1, 3, 1, -1, 2, -2, -1, -1, 2, -2, -2, 1, -1, 2, 1},
      {-1, -1, -1, 3, -1, -1, 1, 1, 3, -2, 1, 1, 0, -3, 1, 1, 1, 2, -2, 0, -2, -1, -2, 4, -1}};
  // Singular: a row repeated or a sum of others.
  const IntMat s[6] = {
      {},
      {},
      {1, 2, 2, 4},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {1, -1, 3, 1, -1, 2, -2, -1, 0, 1, 1, 0, 1, -1, 2, 1},
      {-1, -1, -1, 3, -1, -1, 1, 1, 3, -2, 1, 1, 0, -3, 1, 1, 1, 2, -2, 0, -3, -1, -2, 8, -3}};
  const std::vector<long double> one(5, 1.0L);
  auto rows = [&](int n) { return Pow2({20, -15, 3, -25, 8}, n, times); };
  auto cols = [&](int n) { return Pow2({-18, 22, 0, 12, -9}, n, times); };
  auto cut = [](std::vector<long double> v, int n) {
    return std::vector<long double>(v.begin(), v.begin() + n);
  };
  // Decimal scales such as 0.1 are rounded to T first, and ScaledMatrix scales with that rounded
  // value, so these entries stay exact. 1e30 squared exceeds float's range and 1e-60 falls below
  // it.
  std::vector<tScaledCase> cases = {
      {"diag(1e6, 1, 1, 0.1)", 4, {1e6L, 1, 1, 0.1L}, cut(one, 4), id4},
      {"transform: scale 1e-4, shift 500",
       4,
       cut(one, 4),
       {1e-4L, 1e-4L, 1e-4L, 1},
       {1, 0, 0, 500, 0, 1, 0, 500, 0, 0, 1, 500, 0, 0, 0, 1}},
      {"diag(1e4, 1e-4)", 2, {1e4L, 1e-4L}, cut(one, 2), id2},
      {"diag(1e8, 1e-9)", 2, {1e8L, 1e-9L}, cut(one, 2), id2},
      // Determinants outside float's range.
      {"diag(1e30, 1e30)", 2, {1e30L, 1e30L}, cut(one, 2), id2},
      {"diag(1e-20, 1e-20, 1e-20)",
       3,
       {1e-20L, 1e-20L, 1e-20L},
       cut(one, 3),
       {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (int n = 2; n <= 5; ++n) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    // Each size from 2 to 5 adds five cases: both scalings, rows only, columns only, singular with
    // both scalings, and singular unscaled.
    cases.push_back({size + ", rows and columns scaled", n, rows(n), cols(n), b[n]});
    cases.push_back({size + ", rows scaled", n, rows(n), cut(one, n), b[n]});
    cases.push_back({size + ", columns scaled", n, cut(one, n), cols(n), b[n]});
    cases.push_back({size + " singular, rows and columns scaled", n, rows(n), cols(n), s[n]});
    cases.push_back({size + " singular", n, cut(one, n), cut(one, n), s[n]});
  }
  return cases;
}

// The case's matrix in T; false when the scales do not give it exactly.
template <class T>
bool ScaledMatrix(const tScaledCase& c, std::vector<T>& a, std::vector<long double>& exact) {
  const int n = c.n;
  a.assign(size_t(n) * n, T(0));
  exact.assign(size_t(n) * n, 0);
  bool ok = true;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The scales as T holds them; the product must need no rounding.
      const long double v = (long double)(T(c.r[size_t(i)])) * c.b[size_t(i) * n + j] *
                            (long double)(T(c.c[size_t(j)]));
      a[size_t(i) * n + j] = T(v);
      exact[size_t(i) * n + j] = v;
      ok = ok && (long double)(a[size_t(i) * n + j]) == v;
    }
  return ok;
}

// The rounding any stable method may leave in A^-1, element by element:
// |A^-1| |A| |A^-1|, which scaling rows or columns does not change.
std::vector<long double> Weights(const std::vector<long double>& inv,
                                 const std::vector<long double>& a, int n) {
  // ra = |A^-1| |A|, and then w = ra |A^-1|. Scaling A's rows or columns rescales A^-1 in the same
  // way as each entry of w, so the bound follows the scaling.
  std::vector<long double> ra(size_t(n) * n, 0), w(size_t(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        ra[size_t(i) * n + j] += std::fabs(inv[size_t(i) * n + k] * a[size_t(k) * n + j]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        w[size_t(i) * n + j] += ra[size_t(i) * n + k] * std::fabs(inv[size_t(k) * n + j]);
  return w;
}

template <class T>
void ExpectInverse(const std::vector<long double>& want, const std::vector<long double>& w,
                   const std::vector<double>& got, int n, const std::string& what) {
  // For a float and n = 4 this is 64 * 1.19e-7, about 7.6e-6 times each weight.
  const long double tol = 16 * n * std::numeric_limits<T>::epsilon();
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_LE(std::fabs(got[k] - want[k]), tol * w[k])
        << what << " element " << k << ": " << got[k] << " want " << double(want[k]);
}

template <class T>
T** OneBased(std::vector<std::vector<T>>& rows, std::vector<T*>& table) {
  // Slot 0 stays null and slot i + 1 points one element before row i, so table[i][j] with 1-based
  // indices reads rows[i - 1][j - 1].
  table.assign(rows.size() + 1, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) table[i + 1] = rows[i].data() - 1;
  return table.data();
}

template <class T>
void CheckScaledCase(const tScaledCase& c) {
  SCOPED_TRACE(c.name + (sizeof(T) == 4 ? " (float)" : " (double)"));
  const int n = c.n;
  std::vector<T> a;
  std::vector<long double> exact;
  ASSERT_TRUE(ScaledMatrix(c, a, exact)) << "the table's scales round";
  const int64_t detB = IntDet(c.b, n);
  const IntMat adj = IntAdj(c.b, n);
  const bool singular = detB == 0;
  // The table is consistent only when a name contains "singular" exactly when det B is 0.
  ASSERT_EQ(c.name.find("singular") != std::string::npos, singular) << "the table's B";
  std::vector<long double> want(size_t(n) * n, 0);
  long double wantDet = detB;
  // wantDet multiplies det B by every row and column scale, and want(i, j) = adj(i, j) / det B /
  // c_i / r_j.
  for (int i = 0; i < n; ++i) {
    wantDet *= (long double)(T(c.r[size_t(i)])) * (long double)(T(c.c[size_t(i)]));
    for (int j = 0; j < n; ++j)
      if (!singular)
        want[size_t(i) * n + j] = (long double)(adj[size_t(i) * n + j]) / detB /
                                  (long double)(T(c.c[size_t(i)])) /
                                  (long double)(T(c.r[size_t(j)]));
  }
  const std::vector<long double> w = Weights(want, exact, n);
  CaptureReports capture;

  // Only the float pass uses the matrix handle and the routines. The double pass reaches only
  // gaussj.
  if constexpr (std::is_same_v<T, float>) {
    // The matrix handle (closed forms up to 3 x 3, Gauss-Jordan at 4 x 4, LU above).
    FMat m(n, n, false);
    std::copy(a.begin(), a.end(), m.GetData());
    const FMat inv = m.Inverse();
    EXPECT_EQ(singular, capture.AnyContains("Matrix is Singular")) << "Inverse";
    if (singular) {
      EXPECT_TRUE(AllZero(inv));
    } else {
      ExpectInverse<T>(want, w, std::vector<double>(inv.GetDataConst(), inv.GetDataConst() + n * n),
                       n, "Inverse");
    }
    // The kernel with packed rows and with padded ones (always the LU path).
    std::vector<float> dst(size_t(n) * n, 0);
    EXPECT_EQ(!singular, orbInvertMatrix(a.data(), n * 4, dst.data(), n * 4, n)) << "packed";
    if (!singular)
      ExpectInverse<T>(want, w, std::vector<double>(dst.begin(), dst.end()), n, "packed");
    const int pad = n + 3;
    // The padding is filled with 7 rather than 0, so the routines must skip it by using the
    // stride.
    std::vector<float> wide(size_t(n) * pad, 7), wdst(size_t(n) * pad, 7);
    for (int i = 0; i < n; ++i)
      std::copy(&a[size_t(i) * n], &a[size_t(i) * n] + n, &wide[size_t(i) * pad]);
    EXPECT_EQ(!singular, orbInvertMatrix(wide.data(), pad * 4, wdst.data(), pad * 4, n))
        << "padded";
    if (!singular) {
      std::vector<double> got;
      for (int i = 0; i < n; ++i)
        got.insert(got.end(), &wdst[size_t(i) * pad], &wdst[size_t(i) * pad] + n);
      ExpectInverse<T>(want, w, got, n, "padded");
    }
    // The determinant of the decomposition.
    std::vector<float> work(a);
    // det starts at -1, so a routine that never writes it fails both branches.
    double det = -1;
    orbLUDecomp(work.data(), n * 4, n, n, nullptr, 0, 0, 0, &det);
    if (singular) {
      EXPECT_EQ(0.0, det) << "orbLUDecomp";
    } else {
      EXPECT_LE(std::fabs(det - wantDet), 16 * n * FLT_EPSILON * std::fabs(wantDet))
          << "orbLUDecomp: " << det << " want " << double(wantDet);
    }
  }

  // Gauss-Jordan with a right-hand side of e1: the solution is A^-1's first column.
  capture.Clear();
  std::vector<std::vector<T>> rows(static_cast<size_t>(n));
  std::vector<std::vector<T>> rhs(static_cast<size_t>(n), std::vector<T>(1, T(0)));
  for (int i = 0; i < n; ++i) rows[size_t(i)].assign(&a[size_t(i) * n], &a[size_t(i) * n] + n);
  rhs[0][0] = 1;
  std::vector<T*> ta, tb;
  // gaussj replaces the matrix with its inverse and the right-hand side with the solution. The
  // right-hand side is e1, so the solution is column 0 of want.
  const bool ok = NumericalRecipes::gaussj(OneBased(rows, ta), n, OneBased(rhs, tb), 1);
  EXPECT_EQ(!singular, ok) << "gaussj";
  EXPECT_EQ(singular, capture.AnyContains("gaussj: Singular Matrix")) << "gaussj";
  if (!singular) {
    std::vector<double> got, x;
    for (int i = 0; i < n; ++i)
      got.insert(got.end(), rows[size_t(i)].begin(), rows[size_t(i)].end());
    ExpectInverse<T>(want, w, got, n, "gaussj");
    for (int i = 0; i < n; ++i)
      EXPECT_LE(std::fabs(rhs[size_t(i)][0] - want[size_t(i) * n]),
                16 * n * std::numeric_limits<T>::epsilon() * w[size_t(i) * n])
          << "gaussj solution " << i;
  }
}

TEST(Matrix, BadlyScaledMatricesInvertAtEveryEntryPoint) {
  // The float pass uses the listed exponents. The double pass multiplies them by 5, for example
  // 2^100 and 2^-125, to reach scales only a double can hold.
  for (const tScaledCase& c : ScaledCases(1)) CheckScaledCase<float>(c);
  for (const tScaledCase& c : ScaledCases(5)) CheckScaledCase<double>(c);
}

}  // namespace
