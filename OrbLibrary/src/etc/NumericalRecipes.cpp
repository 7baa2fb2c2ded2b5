// The classic 1-based numerical routines, written from their algorithms:
// radix-2 FFT with a trigonometric recurrence, Householder tridiagonal
// reduction, QL with implicit shifts, Gauss-Jordan with full pivoting,
// Golub-Reinsch SVD, Cholesky and Householder QR. Each routine that can fail
// says so in its result rather than returning NaN as if it had worked.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "orblib/NumericalRecipes.h"

namespace NumericalRecipes {

namespace {

constexpr const char* kPowerOfTwo = "Size must be an integer power of 2";

// n & (n - 1) clears the lowest set bit, leaving zero only for a single set bit: 8 & 7 is 0, 12 &
// 11 is 8. Zero is excluded explicitly.
bool IsPowerOfTwo(unsigned long n) { return n != 0 && (n & (n - 1)) == 0; }

// The magnitude of the first argument with the sign of the second. A sign of zero, including -0.0,
// counts as positive.
template <class T>
T WithSignOf(T magnitude, T sign) {
  return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Unscaled radix-2 transform of `points` complex values starting at x[1].
template <class T>
void Radix2(T* x, unsigned long points, int isign) {
  // Reorder the points into bit-reversed index order.
  unsigned long rev = 0;
  // Bit-reversal reorder of the 1-based interleaved array x[1..2 * points]; points must be a power
  // of two. rev is kept as the bit reverse of i, and a pair is swapped only when rev > i, so each
  // pair moves once.
  for (unsigned long i = 0; i < points; ++i) {
    if (rev > i) {
      std::swap(x[1 + 2 * i], x[1 + 2 * rev]);
      std::swap(x[2 + 2 * i], x[2 + 2 * rev]);
    }
    // Adds one to rev in reversed bit order: it clears leading ones from the top bit down, then
    // sets the first zero. With 8 points, i = 3 (011) gets rev 6 (110).
    unsigned long bit = points >> 1;
    while (bit && (rev & bit)) {
      rev ^= bit;
      bit >>= 1;
    }
    rev |= bit;
  }
  // Combine transforms of length `half` into ones of twice that length. The
  // twiddle factor advances by a rotation recurrence held in double.
  for (unsigned long half = 1; half < points; half *= 2) {
    // Each stage merges two transforms of length half, lying half apart, into one of length span.
    // There are log2(points) stages.
    const unsigned long span = half * 2;
    // theta is the angle between successive twiddle factors of the stage, and isign sets the sign
    // of the exponent.
    const double theta = isign * (M_PI / double(half));
    const double sinHalf = std::sin(0.5 * theta);
    // The half-angle sine keeps precision for small theta, where cos(theta) - 1 would cancel.
    const double alpha = -2.0 * sinHalf * sinHalf;  // cos(theta) - 1
    const double beta = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (unsigned long k = 0; k < half; ++k) {
      // Butterfly: a at start and b half later become a + w·b and a - w·b, where w is the current
      // twiddle.
      for (unsigned long start = k; start < points; start += span) {
        T* a = x + 1 + 2 * start;
        T* b = a + 2 * half;
        const T tr = T(wr * b[0] - wi * b[1]);
        const T ti = T(wr * b[1] + wi * b[0]);
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
      const double prev = wr;
      // w is multiplied by e^(i·theta) as w + w·(alpha + i·beta); prev keeps the old wr because wr
      // is overwritten first.
      wr = wr * alpha - wi * beta + wr;
      wi = wi * alpha + prev * beta + wi;
    }
  }
}

template <class T>
bool Four1(T* data, unsigned long nn, int isign) {
  // Transforms nn complex points in data[1..2 * nn] in place. A size that is not a power of two is
  // reported and returns false with data untouched; a null data returns false without a report.
  if (!IsPowerOfTwo(nn)) {
    OrbAssertFailedLine("0", __FILE__, __LINE__, "four1", "%s", kPowerOfTwo);
    return false;
  }
  if (!data) return false;
  Radix2(data, nn, isign);
  // Only the inverse is scaled, by 1 / nn, so a forward then inverse transform restores the input.
  // With nn = 4, every value is divided by 4.
  if (isign == -1)
    for (unsigned long i = 1; i <= 2 * nn; ++i) data[i] /= T(nn);
  return true;
}

template <class T>
bool Fourn(T* data, unsigned long* nn, int ndim, int isign) {
  // Sizes are 1-based, nn[1..ndim], each a power of two. data holds their product as interleaved
  // complex values from data[1], with the last dimension varying fastest.
  bool ok = ndim >= 1 && nn;
  for (int d = 1; ok && d <= ndim; ++d) ok = IsPowerOfTwo(nn[d]);
  if (!ok) {
    OrbAssertFailedLine("0", __FILE__, __LINE__, "fourn", "%s", kPowerOfTwo);
    return false;
  }
  if (!data) return false;
  unsigned long total = 1;
  for (int d = 1; d <= ndim; ++d) total *= nn[d];
  // Each axis in turn: gather every line along it, transform, scatter back.
  unsigned long stride = total;  // complex points between neighbours along axis d
  std::vector<T> line;
  for (int d = 1; d <= ndim; ++d) {
    const unsigned long n = nn[d];
    // stride is the product of the sizes after axis d, the distance between neighbours along it.
    // For sizes 4 and 8, axis 1 has stride 8 and block 32; axis 2 has stride 1 and block 8.
    stride /= n;
    if (n == 1) continue;
    line.assign(2 * n + 1, T(0));
    const unsigned long block = stride * n;
    // outer walks the blocks, inner picks one line within a block, and k steps along that line
    // into the 1-based buffer and back.
    for (unsigned long outer = 0; outer < total; outer += block) {
      for (unsigned long inner = 0; inner < stride; ++inner) {
        const unsigned long first = outer + inner;
        for (unsigned long k = 0; k < n; ++k) {
          line[1 + 2 * k] = data[1 + 2 * (first + k * stride)];
          line[2 + 2 * k] = data[2 + 2 * (first + k * stride)];
        }
        Radix2(line.data(), n, isign);
        for (unsigned long k = 0; k < n; ++k) {
          data[1 + 2 * (first + k * stride)] = line[1 + 2 * k];
          data[2 + 2 * (first + k * stride)] = line[2 + 2 * k];
        }
      }
    }
  }
  // The inverse is scaled once, by the total point count.
  if (isign == -1)
    for (unsigned long i = 1; i <= 2 * total; ++i) data[i] /= T(total);
  return true;
}

// Householder reduction of the symmetric 1-based matrix a to tridiagonal form, read through its
// lower triangle. On return d holds the diagonal and e[i] couples rows i - 1 and i, with e[1] = 0.
// a holds the orthogonal transformation, which tqli takes as z for eigenvectors of the original
// matrix.
template <class T>
void Tred2(T** a, int n, T* d, T* e) {
  // Annihilate row i left of its subdiagonal, from the last row up; the
  // Householder vectors are kept in a to build the transformation after.
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    T h = 0;
    if (l > 1) {
      T scale = 0;
      // Scaling by the sum of the row's magnitudes keeps h from overflowing or underflowing.
      for (int k = 1; k <= l; ++k) scale += std::fabs(a[i][k]);
      if (scale == 0) {
        e[i] = a[i][l];  // the row is already reduced
      } else {
        for (int k = 1; k <= l; ++k) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        T f = a[i][l];
        // g takes the sign opposite to f so that f - g adds magnitudes instead of cancelling.
        const T g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        // h becomes |u|² / 2, the H that each later use of u is divided by.
        h -= f * g;
        a[i][l] = f - g;  // u, the Householder vector
        f = 0;
        for (int j = 1; j <= l; ++j) {
          a[j][i] = a[i][j] / h;  // u / H, kept for the transformation
          T s = 0;
          for (int k = 1; k <= j; ++k) s += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; ++k) s += a[k][j] * a[i][k];
          e[j] = s / h;  // p = A u / H, stored in the free part of e
          f += e[j] * a[i][j];
        }
        // K = u·p / 2H. Then q = p - K u gives the rank-two update a - q uᵀ - u qᵀ, applied to the
        // lower triangle.
        const T hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          const T uj = a[i][j];
          const T qj = e[j] - hh * uj;  // q = p - K u
          e[j] = qj;
          for (int k = 1; k <= j; ++k) a[j][k] -= (uj * e[k] + qj * a[i][k]);
        }
      }
    } else {
      e[i] = a[i][l];
    }
    // d[i] holds h for now. A nonzero value marks a row that had a reflection, which the
    // accumulation tests before overwriting d[i] with the diagonal.
    d[i] = h;
  }
  d[1] = 0;
  e[1] = 0;
  // Accumulate the transformations, from the smallest leading block out.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    // For rows with a reflection, the stored u / H and u turn the identity built so far into the
    // product of the reflections.
    if (d[i] != 0) {
      for (int j = 1; j <= l; ++j) {
        T g = 0;
        for (int k = 1; k <= l; ++k) g += a[i][k] * a[k][j];
        for (int k = 1; k <= l; ++k) a[k][j] -= g * a[k][i];
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1;
    for (int j = 1; j <= l; ++j) a[j][i] = a[i][j] = 0;
  }
}

template <class T>
bool AllFinite(const T* v, int lo, int hi) {
  for (int i = lo; i <= hi; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// QL with implicit shifts on a symmetric tridiagonal matrix in tred2's layout. d returns the
// eigenvalues unsorted. If z starts as the identity or as tred2's a, its column k becomes the
// eigenvector of d[k]; z may be null. Returns false after 30 sweeps on one eigenvalue or on a
// non-finite result.
template <class T>
bool Tqli(T* d, T* e, int n, T** z) {
  // Renumber the subdiagonal so that e[i] couples d[i] and d[i + 1].
  for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
  // e[n] = 0 ends the split search at n.
  if (n >= 1) e[n] = 0;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    int m;
    do {
      // A negligible subdiagonal element splits the matrix.
      for (m = l; m <= n - 1; ++m) {
        const T dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        // Rounding the sum to T means e[m] counts as zero when adding it to its neighbours changes
        // nothing in T. m ends at n when no earlier element qualifies.
        if (T(std::fabs(e[m]) + dd) == dd) break;
      }
      if (m != l) {
        // On failure, d, e and z are left partly reduced.
        if (iter++ == 30) {
          OrbAssertFailedLine("0", __FILE__, __LINE__, "tqli", "Too many iterations in TQLI");
          return false;
        }
        // Implicit shift from the leading 2 x 2 block.
        T g = (d[l + 1] - d[l]) / (T(2) * e[l]);
        T r = std::sqrt(g * g + T(1));
        g = d[m] - d[l] + e[l] / (g + WithSignOf(r, g));
        T s = 1, c = 1, p = 0;
        for (int i = m - 1; i >= l; --i) {
          T f = s * e[i];
          const T b = c * e[i];
          // Plane rotation chasing the bulge up, computed from the larger
          // of f and g so that the square root cannot overflow.
          if (std::fabs(f) >= std::fabs(g)) {
            c = g / f;
            r = std::sqrt(c * c + T(1));
            e[i + 1] = f * r;
            s = T(1) / r;
            c *= s;
          } else {
            s = f / g;
            r = std::sqrt(s * s + T(1));
            e[i + 1] = g * r;
            c = T(1) / r;
            s *= c;
          }
          g = d[i + 1] - p;
          r = (d[i] - g) * s + T(2) * c * b;
          p = s * r;
          d[i + 1] = g + p;
          g = c * r - b;
          // With z null only eigenvalues are computed; otherwise each rotation is applied to
          // columns i and i + 1 of z.
          if (z) {
            for (int k = 1; k <= n; ++k) {
              f = z[k][i + 1];
              z[k][i + 1] = s * z[k][i] + c * f;
              z[k][i] = c * z[k][i] - s * f;
            }
          }
        }
        // The last rotation's correction goes to d[l], and e[m] = 0 restores the split found
        // above.
        d[l] -= p;
        e[l] = g;
        e[m] = 0;
      }
    } while (m != l);
  }
  // NaN or infinite input propagates into the results and is caught here.
  if (!AllFinite(d, 1, n)) return false;
  for (int k = 1; z && k <= n; ++k)
    if (!AllFinite(z[k], 1, n)) return false;
  return true;
}

// Gauss-Jordan with full pivoting: a (n by n, 1-based) becomes its inverse, and b (n by m) becomes
// the solutions of a x = b; b may be null. Non-finite input is reported before any change. A
// singular matrix leaves a and b partly reduced; both return false.
template <class T>
bool Gaussj(T** a, int n, T** b, int m) {
  if (n < 1) return true;
  bool finite = true;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) finite = finite && std::isfinite(a[i][j]);
    for (int j = 1; b && j <= m; ++j) finite = finite && std::isfinite(b[i][j]);
  }
  // An element within the rounding of the updates that formed it counts as
  // zero: mag holds, per element, the sum of the magnitudes of its value as
  // given and of every update added into it. The test does not change when
  // a row or a column is scaled, so a badly scaled but invertible matrix
  // keeps its pivots while a singular one loses one to rounding noise.
  const double tol = n * double(std::numeric_limits<T>::epsilon());
  std::vector<double> mag(size_t(n + 1) * size_t(n + 1));
  auto Mag = [&](int i, int j) -> double& { return mag[size_t(i) * size_t(n + 1) + size_t(j)]; };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) Mag(i, j) = std::fabs(double(a[i][j]));
  int* indxc = ivector(1, n);
  int* indxr = ivector(1, n);
  int* ipiv = ivector(1, n);
  // ipiv[k] counts how often column k was the pivot column. Each pivot is moved to row icol, so it
  // also marks row k as used.
  for (int j = 1; j <= n; ++j) ipiv[j] = 0;
  bool ok = true;
  if (!finite) {
    OrbAssertFailedLine("0", __FILE__, __LINE__, "gaussj", "gaussj: Singular Matrix-2");
    ok = false;
  }
  for (int i = 1; i <= n && ok; ++i) {
    // Full pivoting: the largest element among the rows and columns not yet
    // used as pivots.
    T big = 0;
    int irow = 0, icol = 0;
    for (int j = 1; j <= n && ok; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(double(a[j][k])) <= tol * Mag(j, k)) continue;  // zero or rounding noise
          // >= lets a later element of equal size take the pivot.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          OrbAssertFailedLine("0", __FILE__, __LINE__, "gaussj", "gaussj: Singular Matrix-1");
          ok = false;
          break;
        }
      }
    }
    if (!ok) break;
    // No element above its noise bound remains among the unused rows and columns, so the matrix
    // counts as singular.
    if (icol == 0) {
      OrbAssertFailedLine("0", __FILE__, __LINE__, "gaussj", "gaussj: Singular Matrix-2");
      ok = false;
      break;
    }
    ++ipiv[icol];
    // Move the pivot onto the diagonal by a row exchange; the column
    // exchange is undone on the inverse at the end.
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) {
        std::swap(a[irow][l], a[icol][l]);
        // Each bound moves with its element, so the noise test stays tied to the right value.
        std::swap(Mag(irow, l), Mag(icol, l));
      }
      for (int l = 1; b && l <= m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    const T pivinv = T(1) / a[icol][icol];
    // Setting the pivot to 1 before scaling leaves pivinv in its place, the matching entry of the
    // inverse. Zeroing a[ll][icol] below likewise leaves -factor * pivinv, and this is how the
    // inverse builds up in a's own storage.
    a[icol][icol] = 1;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    for (int l = 1; b && l <= m; ++l) b[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const T factor = a[ll][icol];
      a[ll][icol] = 0;
      for (int l = 1; l <= n; ++l) {
        a[ll][l] -= a[icol][l] * factor;
        Mag(ll, l) += std::fabs(double(a[icol][l]) * factor);
      }
      for (int l = 1; b && l <= m; ++l) b[ll][l] -= b[icol][l] * factor;
    }
  }
  if (ok) {
    // Column exchanges are undone in reverse order by swapping columns of the inverse.
    for (int l = n; l >= 1; --l)
      if (indxr[l] != indxc[l])
        for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  }
  free_ivector(ipiv, 1, n);
  free_ivector(indxr, 1, n);
  free_ivector(indxc, 1, n);
  return ok;
}

