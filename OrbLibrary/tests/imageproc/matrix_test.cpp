#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>
#include <vector>

#include "capture.h"
#include "imageproc/fixtures.h"
#include "orblib/orbcore.h"

namespace {

typedef CMatrix<float> FMat;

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
  b.GetMatPtr()[0][0] = 9;
  EXPECT_NE(a.GetDataConst(), b.GetDataConst());
  EXPECT_EQ(1, a(0, 0));
  EXPECT_EQ(9, b(0, 0));

  // Assignment shares and counts: both handles and the source die cleanly.
  FMat c;
  c = a;
  EXPECT_EQ(a.GetDataConst(), c.GetDataConst());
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
      cv::Mat af = ToCv(fa);  // the rounded matrix is the one inverted
      cv::Mat want = af.inv(cv::DECOMP_LU);
      FMat inv = fa.Inverse();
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
    a.row(0).copyTo(rep.row(n - 1));
    cv::Mat near = fixtures::NearlyRepeatedRow(a, true);
    cv::Mat nan = a.clone();
    nan.at<double>(n / 2, n / 2) = NAN;
    for (const cv::Mat* m : {&rep, &near, &nan}) {
      FMat fm = FromCv(*m);
      std::vector<float> dst(size_t(n) * n, 0);
      EXPECT_FALSE(orbInvertMatrix(fm.GetDataConst(), n * 4, dst.data(), n * 4, n)) << n;
      // The same block through the pivoting path (rows not packed).
      std::vector<float> wide(size_t(n) * (n + 1), 0), wdst(size_t(n) * (n + 1), 0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) wide[i * (n + 1) + j] = fm(i, j);
      EXPECT_FALSE(orbInvertMatrix(wide.data(), (n + 1) * 4, wdst.data(), (n + 1) * 4, n)) << n;
      double det = 1;
      FMat work(fm);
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
  orbLUDecomp(a.GetData(), 8, 2, 2, nullptr, 0, 0, 0, &det);
  EXPECT_EQ(2, a(0, 1));  // no row exchange
  EXPECT_EQ(1, a(0, 0));  // reciprocal of the pivot 1
  EXPECT_NEAR(5.0, det, 1e-6);
}

TEST(Matrix, LUShapeReportsKeepTheirTexts) {
  CaptureReports capture;
  float a[6] = {1, 2, 3, 4, 5, 6}, b[2] = {1, 1};
  double det = 7;
  orbLUDecomp(a, 12, 3, 2, b, 4, 1, 2, &det);
  EXPECT_TRUE(capture.AnyContains("widthA == heightA"));
  EXPECT_TRUE(capture.AnyContains("Wrong Matrix Dimension"));
  capture.Clear();
  orbLUBack(a, 8, 2, 2, b, 4, 0, 2);
  EXPECT_TRUE(capture.AnyContains("Wrong Matrix Dimemsion"));
  capture.Clear();
  float dst = 0;
  EXPECT_FALSE(orbInvertMatrix(a, 0, &dst, 0, 0));
  EXPECT_TRUE(capture.AnyContains("row_colSize > 0"));
}

}  // namespace
