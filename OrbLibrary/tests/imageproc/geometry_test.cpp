/*
 * Tests point transfer through 2x2, 2x3, 3x3, 3x4 and 4x4 float matrices against OpenCV's
 * transform and perspectiveTransform as the reference. It also checks that wrong shapes give NaN
 * with a report naming the function, that MakeTransferTable builds the expected maps, and how the
 * image-transfer calls and table streaming behave. Make fills a CMatrix in order, ToCv copies it
 * to a double cv::Mat, and Tol sets a float-sized tolerance for each comparison.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "orblib/OrbGeometryFunc.h"

namespace {

typedef CMatrix<float> FMat;
typedef Tmpl2DPoint<float> P2;
typedef Tmpl3DPoint<float> P3;

// v must hold rows*cols values in row order, matching m(i, j) as ToCv reads it; its length is not
// checked.
FMat Make(int rows, int cols, std::vector<float> v) {
  FMat m(rows, cols, true);
  float* d = m.GetData();
  for (float x : v) *d++ = x;
  return m;
}

cv::Mat ToCv(const FMat& m) {
  cv::Mat r(m.GetRowSize(), m.GetColSize(), CV_64F);
  for (int i = 0; i < m.GetRowSize(); ++i)
    for (int j = 0; j < m.GetColSize(); ++j) r.at<double>(i, j) = m(i, j);
  return r;
}

// Four float epsilons of the value plus 1e-6, so values near zero still compare. For a value of
// 100 that is about 4.9e-5.
double Tol(double v) { return 4 * FLT_EPSILON * std::fabs(v) + 1e-6; }

// The small bottom row keeps the projective divisor near 1 without equal to 1, so the division is
// exercised.
const FMat kH = Make(3, 3, {1.1f, 0.05f, 3, -0.02f, 0.95f, -2, 1e-4f, -2e-4f, 1});

TEST(Transfer, IdentityAndScale) {
  CaptureReports capture;
  const FMat id = Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  const P2 p = orbTransferPoint3x3(id, P2(3.5f, -2));
  EXPECT_EQ(3.5f, p.x);
  EXPECT_EQ(-2.0f, p.y);
  // The 2 in the corner makes the divisor 2: (4, 6, 1) becomes (4, 6, 2), giving (2, 3).
  const P2 half = orbTransferPoint3x3(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 2}), P2(4, 6));
  EXPECT_EQ(2.0f, half.x);
  EXPECT_EQ(3.0f, half.y);
  const P2 back = fMat3x1To2DPoint(f2DPointToMat3x1(P2(7, -1)));
  EXPECT_EQ(7.0f, back.x);
  EXPECT_EQ(-1.0f, back.y);
  const P3 q = fMat4x1To3DPoint(f3DPointToMat4x1(P3(1, 2, 3)));
  EXPECT_EQ(3.0f, q.z);
  EXPECT_EQ(2.0f, fMat2x1To2DPoint(f2DPointToMat2x1(P2(1, 2))).y);
  EXPECT_EQ(5.0f, fMat3x1To3DPoint(f3DPointToMat3x1(P3(4, 5, 6))).y);
  EXPECT_EQ(0u, capture.Count());
}

TEST(Transfer, PointsMatchTheOracle) {
  CaptureReports capture;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-50, 50);
  const FMat h2 = Make(2, 2, {0.5f, -1, 2, 0.25f});
  const FMat h23 = Make(2, 3, {0.5f, -1, 3, 2, 0.25f, -7});
  const FMat h34 = Make(3, 4, {1, 0.1f, 0.2f, 5, 0.3f, 1, -0.1f, 2, 0.001f, 0.002f, -0.003f, 1});
  const FMat h44 = Make(4, 4, {1, 0.1f, 0.2f, 5, 0.3f, 1, -0.1f, 2, 0.4f, 0.5f, 1, -3, 0.001f, 0.002f, -0.003f, 1});
  for (int i = 0; i < 50; ++i) {
    const P2 p(u(rng), u(rng));
    const P3 p3(u(rng), u(rng), u(rng));
    std::vector<cv::Point2d> in = {{p.x, p.y}}, out;
    // perspectiveTransform divides by the third coordinate. cv::transform applies the 2x2 or 2x3
    // matrix linearly or affinely, with no division.
    cv::perspectiveTransform(in, out, ToCv(kH));
    const P2 got = orbTransferPoint3x3(kH, p);
    EXPECT_NEAR(out[0].x, got.x, Tol(out[0].x));
    EXPECT_NEAR(out[0].y, got.y, Tol(out[0].y));
    cv::transform(in, out, ToCv(h2));
    const P2 g2 = orbTransferPoint2x2(h2, p);
    EXPECT_NEAR(out[0].x, g2.x, Tol(out[0].x));
    cv::transform(in, out, ToCv(h23));
    const P2 g23 = orbTransferPoint2x3(h23, p);
    EXPECT_NEAR(out[0].y, g23.y, Tol(out[0].y));
    std::vector<cv::Point3d> in3 = {{p3.x, p3.y, p3.z}}, out3;
    cv::perspectiveTransform(in3, out3, ToCv(h44));
    const P3 g44 = orbTransferPoint4x4(h44, p3);
    EXPECT_NEAR(out3[0].z, g44.z, Tol(out3[0].z));
    // For 3D points, the 3x3 form is a plain matrix product, and cv::transform matches it.
    cv::transform(in3, out3, ToCv(kH));
    const P3 g33 = orbTransferPoint3x3(kH, p3);
    EXPECT_NEAR(out3[0].x, g33.x, Tol(out3[0].x));
    std::vector<cv::Point2d> o34;
    cv::Mat m34 = ToCv(h34);
    // No OpenCV call maps 3D to 2D through a 3x4 matrix, so the reference appends 1 and divides by
    // the third row by hand.
    cv::Mat hom = m34 * (cv::Mat_<double>(4, 1) << p3.x, p3.y, p3.z, 1);
    const P2 g34 = orbTransferPoint3x4(h34, p3);
    const double want = hom.at<double>(0) / hom.at<double>(2);
    EXPECT_NEAR(want, g34.x, Tol(want));
  }
  COrbArray<P2> pts;
  for (int i = 0; i < 5; ++i) pts.Add(P2(float(i), float(2 * i)));
  COrbArrBase<P2> moved = orbTransferPoint3x3(kH, pts);
  ASSERT_EQ(5, moved.GetSize());
  // The array overload gives exactly the single-point result, element for element.
  EXPECT_EQ(orbTransferPoint3x3(kH, P2(4, 8)).x, moved[4].x);
  EXPECT_EQ(0u, capture.Count());
}

TEST(Transfer, WrongShapesReportAndReadNothing) {
  CaptureReports capture;
  const P2 p2 = orbTransferPoint2x2(kH, P2(1, 1));
  EXPECT_TRUE(capture.AnyContains("Wrong Matrix Dimension"));
  EXPECT_TRUE(capture.AnyContains("TransferPoint2x2"));
  EXPECT_TRUE(std::isnan(p2.x));
  const FMat tiny = Make(1, 1, {2});
  struct Case {
    bool nan;
    const char* func;
  } cases[] = {
      {std::isnan(orbTransferPoint2x3(tiny, P2(1, 1)).x), "TransferPoint2x3"},
      {std::isnan(orbTransferPoint3x3(tiny, P2(1, 1)).y), "TransferPoint3x3"},
      {std::isnan(orbTransferPoint3x3(tiny, P3(1, 1, 1)).z), "TransferPoint3x3"},
      {std::isnan(orbTransferPoint3x4(kH, P3(1, 1, 1)).x), "TransferPoint3x4"},
      {std::isnan(orbTransferPoint4x4(kH, P3(1, 1, 1)).x), "TransferPoint4x4"},
      {std::isnan(fMat2x1To2DPoint(tiny).x), "fMat2x1To2DPoint"},
      {std::isnan(fMat3x1To2DPoint(tiny).x), "fMat3x1To2DPoint"},
      {std::isnan(fMat3x1To3DPoint(tiny).x), "fMat3x1To3DPoint"},
      {std::isnan(fMat4x1To3DPoint(tiny).x), "fMat4x1To3DPoint"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.nan) << c.func;
    EXPECT_TRUE(capture.AnyContains(c.func)) << c.func;
  }
  COrbArray<P2> pts;
  pts.Add(P2(1, 1));
  // Given the wrong matrix, the array overload returns an empty array instead of NaN points.
  EXPECT_EQ(0, orbTransferPoint3x3(tiny, pts).GetSize());
  // A zero denominator is reported; the quotient is the infinity.
  capture.Clear();
  // An all-zero bottom row makes the divisor 0, so x is 1/0 and comes out infinite.
  const P2 inf = orbTransferPoint3x3(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0}), P2(1, 1));
  EXPECT_TRUE(std::isinf(inf.x));
  EXPECT_TRUE(capture.AnyContains("z != 0"));
}

TEST(Transfer, TablesMatchTheOracle) {
  CaptureReports capture;
  const CRemapLUT id = MakeTransferTable(Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), P2(0, 0), P2(0, 0),
                                         Tmpl2DPoint<int>(4, 3));
  ASSERT_EQ(4, id.GetXSize());
  ASSERT_EQ(3, id.GetYSize());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(float(x), id.m_mapX(x, y, 0));
      EXPECT_EQ(float(y), id.m_mapY(x, y, 0));
    }
  // Destination pixel (x, y) is shifted by -dOrigin, mapped through kH, then shifted by so. Pixel
  // (32, 24) becomes (0, 0), kH maps it to (3, -2), and so gives (13, 18).
  const P2 so(10, 20), dOrigin(32, 24);
  const CRemapLUT t = MakeTransferTable(kH, so, dOrigin, Tmpl2DPoint<int>(64, 48));
  std::vector<cv::Point2d> in, out;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) in.push_back({x - dOrigin.x, y - dOrigin.y});
  cv::perspectiveTransform(in, out, ToCv(kH));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const cv::Point2d w = out[size_t(y) * 64 + x] + cv::Point2d(so.x, so.y);
      ASSERT_NEAR(w.x, t.m_mapX(x, y, 0), Tol(w.x));
      ASSERT_NEAR(w.y, t.m_mapY(x, y, 0), Tol(w.y));
    }
  EXPECT_EQ(0u, capture.Count());
  CRemapLUT wrong(3, 3);
  // With a table whose size does not match dstSize, the call reports the mismatch and leaves the
  // table at zero.
  MakeTransferTable(kH, so, dOrigin, Tmpl2DPoint<int>(4, 4), wrong);
  EXPECT_TRUE(capture.AnyContains("table.GetXSize() == dstSize.x"));
  EXPECT_EQ(0.0f, wrong.m_mapX(2, 2, 0));
}

TEST(Transfer, ImagesReportTheMissingRemapOnce) {
  CaptureReports capture;
  COrbImgTempl<unsigned char, 8> src(640, 480, 1);
  src.Assign(90);
  struct Case {
    const char* name;
    COrbImgTempl<unsigned char, 8> out;
    int w, h;
  } cases[] = {
      {"TransferImage", TransferImage(kH, src), 640, 480},
      {"TransferImageInv", TransferImageInv(kH, src), 640, 480},
      {"sized", TransferImage(kH, src, P2(0, 0), P2(5, 5), Tmpl2DPoint<int>(31, 17), 1), 31, 17},
      {"RemapImage", RemapImage(src, CRemapLUT(12, 7), 0), 12, 7},
  };
  // Each call made exactly one report: the remap's.
  EXPECT_EQ(4u, capture.Count());
  for (const auto& c : cases) {
    ASSERT_EQ(c.w, c.out.GetXSize()) << c.name;
    ASSERT_EQ(c.h, c.out.GetYSize()) << c.name;
    EXPECT_EQ(1, c.out.GetCSize()) << c.name;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(0, c.out.GetLinePointerConst()[y][x]) << c.name;
  }
  // The maps' ROI sizes give the destination size.
  CRemapLUT table(20, 10);
  table.m_mapX.SetROI(0, 0, 6, 10);
  table.m_mapY.SetROI(0, 0, 20, 4);
  // The width comes from the X map's ROI (6) and the height from the Y map's ROI (4).
  const auto roi = RemapImage(src, table, 1);
  EXPECT_EQ(6, roi.GetXSize());
  EXPECT_EQ(4, roi.GetYSize());
  capture.Clear();
  const auto bad = TransferImage(Make(2, 2, {1, 0, 0, 1}), src, P2(0, 0), P2(0, 0),
                                 Tmpl2DPoint<int>(8, 8), 1);
  // A 2x2 matrix is reported under TransferImage, yet the output still gets the requested width.
  EXPECT_TRUE(capture.AnyContains("TransferImage"));
  EXPECT_EQ(8, bad.GetXSize());
}

TEST(Transfer, RemapTablesStream) {
  CaptureReports capture;
  CRemapLUT t = MakeTransferTable(kH, P2(1, 2), P2(3, 4), Tmpl2DPoint<int>(9, 5));
  std::stringstream ss;
  ss << t;
  const std::string bytes = ss.str();
  CRemapLUT r;
  std::istringstream in(bytes);
  ASSERT_TRUE(bool(in >> r));
  ASSERT_EQ(9, r.GetXSize());
  EXPECT_EQ(t.m_mapY(8, 4, 0), r.m_mapY(8, 4, 0));
  EXPECT_EQ(t.m_mapX(3, 2, 0), r.m_mapX(3, 2, 0));
  // Truncated anywhere: failure, the table as it was.
  for (size_t cut : {size_t(0), size_t(50), bytes.size() / 2, bytes.size() - 1}) {
    CRemapLUT keep(2, 2);
    keep.m_mapX(1, 1, 0) = 5;
    std::istringstream part(bytes.substr(0, cut));
    EXPECT_FALSE(bool(part >> keep)) << cut;
    EXPECT_EQ(2, keep.GetXSize());
    EXPECT_EQ(5.0f, keep.m_mapX(1, 1, 0));
  }
  // Two maps of different sizes are not a table.
  std::stringstream mixed;
  // An X map of 9x5 followed by a Y map of 3x3 fails to read, and m stays empty.
  mixed << t.m_mapX << CRemapLUT(3, 3).m_mapY;
  CRemapLUT m;
  EXPECT_FALSE(bool(mixed >> m));
  EXPECT_EQ(0, m.GetXSize());
}

}  // namespace
