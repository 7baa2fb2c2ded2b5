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

// Largest magnitude of an n x n block; infinity when any value is not finite.
double MaxAbs(const float* m, int step, int n) {
  double best = 0;
  for (int i = 0; i < n; ++i) {
    const float* r = Row(m, step, i);
    for (int j = 0; j < n; ++j) {
      if (!std::isfinite(r[j])) return INFINITY;
      best = std::fmax(best, std::fabs(double(r[j])));
    }
  }
  return best;
}

// A closed-form determinant that is zero to rounding of its own products.
bool DetIsZero(double det, double productSum, int n) {
  return !std::isfinite(det) || std::fabs(det) <= n * double(FLT_EPSILON) * productSum;
}

bool Invert2(const float* s, float* d) {
  const double p = double(s[0]) * s[3], q = double(s[1]) * s[2];
  const float det = float(p - q);
  if (det == 0 || DetIsZero(det, std::fabs(p) + std::fabs(q), 2)) return false;
  d[0] = s[3] / det;
  d[1] = -s[1] / det;
  d[2] = -s[2] / det;
  d[3] = s[0] / det;
  return true;
}

bool Invert3(const float* s, float* d) {
  const double a00 = s[0], a01 = s[1], a02 = s[2], a10 = s[3], a11 = s[4], a12 = s[5];
  const double a20 = s[6], a21 = s[7], a22 = s[8];
  const double products[6] = {a00 * a11 * a22, a00 * a12 * a21, a01 * a12 * a20,
                              a01 * a10 * a22, a02 * a10 * a21, a02 * a11 * a20};
  const float det = float(a00 * (a11 * a22 - a12 * a21) + a01 * (a12 * a20 - a10 * a22) +
                          a02 * (a10 * a21 - a11 * a20));
  double sum = 0;
  for (double p : products) sum += std::fabs(p);
  if (det == 0 || DetIsZero(det, sum, 3)) return false;
  const float r = 1.0f / det;
  d[0] = float((a11 * a22 - a12 * a21) * r);
  d[1] = float((a02 * a21 - a01 * a22) * r);
  d[2] = float((a01 * a12 - a02 * a11) * r);
  d[3] = float((a12 * a20 - a10 * a22) * r);
  d[4] = float((a00 * a22 - a02 * a20) * r);
  d[5] = float((a02 * a10 - a00 * a12) * r);
  d[6] = float((a10 * a21 - a11 * a20) * r);
  d[7] = float((a01 * a20 - a00 * a21) * r);
  d[8] = float((a00 * a11 - a01 * a10) * r);
  return true;
}

// Gauss-Jordan on [A | I] with the largest remaining element of each column
// as pivot: an invertible matrix with a zero leading element still inverts.
bool Invert4(const float* s, float* d) {
  const double tol = 4 * double(FLT_EPSILON) * MaxAbs(s, 16, 4);
  if (!std::isfinite(tol)) return false;
  double m[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) m[i][j] = j < 4 ? s[i * 4 + j] : (j - 4 == i ? 1.0 : 0.0);
  for (int k = 0; k < 4; ++k) {
    int p = k;
    for (int i = k + 1; i < 4; ++i)
      if (std::fabs(m[i][k]) > std::fabs(m[p][k])) p = i;
    if (std::fabs(m[p][k]) <= tol) return false;
    if (p != k)
      for (int j = 0; j < 8; ++j) std::swap(m[p][j], m[k][j]);
    const double inv = 1.0 / m[k][k];
    for (int j = 0; j < 8; ++j) m[k][j] *= inv;
    for (int i = 0; i < 4; ++i) {
      if (i == k) continue;
      const double f = m[i][k];
      if (f != 0)
        for (int j = 0; j < 8; ++j) m[i][j] -= f * m[k][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) d[i * 4 + j] = float(m[i][j + 4]);
  return true;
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
  double d = 1.0;
  if (!ok || !A || n <= 0) {
    if (det) *det = 0;
    return true;
  }
  // The scale of the matrix as given sets what counts as a zero pivot; one
  // element keeps the plain zero test.
  const double scale = MaxAbs(A, stepA, n);
  const double tol = n > 1 ? n * double(FLT_EPSILON) * scale : 0.0;
  if (!std::isfinite(scale)) d = 0;
  for (int i = 0; i < n && d != 0; ++i) {
    int k = i;
    double best = std::fabs(double(Row(A, stepA, i)[i]));
    for (int r = i + 1; r < n; ++r) {
      const double v = std::fabs(double(Row(A, stepA, r)[i]));
      if (v > best) {
        best = v;
        k = r;
      }
    }
    if (best == 0 || best <= tol) {
      d = 0;
      break;
    }
    float* ai = Row(A, stepA, i);
    if (k != i) {
      float* ak = Row(A, stepA, k);
      for (int c = i; c < n; ++c) std::swap(ai[c], ak[c]);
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
      const double alpha = -aj[i] * rp;
      for (int c = i + 1; c < n; ++c) aj[c] = float(aj[c] + ai[c] * alpha);
      if (B) {
        const float* bi = Row(B, stepB, i);
        float* bj = Row(B, stepB, j);
        for (int c = 0; c < m; ++c) bj[c] = float(bj[c] + bi[c] * alpha);
      }
    }
  }
  if (det) *det = d;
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
  double det = 0;
  orbLUDecomp(work, n * 4, n, n, dst, dstStep, n, n, &det);
  if (det == 0) return false;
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
