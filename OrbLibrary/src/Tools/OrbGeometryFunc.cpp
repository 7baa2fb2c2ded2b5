// Projective transfer of points and images, and the remap tables.
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

#include "orblib/OrbGeometryFunc.h"

namespace {

constexpr const char* kWrongDimension = "Wrong Matrix Dimension";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

typedef COrbImgTempl<unsigned char, 8> ByteImage;
typedef COrbImgTempl<float, 32> FloatImage;

// These are returned when a dimension check fails, so a misuse shows as NaN coordinates rather
// than a plausible point.
const Tmpl2DPoint<float> kNaN2(kNaN, kNaN);
const Tmpl3DPoint<float> kNaN3(kNaN, kNaN, kNaN);

// Two maps of equal size and channel count, both float. When not empty, each must have a single
// channel. Two empty maps of equal sizes also pass.
bool SameTable(const FloatImage& x, const FloatImage& y) {
  return x.GetDepth() == ipl_FLOAT && y.GetDepth() == ipl_FLOAT && x.GetCSize() == y.GetCSize() &&
         x.GetXSize() == y.GetXSize() && x.GetYSize() == y.GetYSize() &&
         (x.IsEmpty() || x.GetCSize() == 1);
}

}  // namespace

void CRemapLUT::Allocate(int width, int height) {
  m_mapX.Allocate(width, height, 1, true, nullptr, nullptr);
  m_mapY.Allocate(width, height, 1, true, nullptr, nullptr);
}

std::ostream& operator<<(std::ostream& os, const CRemapLUT& table) {
  return os << table.m_mapX << table.m_mapY;
}

// Both maps are read into temporaries, so a short stream or a mismatched pair sets failbit and
// leaves the table unchanged.
std::istream& operator>>(std::istream& is, CRemapLUT& table) {
  FloatImage x, y;
  is >> x;
  if (is) is >> y;
  // Both maps float, one channel and of one size, or the table stays.
  if (!is || !SameTable(x, y)) {
    is.setstate(std::ios::failbit);
    return is;
  }
  table.m_mapX = x;
  table.m_mapY = y;
  return is;
}

// ---- points and column matrices ----

Tmpl2DPoint<float> fMat2x1To2DPoint(const CMatrix<float>& Mat) {
  if (!ORB_VERIFY(Mat.GetRowSize() == 2 && Mat.GetColSize() == 1,
                  "Mat.GetRowSize() == 2 && Mat.GetColSize() == 1", "fMat2x1To2DPoint",
                  kWrongDimension))
    return kNaN2;
  const float* m = Mat.GetDataConst();
  return Tmpl2DPoint<float>(m[0], m[1]);
}

// Homogeneous division: (4, 6, 2) gives (2, 3). The z check only reports; its result is unused and
// the division still runs.
Tmpl2DPoint<float> fMat3x1To2DPoint(const CMatrix<float>& Mat) {
  if (!ORB_VERIFY(Mat.GetRowSize() == 3 && Mat.GetColSize() == 1,
                  "Mat.GetRowSize() == 3 && Mat.GetColSize() == 1", "fMat3x1To2DPoint",
                  kWrongDimension))
    return kNaN2;
  const float* m = Mat.GetDataConst();
  const float z = m[2];
  ORB_VERIFY(z != 0, "z != 0", "", "");
  return Tmpl2DPoint<float>(m[0] / z, m[1] / z);
}

Tmpl3DPoint<float> fMat3x1To3DPoint(const CMatrix<float>& Mat) {
  if (!ORB_VERIFY(Mat.GetRowSize() == 3 && Mat.GetColSize() == 1,
                  "Mat.GetRowSize() == 3 && Mat.GetColSize() == 1", "fMat3x1To3DPoint",
                  kWrongDimension))
    return kNaN3;
  const float* m = Mat.GetDataConst();
  return Tmpl3DPoint<float>(m[0], m[1], m[2]);
}