// Picks the 1-based float or double work vector allocator matching T; FreeWork releases it with
// the matching call.
template <class T>
T* WorkVector(int n);
template <>
float* WorkVector<float>(int n) { return vector(1, n); }
template <>
double* WorkVector<double>(int n) { return dvector(1, n); }
void FreeWork(float* v, int n) { free_vector(v, 1, n); }
void FreeWork(double* v, int n) { free_dvector(v, 1, n); }

// Singular value decomposition a = U W Vᵀ for m by n with m >= n. a becomes U, w gets the singular
// values (non-negative, unsorted), and v gets V itself, not its transpose. Returns true at once
// for n < 1, and false for m < n, no convergence, or a non-finite result.
template <class T>
bool Svdcmp(T** a, int m, int n, T* w, T** v) {
  if (m < n) {
    OrbAssertFailedLine("0", __FILE__, __LINE__, "svdcmp",
                        "SVDCMP: You must augment A with extra zero rows");
    return false;
  }
  if (n < 1) return true;
  T* rv1 = WorkVector<T>(n);
  T g = 0, scale = 0, anorm = 0;
  int l = 1;
  // Householder reduction to upper bidiagonal form: a column reflection,
  // then a row reflection, for each i.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    // rv1 collects the superdiagonal; rv1[1] is 0 because scale and g start at zero.
    rv1[i] = scale * g;
    g = scale = 0;
    T s = 0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0) {
        for (int k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        T f = a[i][i];
        g = -WithSignOf(T(std::sqrt(s)), f);
        const T h = f * g - s;
        a[i][i] = f - g;
        if (i != n) {
          for (int j = l; j <= n; ++j) {
            s = 0;
            for (int k = i; k <= m; ++k) s += a[k][i] * a[k][j];
            f = s / h;
            for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
          }
        }
        for (int k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0) {
        for (int k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const T f = a[i][l];
        g = -WithSignOf(T(std::sqrt(s)), f);
        const T h = f * g - s;
        a[i][l] = f - g;
        for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        if (i != m) {
          for (int j = l; j <= m; ++j) {
            s = 0;
            for (int k = l; k <= n; ++k) s += a[j][k] * a[i][k];
            for (int k = l; k <= n; ++k) a[j][k] += s * rv1[k];
          }
        }
        for (int k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    // anorm, the largest |w[i]| + |rv1[i]|, is the scale against which later elements count as
    // negligible.
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Right-hand transformations into v.
  for (int i = n; i >= 1; --i) {
    // g and l carry rv1[i + 1] and i + 1 from the previous pass, so this loop must run from n
    // down.
    if (i < n) {
      if (g != 0) {
        // Divided twice so that a tiny a[i][l] cannot underflow the product.
        for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j <= n; ++j) {
          T s = 0;
          for (int k = l; k <= n; ++k) s += a[i][k] * v[k][j];
          for (int k = l; k <= n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0;
    }
    v[i][i] = 1;
    g = rv1[i];
    l = i;
  }
  // Left-hand transformations in place: a becomes U.
  for (int i = n; i >= 1; --i) {
    l = i + 1;
    g = w[i];
    if (i < n)
      for (int j = l; j <= n; ++j) a[i][j] = 0;
    if (g != 0) {
      g = T(1) / g;
      if (i != n) {
        for (int j = l; j <= n; ++j) {
          T s = 0;
          for (int k = l; k <= m; ++k) s += a[k][i] * a[k][j];
          const T f = (s / a[i][i]) * g;
          for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
        }
      }
      for (int j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      // A zero singular value gets the unit column e_i once 1 is added below.
      for (int j = i; j <= m; ++j) a[j][i] = 0;
    }
    a[i][i] += 1;
  }
  // Diagonalise the bidiagonal form by implicitly shifted QR sweeps.
  bool converged = true;
  // Singular values are finished from the bottom up, each k getting up to 30 sweeps.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool cancel = true;
      int nm = 0;
      // Look for a split: a negligible rv1[l] (rv1[1] is always zero) or a
      // negligible w[l - 1], which needs the cancellation below.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // The search always stops at l = 1, because rv1[1] is 0.
        if (l == 1 || T(std::fabs(rv1[l]) + anorm) == anorm) {
          cancel = false;
          break;
        }
        if (T(std::fabs(w[nm]) + anorm) == anorm) break;
      }
      // w[l - 1] is negligible, so rotations chase rv1[l] to zero and the matrix splits at l.
      if (cancel) {
        T c = 0, s = 1;
        for (int i = l; i <= k; ++i) {
          const T f = s * rv1[i];
          if (T(std::fabs(f) + anorm) != anorm) {
            g = w[i];
            T h = std::sqrt(f * f + g * g);
            w[i] = h;
            h = T(1) / h;
            c = g * h;
            s = -f * h;
            for (int j = 1; j <= m; ++j) {
              const T y = a[j][nm], z = a[j][i];
              a[j][nm] = y * c + z * s;
              a[j][i] = z * c - y * s;
            }
          }
        }
      }
      T z = w[k];
      if (l == k) {
        // Converged: singular values are made non-negative.
        if (z < 0) {
          w[k] = -z;
          for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      // On the 30th unconverged pass the failure is reported and one more sweep runs, so w[k] may
      // not be final and the result is false.
      if (its == 30) {
        OrbAssertFailedLine("0", __FILE__, __LINE__, "svdcmp",
                            "No convergence in 30 SVDCMP iterations");
        converged = false;
      }
      // Shift from the bottom 2 x 2 minor.
      T x = w[l];
      nm = k - 1;
      T y = w[nm];
      g = rv1[nm];
      T h = rv1[k];
      // The shift is the eigenvalue of the trailing 2 by 2 block of BᵀB for the bidiagonal B. It
      // is folded into f as the first rotation's input.
      T f = ((y - z) * (y + z) + (g - h) * (g + h)) / (T(2) * h * y);
      g = std::sqrt(f * f + T(1));
      f = ((x - z) * (x + z) + h * ((y / (f + WithSignOf(g, f))) - h)) / x;
      // The QR sweep by Givens rotations.
      T c = 1, s = 1;
      // Each j applies a right rotation, recorded in V, then a left one, recorded in U, chasing
      // the bulge down the band.
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = std::sqrt(f * f + h * h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        for (int jj = 1; jj <= n; ++jj) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = std::sqrt(f * f + h * h);
        w[j] = z;
        // For z = 0 the rotation is arbitrary, and the previous c and s are kept.
        if (z != 0) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 1; jj <= m; ++jj) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  FreeWork(rv1, n);
  bool finite = AllFinite(w, 1, n);
  for (int i = 1; finite && i <= m; ++i) finite = AllFinite(a[i], 1, n);
  for (int i = 1; finite && i <= n; ++i) finite = AllFinite(v[i], 1, n);
  return converged && finite;
}

// Cholesky factor a = L Lᵀ of a symmetric positive definite matrix, read from its upper triangle,
// which is left as given. L's lower part is written below a's diagonal and its diagonal to p.
// Example: [[4, 2], [2, 3]] gives p = (2, √2) and a[2][1] = 1.
template <class T>
bool Choldc(T** a, int n, T* p) {
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      T sum = a[i][j];
      for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * a[j][k];
      if (i == j) {
        // !(sum > 0) also catches NaN. A zero or negative pivot means the matrix is not positive
        // definite in T, and a is left partly written.
        if (!(sum > 0) || !std::isfinite(sum)) {
          OrbAssertFailedLine("0", __FILE__, __LINE__, "choldc", "Cholesky Decomposition failed.");
          return false;
        }
        p[i] = std::sqrt(sum);
      } else {
        a[j][i] = sum / p[i];
      }
    }
  }
  return true;
}

// Householder QR of the n by n matrix a. R's diagonal goes to d and its upper part stays in a's
// upper triangle. Reflection k is I - u uᵀ / c[k], with u in column k of a from row k down. sing
// may be null; it becomes 1 on a zero column, a zero last diagonal or any non-finite value, while
// the decomposition still runs to the end.
template <class T>
void Qrdcmp(T** a, int n, T* c, T* d, int* sing) {
  bool singular = false;
  for (int k = 1; k < n; ++k) {
    T scale = 0;
    bool finite = true;
    for (int i = k; i <= n; ++i) {
      finite = finite && std::isfinite(a[i][k]);
      // Dividing by the largest magnitude keeps the sum of squares from overflowing.
      scale = std::fmax(scale, T(std::fabs(a[i][k])));
    }
    if (!finite) singular = true;
    if (scale == 0) {
      singular = true;  // a zero column: no reflection
      c[k] = d[k] = 0;
      continue;
    }
    T sum = 0;
    for (int i = k; i <= n; ++i) {
      a[i][k] /= scale;
      sum += a[i][k] * a[i][k];
    }
    // sigma takes the sign of a[k][k] so the addition does not cancel.
    const T sigma = WithSignOf(T(std::sqrt(sum)), a[k][k]);
    a[k][k] += sigma;
    // sigma · u_k equals |u|² / 2, because u = x + sigma e_k with |x| = |sigma|.
    c[k] = sigma * a[k][k];
    // R's diagonal entry, back in the original scale.
    d[k] = -scale * sigma;
    for (int j = k + 1; j <= n; ++j) {
      T dotv = 0;
      for (int i = k; i <= n; ++i) dotv += a[i][k] * a[i][j];
      // tau = u·a_j / c[k] applies the reflection to column j.
      const T tau = dotv / c[k];
      for (int i = k; i <= n; ++i) a[i][j] -= tau * a[i][k];
    }
  }
  if (n >= 1) {
    // The last column needs no reflection; its diagonal is taken as it stands.
    d[n] = a[n][n];
    if (d[n] == 0) singular = true;
    for (int k = 1; k <= n; ++k)
      if (!std::isfinite(d[k]) || !std::isfinite(c[k])) singular = true;
  }
  if (sing) *sing = singular ? 1 : 0;
}

// Allocates nh - nl + 2 elements and offsets the pointer so that v[nl] is block[1]; v[nl..nh] are
// valid and block[0] is spare. With nl = 1 and nh = n, the block has n + 1 elements.
template <class T>
T* AllocVector(long nl, long nh, const char* message) {
  const long count = nh - nl + 2;
  T* v = count > 0 ? static_cast<T*>(std::malloc(size_t(count) * sizeof(T))) : nullptr;
  // numerical_error ends the process, so a failed allocation never reaches the offset.
  if (!v) numerical_error(message);
  return v + 1 - nl;
}

template <class T>
void FreeVector(T* v, long nl) {
  if (v) std::free(v + nl - 1);
}

// Row pointers for nrl..nrh into one contiguous block of rows × cols elements, each allocation one
// element larger. Rows lie one after another, and m[i][j] is valid over the given ranges.
template <class T>
T** AllocMatrix(long nrl, long nrh, long ncl, long nch) {
  const long rows = nrh - nrl + 1, cols = nch - ncl + 1;
  T** m = rows >= 0 ? static_cast<T**>(std::malloc(size_t(rows + 1) * sizeof(T*))) : nullptr;
  if (!m) numerical_error("allocation failure 1 in matrix()");
  m = m + 1 - nrl;
  T* block = rows >= 0 && cols >= 0
                 ? static_cast<T*>(std::malloc(size_t(rows * cols + 1) * sizeof(T)))
                 : nullptr;
  if (!block) numerical_error("allocation failure 2 in matrix()");
  m[nrl] = block + 1 - ncl;
  for (long i = nrl + 1; i <= nrh; ++i) m[i] = m[i - 1] + cols;
  return m;
}

template <class T>
void FreeMatrix(T** m, long nrl, long ncl) {
  if (!m) return;
  std::free(m[nrl] + ncl - 1);
  std::free(m + nrl - 1);
}

}  // namespace

bool four1(float* data, unsigned long nn, int isign) { return Four1(data, nn, isign); }
bool four1(double* data, unsigned long nn, int isign) { return Four1(data, nn, isign); }
bool fourn(float* data, unsigned long* nn, int ndim, int isign) { return Fourn(data, nn, ndim, isign); }
bool fourn(double* data, unsigned long* nn, int ndim, int isign) { return Fourn(data, nn, ndim, isign); }
void tred2(float** a, int n, float* d, float* e) { Tred2(a, n, d, e); }
void tred2(double** a, int n, double* d, double* e) { Tred2(a, n, d, e); }
bool tqli(float* d, float* e, int n, float** z) { return Tqli(d, e, n, z); }
bool tqli(double* d, double* e, int n, double** z) { return Tqli(d, e, n, z); }
bool gaussj(float** a, int n, float** b, int m) { return Gaussj(a, n, b, m); }
bool gaussj(double** a, int n, double** b, int m) { return Gaussj(a, n, b, m); }
bool svdcmp(float** a, int m, int n, float* w, float** v) { return Svdcmp(a, m, n, w, v); }
bool svdcmp(double** a, int m, int n, double* w, double** v) { return Svdcmp(a, m, n, w, v); }
bool choldc(float** a, int n, float* p) { return Choldc(a, n, p); }
bool choldc(double** a, int n, double* p) { return Choldc(a, n, p); }
void qrdcmp(float** a, int n, float* c, float* d, int* sing) { Qrdcmp(a, n, c, d, sing); }
void qrdcmp(double** a, int n, double* c, double* d, int* sing) { Qrdcmp(a, n, c, d, sing); }

// Solves a x = b from svdcmp's output, x = V W⁻¹ Uᵀ b, with u m by n and v n by n, all 1-based;
// the second loop applies V.
void svbksb(double** u, double* w, double** v, int m, int n, double* b, double* x) {
  double* tmp = dvector(1, n);
  // tmp := W^-1 U^T b, leaving out the components the caller zeroed.
  for (int j = 1; j <= n; ++j) {
    double s = 0;
    if (w[j] != 0) {
      for (int i = 1; i <= m; ++i) s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0;
    for (int jj = 1; jj <= n; ++jj) s += v[j][jj] * tmp[jj];
    x[j] = s;
  }
  free_dvector(tmp, 1, n);
}

// Writes the message to stderr and exits with status 1. Because it never returns, each allocator
// can use its result without a null check.
void numerical_error(const char* message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message ? message : "");
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(1);
}

// Each allocator accepts any nl..nh range and is freed by the matching free_ call with the same
// lower bound.
float* vector(long nl, long nh) { return AllocVector<float>(nl, nh, "allocation failure in vector()"); }
int* ivector(long nl, long nh) { return AllocVector<int>(nl, nh, "allocation failure in ivector()"); }
unsigned char* cvector(long nl, long nh) {
  return AllocVector<unsigned char>(nl, nh, "allocation failure in cvector()");
}
unsigned long* lvector(long nl, long nh) {
  return AllocVector<unsigned long>(nl, nh, "allocation failure in lvector()");
}
double* dvector(long nl, long nh) { return AllocVector<double>(nl, nh, "allocation failure in dvector()"); }
float** matrix(long nrl, long nrh, long ncl, long nch) { return AllocMatrix<float>(nrl, nrh, ncl, nch); }
double** dmatrix(long nrl, long nrh, long ncl, long nch) {
  return AllocMatrix<double>(nrl, nrh, ncl, nch);
}
int** imatrix(long nrl, long nrh, long ncl, long nch) { return AllocMatrix<int>(nrl, nrh, ncl, nch); }

// A renumbered view of a's rows: [newrl..][newcl..] alias a[oldrl..oldrh][oldcl..], and no element
// is copied. free_submatrix frees only the pointer array.
float** submatrix(float** a, long oldrl, long oldrh, long oldcl, long oldch, long newrl, long newcl) {
  const long rows = oldrh - oldrl + 1;
  float** m = rows >= 0 ? static_cast<float**>(std::malloc(size_t(rows + 1) * sizeof(float*))) : nullptr;
  if (!m) numerical_error("allocation failure in submatrix()");
  m = m + 1 - newrl;
  // Offsetting by oldcl - newcl makes m[j][newcl] the element a[i][oldcl].
  for (long i = oldrl, j = newrl; i <= oldrh; ++i, ++j) m[j] = a[i] + (oldcl - newcl);
  return m;
}

// Views a flat row-major array of rows × cols floats as m[nrl..nrh][ncl..nch] with m[nrl][ncl] =
// a[0]. a is not copied, and free_convert_matrix frees only the row pointers.
float** convert_matrix(float* a, long nrl, long nrh, long ncl, long nch) {
  const long rows = nrh - nrl + 1, cols = nch - ncl + 1;
  float** m = rows >= 0 ? static_cast<float**>(std::malloc(size_t(rows + 1) * sizeof(float*))) : nullptr;
  if (!m) numerical_error("allocation failure in convert_matrix()");
  m = m + 1 - nrl;
  if (rows > 0) m[nrl] = a - ncl;
  for (long i = 1; i < rows; ++i) m[nrl + i] = m[nrl + i - 1] + cols;
  return m;
}

// Three allocations: row pointers, row × column pointers, and one data block. Each (i, j)
// addresses a contiguous run of deps values, laid out row by row.
float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh) {
  const long rows = nrh - nrl + 1, cols = nch - ncl + 1, deps = ndh - ndl + 1;
  float*** t =
      rows >= 0 ? static_cast<float***>(std::malloc(size_t(rows + 1) * sizeof(float**))) : nullptr;
  if (!t) numerical_error("allocation failure 1 in f3tensor()");
  t = t + 1 - nrl;
  float** planes = rows >= 0 && cols >= 0
                       ? static_cast<float**>(std::malloc(size_t(rows * cols + 1) * sizeof(float*)))
                       : nullptr;
  if (!planes) numerical_error("allocation failure 2 in f3tensor()");
  t[nrl] = planes + 1 - ncl;
  float* block = rows >= 0 && cols >= 0 && deps >= 0
                     ? static_cast<float*>(std::malloc(size_t(rows * cols * deps + 1) * sizeof(float)))
                     : nullptr;
  if (!block) numerical_error("allocation failure 3 in f3tensor()");
  t[nrl][ncl] = block + 1 - ndl;
  for (long j = ncl + 1; j <= nch; ++j) t[nrl][j] = t[nrl][j - 1] + deps;
  for (long i = nrl + 1; i <= nrh; ++i) {
    t[i] = t[i - 1] + cols;
    // Row i's first run follows row i - 1's first by cols × deps values.
    t[i][ncl] = t[i - 1][ncl] + cols * deps;
    for (long j = ncl + 1; j <= nch; ++j) t[i][j] = t[i][j - 1] + deps;
  }
  return t;
}

// Only the lower bounds are needed to undo the offsets; the upper bounds are ignored.
void free_vector(float* v, long nl, long) { FreeVector(v, nl); }
void free_ivector(int* v, long nl, long) { FreeVector(v, nl); }
void free_cvector(unsigned char* v, long nl, long) { FreeVector(v, nl); }
void free_lvector(unsigned long* v, long nl, long) { FreeVector(v, nl); }
void free_dvector(double* v, long nl, long) { FreeVector(v, nl); }
void free_matrix(float** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }
void free_dmatrix(double** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }
void free_imatrix(int** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }
void free_submatrix(float** b, long nrl, long, long, long) {
  if (b) std::free(b + nrl - 1);
}
void free_convert_matrix(float** b, long nrl, long, long, long) {
  if (b) std::free(b + nrl - 1);
}
// Frees in reverse order of f3tensor's allocations, using the lower bounds it was given.
void free_f3tensor(float*** t, long nrl, long, long ncl, long, long ndl, long) {
  if (!t) return;
  std::free(t[nrl][ncl] + ndl - 1);
  std::free(t[nrl] + ncl - 1);
  std::free(t + nrl - 1);
}

}  // namespace NumericalRecipes
