// Matrix inversion kernels: closed forms up to 3 x 3, Gauss-Jordan with row
// exchanges for 4 x 4, LU with partial pivoting above.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orblib/orbcore.h"

tMatrixData MatrixDataStruct = {nullptr, 0, 0, 0, nullptr, 0};
tMatrixData* _InitPointerMatrix = &MatrixDataStruct;

// Plain count changes, as for arrays: sharers are used by one thread at a time.
long MatrixLockedIncrement(long* count) { return ++*count; }
long MatrixLockedDecrement(long* count) { return --*count; }

namespace {

inline float* Row(float* base, int step, int i) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + int64_t(step) * i);
}
inline const float* Row(const float* base, int step, int i) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + int64_t(step) * i);
}

bool AllFinite(const float* m, int step, int rows, int cols) {
  for (int i = 0; i < rows; ++i) {
    const float* r = Row(m, step, i);
    for (int j = 0; j < cols; ++j)
      if (!std::isfinite(r[j])) return false;
  }
  return true;
}

// Zero tests that do not change when a row or a column is scaled. A value
// is taken as zero when it lies within the rounding of the terms it was
// formed from: a closed-form determinant against the sum of its products'
// magnitudes, an eliminated element against the sum of the magnitudes of
// the updates added into it (n x float epsilon of either, the precision of
// the matrix as given). A badly scaled but invertible matrix thus keeps
// every pivot, and a singular one still loses one to rounding noise.
bool DetIsZero(double det, double productSum, int n) {
  return !std::isfinite(det) || std::fabs(det) <= n * double(FLT_EPSILON) * productSum;
}

bool Negligible(double value, double magnitude, int n) {
  return std::fabs(value) <= n * double(FLT_EPSILON) * magnitude;
}

// The determinant and the cofactors stay in double: a float determinant
// leaves float's range for invertible matrices (diag(1e-30, 1e-30)).
bool Invert2(const float* s, float* d) {
  const double p = double(s[0]) * s[3], q = double(s[1]) * s[2];
  const double det = p - q;
  if (det == 0 || DetIsZero(det, std::fabs(p) + std::fabs(q), 2)) return false;
  d[0] = float(s[3] / det);
  d[1] = float(-s[1] / det);
  d[2] = float(-s[2] / det);
  d[3] = float(s[0] / det);
  return true;
}

bool Invert3(const float* s, float* d) {
  const double a00 = s[0], a01 = s[1], a02 = s[2], a10 = s[3], a11 = s[4], a12 = s[5];
  const double a20 = s[6], a21 = s[7], a22 = s[8];
  const double products[6] = {a00 * a11 * a22, a00 * a12 * a21, a01 * a12 * a20,
                              a01 * a10 * a22, a02 * a10 * a21, a02 * a11 * a20};
  const double det = a00 * (a11 * a22 - a12 * a21) + a01 * (a12 * a20 - a10 * a22) +
                     a02 * (a10 * a21 - a11 * a20);
  double sum = 0;
  for (double p : products) sum += std::fabs(p);
  if (det == 0 || DetIsZero(det, sum, 3)) return false;
  d[0] = float((a11 * a22 - a12 * a21) / det);
  d[1] = float((a02 * a21 - a01 * a22) / det);
  d[2] = float((a01 * a12 - a02 * a11) / det);
  d[3] = float((a12 * a20 - a10 * a22) / det);
  d[4] = float((a00 * a22 - a02 * a20) / det);
  d[5] = float((a02 * a10 - a00 * a12) / det);
  d[6] = float((a10 * a21 - a11 * a20) / det);
  d[7] = float((a01 * a20 - a00 * a21) / det);
  d[8] = float((a00 * a11 - a01 * a10) / det);
  return true;
}