Tmpl3DPoint<float> fMat4x1To3DPoint(const CMatrix<float>& Mat) {
  if (!ORB_VERIFY(Mat.GetRowSize() == 4 && Mat.GetColSize() == 1,
                  "Mat.GetRowSize() == 4 && Mat.GetColSize() == 1", "fMat4x1To3DPoint",
                  kWrongDimension))
    return kNaN3;
  const float* m = Mat.GetDataConst();
  const float v = m[3];
  // As in the 3 x 1 case, the check on v does not stop the division: (2, 4, 6, 2) gives (1, 2, 3).
  ORB_VERIFY(v != 0, "v != 0", "", "");
  return Tmpl3DPoint<float>(m[0] / v, m[1] / v, m[2] / v);
}

namespace {

// Builds a column of values.size() rows, filled top to bottom in list order.
CMatrix<float> Column(std::initializer_list<float> values) {
  CMatrix<float> m(int(values.size()), 1, false);
  float* d = m.GetData();
  for (float v : values) *d++ = v;
  return m;
}

}  // namespace

CMatrix<float> f2DPointToMat2x1(const Tmpl2DPoint<float>& p) { return Column({p.x, p.y}); }
// A 1 is appended as the homogeneous coordinate, so a 3 x 3 matrix applied to this column applies
// its third column as translation.
CMatrix<float> f2DPointToMat3x1(const Tmpl2DPoint<float>& p) { return Column({p.x, p.y, 1.0f}); }
CMatrix<float> f3DPointToMat3x1(const Tmpl3DPoint<float>& p) { return Column({p.x, p.y, p.z}); }
CMatrix<float> f3DPointToMat4x1(const Tmpl3DPoint<float>& p) {
  return Column({p.x, p.y, p.z, 1.0f});
}

// ---- point transfers ----
// Sums are formed in double and rounded once: the float result is then
// within a rounding of the exact transfer of the given numbers.

namespace {

inline double Dot3(const float* h, double x, double y, double z) {
  return double(h[0]) * x + double(h[1]) * y + double(h[2]) * z;
}
// The fourth coefficient is added unscaled, as the product with the implied homogeneous 1.
inline double Dot4(const float* h, double x, double y, double z) {
  return double(h[0]) * x + double(h[1]) * y + double(h[2]) * z + double(h[3]);
}

}  // namespace

// h is read row-major: (h[0], h[1]) is the first row and (h[2], h[3]) the second.
Tmpl2DPoint<float> orbTransferPoint2x2(const float* h, const Tmpl2DPoint<float>& p) {
  return Tmpl2DPoint<float>(float(double(h[0]) * p.x + double(h[1]) * p.y),
                            float(double(h[2]) * p.x + double(h[3]) * p.y));
}

// An affine map: two rows of three with the point extended by 1. With rows (1, 0, 5) and (0, 1,
// -2), the point (3, 4) goes to (8, 2).
Tmpl2DPoint<float> orbTransferPoint2x3(const float* h, const Tmpl2DPoint<float>& p) {
  return Tmpl2DPoint<float>(float(Dot3(h, p.x, p.y, 1.0)), float(Dot3(h + 3, p.x, p.y, 1.0)));
}

// All three rows are formed in double before dividing. An identity h except h[8] = 2 sends (4, 6)
// to (2, 3).
Tmpl2DPoint<float> orbTransferPoint3x3(const float* h, const Tmpl2DPoint<float>& p) {
  const double X = Dot3(h, p.x, p.y, 1.0), Y = Dot3(h + 3, p.x, p.y, 1.0);
  const double z = Dot3(h + 6, p.x, p.y, 1.0);
  ORB_VERIFY(z != 0, "z != 0", "", "");
  return Tmpl2DPoint<float>(float(X / z), float(Y / z));
}

// This 3D overload applies the matrix to (x, y, z) directly, with no homogeneous division.
Tmpl3DPoint<float> orbTransferPoint3x3(const float* h, const Tmpl3DPoint<float>& p) {
  return Tmpl3DPoint<float>(float(Dot3(h, p.x, p.y, p.z)), float(Dot3(h + 3, p.x, p.y, p.z)),
                            float(Dot3(h + 6, p.x, p.y, p.z)));
}

// A projection of a 3D point by a 3 x 4 matrix in rows of four, divided by the third row's result.
Tmpl2DPoint<float> orbTransferPoint3x4(const float* h, const Tmpl3DPoint<float>& p) {
  const double X = Dot4(h, p.x, p.y, p.z), Y = Dot4(h + 4, p.x, p.y, p.z);
  const double z = Dot4(h + 8, p.x, p.y, p.z);
  ORB_VERIFY(z != 0, "z != 0", "", "");
  return Tmpl2DPoint<float>(float(X / z), float(Y / z));
}

Tmpl3DPoint<float> orbTransferPoint4x4(const float* h, const Tmpl3DPoint<float>& p) {
  const double X = Dot4(h, p.x, p.y, p.z), Y = Dot4(h + 4, p.x, p.y, p.z);
  const double Z = Dot4(h + 8, p.x, p.y, p.z), v = Dot4(h + 12, p.x, p.y, p.z);
  ORB_VERIFY(v != 0, "v != 0", "", "");
  return Tmpl3DPoint<float>(float(X / v), float(Y / v), float(Z / v));
}

COrbArrBase<Tmpl2DPoint<float>> orbTransferPoint3x3(const float* h,
                                                    const COrbArrBase<Tmpl2DPoint<float>>& points) {
  COrbArrBase<Tmpl2DPoint<float>> out;
  const int n = points.GetSize();
  out.SetSize(n, false);
  // If the output could not take n points, it is returned as it stands and no point is
  // transferred.
  if (out.GetSize() != n) return out;
  Tmpl2DPoint<float>* d = out.GetData();
  const Tmpl2DPoint<float>* s = points.GetDataConst();
  for (int i = 0; i < n; ++i) d[i] = orbTransferPoint3x3(h, s[i]);
  return out;
}

Tmpl2DPoint<float> orbTransferPoint2x2(const CMatrix<float>& H, const Tmpl2DPoint<float>& p) {
  if (!ORB_VERIFY(H.GetColSize() == 2 && H.GetRowSize() == 2,
                  "H.GetColSize() == 2 && H.GetRowSize() == 2", "TransferPoint2x2", kWrongDimension))
    return kNaN2;
  return orbTransferPoint2x2(H.GetDataConst(), p);
}

Tmpl2DPoint<float> orbTransferPoint2x3(const CMatrix<float>& H, const Tmpl2DPoint<float>& p) {
  if (!ORB_VERIFY(H.GetRowSize() == 2 && H.GetColSize() == 3,
                  "H.GetRowSize() == 2 && H.GetColSize() == 3", "TransferPoint2x3", kWrongDimension))
    return kNaN2;
  return orbTransferPoint2x3(H.GetDataConst(), p);
}

namespace {

bool Is3x3(const CMatrix<float>& H) {
  return ORB_VERIFY(H.GetColSize() == 3 && H.GetRowSize() == 3,
                    "H.GetColSize() == 3 && H.GetRowSize() == 3", "TransferPoint3x3",
                    kWrongDimension);
}

}  // namespace

Tmpl2DPoint<float> orbTransferPoint3x3(const CMatrix<float>& H, const Tmpl2DPoint<float>& p) {
  if (!Is3x3(H)) return kNaN2;
  return orbTransferPoint3x3(H.GetDataConst(), p);
}

Tmpl3DPoint<float> orbTransferPoint3x3(const CMatrix<float>& H, const Tmpl3DPoint<float>& p) {
  if (!Is3x3(H)) return kNaN3;
  return orbTransferPoint3x3(H.GetDataConst(), p);
}