// Gauss-Jordan on [A | I] with the largest remaining element of each column
// as pivot: an invertible matrix with a zero leading element still inverts.
bool Invert4(const float* s, float* d) {
  if (!AllFinite(s, 16, 4, 4)) return false;
  double m[4][8], mag[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) {
      m[i][j] = j < 4 ? s[i * 4 + j] : (j - 4 == i ? 1.0 : 0.0);
      if (j < 4) mag[i][j] = std::fabs(m[i][j]);
    }
  for (int k = 0; k < 4; ++k) {
    int p = -1;
    for (int i = k; i < 4; ++i)
      if (!Negligible(m[i][k], mag[i][k], 4) && (p < 0 || std::fabs(m[i][k]) > std::fabs(m[p][k])))
        p = i;
    if (p < 0) return false;
    if (p != k) {
      for (int j = 0; j < 8; ++j) std::swap(m[p][j], m[k][j]);
      for (int j = 0; j < 4; ++j) std::swap(mag[p][j], mag[k][j]);
    }
    const double inv = 1.0 / m[k][k];
    for (int j = 0; j < 8; ++j) m[k][j] *= inv;
    for (int i = 0; i < 4; ++i) {
      if (i == k) continue;
      const double f = m[i][k];
      if (f == 0) continue;
      for (int j = 0; j < 8; ++j) m[i][j] -= f * m[k][j];
      for (int j = 0; j < 4; ++j) mag[i][j] += std::fabs(f * m[k][j]);
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) d[i * 4 + j] = float(m[i][j + 4]);
  return true;
}

// orbLUDecomp's elimination; false when the matrix is singular (a column
// without a pivot, or a value that is not finite). The determinant is
// given apart, as it may leave double's range for an invertible matrix.
bool LUDecompose(float* A, int stepA, int n, float* B, int stepB, int m, double* det) {
  double d = 1.0;
  bool ok = AllFinite(A, stepA, n, n);
  std::vector<double> mag;
  if (ok) {
    mag.resize(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) mag[size_t(i) * n + j] = std::fabs(double(Row(A, stepA, i)[j]));
  }
  for (int i = 0; i < n && ok; ++i) {
    // The largest element of the column that is not rounding noise.
    int k = -1;
    double best = 0;
    for (int r = i; r < n; ++r) {
      const double v = std::fabs(double(Row(A, stepA, r)[i]));
      if (Negligible(v, mag[size_t(r) * n + i], n)) continue;
      if (k < 0 || v > best) {
        best = v;
        k = r;
      }
    }
    if (k < 0) {
      ok = false;
      break;
    }
    float* ai = Row(A, stepA, i);
    double* mi = &mag[size_t(i) * n];
    if (k != i) {
      float* ak = Row(A, stepA, k);
      double* mk = &mag[size_t(k) * n];
      for (int c = i; c < n; ++c) {
        std::swap(ai[c], ak[c]);
        std::swap(mi[c], mk[c]);
      }
      d = -d;
      if (B) {
        float* bi = Row(B, stepB, i);
        float* bk = Row(B, stepB, k);
        for (int c = 0; c < m; ++c) std::swap(bi[c], bk[c]);
      }
    }
    const double piv = ai[i];
    const double rp = 1.0 / piv;
    d *= piv;
    ai[i] = float(rp);
    for (int j = i + 1; j < n; ++j) {
      float* aj = Row(A, stepA, j);
      double* mj = &mag[size_t(j) * n];
      const double alpha = -aj[i] * rp;
      for (int c = i + 1; c < n; ++c) {
        aj[c] = float(aj[c] + ai[c] * alpha);
        mj[c] += std::fabs(ai[c] * alpha);
      }
      if (B) {
        const float* bi = Row(B, stepB, i);
        float* bj = Row(B, stepB, j);
        for (int c = 0; c < m; ++c) bj[c] = float(bj[c] + bi[c] * alpha);
      }
    }
  }
  if (det) *det = ok ? d : 0.0;
  return ok;
}

}  // namespace

void orbCopyBlock(const float* src, int srcStep, float* dst, int dstStep, int width, int height) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    const float* s = Row(src, srcStep, y);
    float* d = Row(dst, dstStep, y);
    if (width == 1)
      d[0] = s[0];
    else
      std::memmove(d, s, sizeof(float) * size_t(width));
  }
}

bool orbLUDecomp(float* A, int stepA, int widthA, int heightA, float* B, int stepB, int widthB,
                 int heightB, double* det) {
  bool ok = ORB_VERIFY(widthA == heightA, "widthA == heightA", "orbLUDecomp",
                       "Wrong Matrix Dimension");
  if (B)
    ok = ORB_VERIFY(heightA == heightB, "heightA == heightB", "orbLUDecomp",
                    "Wrong Matrix Dimension") && ok;
  const int n = widthA < heightA ? widthA : heightA;
  const int m = B ? widthB : 0;
  if (!ok || !A || n <= 0) {
    if (det) *det = 0;
    return true;
  }
  LUDecompose(A, stepA, n, B, stepB, m, det);
  return true;
}

bool orbLUBack(float* A, int stepA, int widthA, int heightA, float* B, int stepB, int widthB,
               int heightB) {
  const int m = widthB;
  if (!ORB_VERIFY(m > 0 && widthA == heightA && heightA == heightB,
                  "m > 0 && widthA == heightA && heightA == heightB", "orbLUBack",
                  "Wrong Matrix Dimemsion") ||
      !A || !B)
    return true;
  const int n = widthA;
  for (int i = n - 1; i >= 0; --i) {
    const float* ai = Row(A, stepA, i);
    float* bi = Row(B, stepB, i);
    for (int c = 0; c < m; ++c) {
      double s = 0;
      for (int k = i + 1; k < n; ++k) s += double(ai[k]) * Row(B, stepB, k)[c];
      bi[c] = float((bi[c] - s) * ai[i]);
    }
  }
  return true;
}

bool orbInvertLU(const float* src, int srcStep, float* dst, int dstStep, int n, float* work) {
  if (n <= 0 || !src || !dst) return false;
  std::vector<float> own;
  if (!work) {
    own.resize(size_t(n) * size_t(n));
    work = own.data();
  }
  orbCopyBlock(src, srcStep, work, n * 4, n, n);
  for (int i = 0; i < n; ++i) {
    float* r = Row(dst, dstStep, i);
    std::memset(r, 0, size_t(n) * sizeof(float));
    r[i] = 1.0f;
  }
  if (!LUDecompose(work, n * 4, n, dst, dstStep, n, nullptr)) return false;
  orbLUBack(work, n * 4, n, n, dst, dstStep, n, n);
  return AllFinite(dst, dstStep, n, n);
}

bool orbInvertMatrix(const float* src, int srcStep, float* dst, int dstStep, int row_colSize) {
  const int n = row_colSize;
  if (!ORB_ASSERT(row_colSize > 0, "", "") || !src || !dst) return false;
  bool ok;
  if (srcStep == n * 4 && dstStep == n * 4 && n <= 4) {
    switch (n) {
      case 1:
        ok = src[0] != 0;
        if (ok) dst[0] = 1.0f / src[0];
        break;
      case 2: ok = Invert2(src, dst); break;
      case 3: ok = Invert3(src, dst); break;
      default: ok = Invert4(src, dst); break;
    }
  } else {
    ok = orbInvertLU(src, srcStep, dst, dstStep, n, nullptr);
  }
  return ok && AllFinite(dst, dstStep, n, n);
}