Tmpl2DPoint<float> orbTransferPoint3x4(const CMatrix<float>& P, const Tmpl3DPoint<float>& p) {
  if (!ORB_VERIFY(P.GetColSize() == 4 && P.GetRowSize() == 3,
                  "P.GetColSize() == 4 && P.GetRowSize() == 3", "TransferPoint3x4", kWrongDimension))
    return kNaN2;
  return orbTransferPoint3x4(P.GetDataConst(), p);
}

Tmpl3DPoint<float> orbTransferPoint4x4(const CMatrix<float>& H, const Tmpl3DPoint<float>& p) {
  if (!ORB_VERIFY(H.GetColSize() == 4 && H.GetRowSize() == 4,
                  "H.GetColSize() == 4 && H.GetRowSize() == 4", "TransferPoint4x4", kWrongDimension))
    return kNaN3;
  return orbTransferPoint4x4(H.GetDataConst(), p);
}

COrbArrBase<Tmpl2DPoint<float>> orbTransferPoint3x3(const CMatrix<float>& H,
                                                    const COrbArrBase<Tmpl2DPoint<float>>& points) {
  if (!Is3x3(H)) return COrbArrBase<Tmpl2DPoint<float>>();
  return orbTransferPoint3x3(H.GetDataConst(), points);
}

// ---- tables and images ----

void MakeTransferTable(const CMatrix<float>& HI, Tmpl2DPoint<float> srcOrigin,
                       Tmpl2DPoint<float> dstOrigin, Tmpl2DPoint<int> dstSize, CRemapLUT& table) {
  // The table-size check runs even when this one fails, because `ok` comes last in the next line;
  // both mismatches are reported in one call.
  bool ok = ORB_VERIFY(HI.GetColSize() == 3 && HI.GetRowSize() == 3,
                       "HI.GetColSize() == 3 && HI.GetRowSize() == 3", "MakeTransferTable",
                       kWrongDimension);
  ok = ORB_VERIFY(table.GetXSize() == dstSize.x && table.GetYSize() == dstSize.y,
                  "table.GetXSize() == dstSize.x && table.GetYSize() == dstSize.y",
                  "MakeTransferTable", kWrongDimension) && ok;
  // Both maps are written over the whole destination size: nothing is
  // written unless they have it.
  if (!ok || !SameTable(table.m_mapX, table.m_mapY) || table.m_mapX.IsEmpty()) return;
  const float* h = HI.GetDataConst();
  float* const* mx = table.m_mapX.GetLinePointer();
  float* const* my = table.m_mapY.GetLinePointer();
  // HI maps destination to source. Each destination pixel (x, y) is first taken relative to
  // dstOrigin, mapped and divided by its third coordinate, and the result is placed relative to
  // srcOrigin. With HI the identity and both origins at (2, 2), every pixel maps to itself.
  for (int y = 0; y < dstSize.y; ++y) {
    const double v = double(y) - dstOrigin.y;
    for (int x = 0; x < dstSize.x; ++x) {
      const double u = double(x) - dstOrigin.x;
      const double X = h[0] * u + h[1] * v + h[2];
      const double Y = h[3] * u + h[4] * v + h[5];
      // A Z of zero is not checked here; the division then gives an infinite or NaN map entry.
      const double Z = h[6] * u + h[7] * v + h[8];
      mx[y][x] = float(X / Z + srcOrigin.x);
      my[y][x] = float(Y / Z + srcOrigin.y);
    }
  }
}

CRemapLUT MakeTransferTable(const CMatrix<float>& HI, Tmpl2DPoint<float> srcOrigin,
                            Tmpl2DPoint<float> dstOrigin, Tmpl2DPoint<int> dstSize) {
  // The table is created at dstSize, so the size check in the filling overload passes for a valid
  // HI.
  CRemapLUT table(dstSize.x, dstSize.y);
  MakeTransferTable(HI, srcOrigin, dstOrigin, dstSize, table);
  return table;
}

ByteImage RemapImage(const ByteImage& src, const CRemapLUT& table, int interpolation) {
  return RemapImage(src, table.m_mapX, table.m_mapY, interpolation);
}

ByteImage RemapImage(const ByteImage& src, const FloatImage& mapX, const FloatImage& mapY,
                     int interpolation) {
  ByteImage dst;
  // The width comes from mapX and the height from mapY, each from its region of interest; with an
  // empty map the output stays unallocated.
  const int w = mapX.roiWidth(), h = mapY.roiHeight();
  if (w > 0 && h > 0) dst.Allocate(w, h, 1, true, nullptr, nullptr);
  // The remap itself is not implemented: it reports, and dst stays zero.
  orbRemap(src.GetIplImageConst(), mapX.GetIplImageConst(), mapY.GetIplImageConst(),
           dst.GetIplImage(), interpolation);
  return dst;
}

namespace {

// `invert` tells whether H runs source to destination and must be inverted before the table is
// built, or already runs destination to source.
ByteImage Transfer(const CMatrix<float>& H, bool invert, const char* func, const ByteImage& src,
                   Tmpl2DPoint<float> srcOrigin, Tmpl2DPoint<float> dstOrigin,
                   Tmpl2DPoint<int> dstSize, int interpolation) {
  if (!ORB_VERIFY(H.GetColSize() == 3 && H.GetRowSize() == 3,
                  "H.GetColSize() == 3 && H.GetRowSize() == 3", func, kWrongDimension)) {
    ByteImage dst;
    // On a dimension mismatch, an image of dstSize is still allocated the way RemapImage allocates
    // its output, so callers get the size they asked for.
    if (dstSize.x > 0 && dstSize.y > 0) dst.Allocate(dstSize.x, dstSize.y, 1, true, nullptr, nullptr);
    return dst;
  }
  // H maps source to destination; the table needs destination to source.
  const CRemapLUT table =
      MakeTransferTable(invert ? H.Inverse() : H, srcOrigin, dstOrigin, dstSize);
  return RemapImage(src, table, interpolation);
}

// Integer halves of the size: a 5 x 4 image has its centre at (2, 2).
Tmpl2DPoint<float> Centre(const ByteImage& src) {
  return Tmpl2DPoint<float>(float(src.GetXSize() / 2), float(src.GetYSize() / 2));
}

}  // namespace

// H maps source to destination here, and Transfer inverts it before building the table.
ByteImage TransferImage(const CMatrix<float>& H, const ByteImage& src, Tmpl2DPoint<float> srcOrigin,
                        Tmpl2DPoint<float> dstOrigin, Tmpl2DPoint<int> dstSize, int interpolation) {
  return Transfer(H, true, "TransferImage", src, srcOrigin, dstOrigin, dstSize, interpolation);
}

ByteImage TransferImage(const CMatrix<float>& H, const ByteImage& src) {
  // Both origins are the image centre and the output keeps the source size, so H acts about the
  // centre.
  return TransferImage(H, src, Centre(src), Centre(src),
                       Tmpl2DPoint<int>(src.GetXSize(), src.GetYSize()), 1);
}

// H already maps destination to source and is used as given, with no inversion.
ByteImage TransferImageInv(const CMatrix<float>& H, const ByteImage& src,
                           Tmpl2DPoint<float> srcOrigin, Tmpl2DPoint<float> dstOrigin,
                           Tmpl2DPoint<int> dstSize, int interpolation) {
  return Transfer(H, false, "TransferImageInv", src, srcOrigin, dstOrigin, dstSize, interpolation);
}

ByteImage TransferImageInv(const CMatrix<float>& H, const ByteImage& src) {
  return TransferImageInv(H, src, Centre(src), Centre(src),
                          Tmpl2DPoint<int>(src.GetXSize(), src.GetYSize()), 1);
}
