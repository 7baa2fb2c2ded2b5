// Classic numerical routines with 1-based vectors (v[1] is the first
// element) and matrices given as 1-based tables of 1-based rows. Each takes
// float or double; svbksb takes double only. Routines that can fail return
// false (and report) instead of handing back infinities or NaN.
#pragma once

#include "orblib/orbassert.h"

namespace NumericalRecipes {

// FFT in place of nn complex points data[1..2nn] (real at odd, imaginary at
// even indexes); isign 1 forward (exp(+i...)), -1 inverse, divided by nn.
// false (data untouched) when nn is 0 or not a power of 2.
ORBLIB_API bool four1(float* data, unsigned long nn, int isign);
ORBLIB_API bool four1(double* data, unsigned long nn, int isign);
// The same over an ndim-dimensional array, sizes nn[1..ndim], the last
// varying fastest; the inverse divides by the product of the sizes.
ORBLIB_API bool fourn(float* data, unsigned long* nn, int ndim, int isign);
ORBLIB_API bool fourn(double* data, unsigned long* nn, int ndim, int isign);

// Householder reduction of the symmetric a[1..n][1..n] to tridiagonal form
// (d diagonal, e subdiagonal with e[1] = 0); a becomes the transformation.
ORBLIB_API void tred2(float** a, int n, float* d, float* e);
ORBLIB_API void tred2(double** a, int n, double* d, double* e);
// Eigenvalues (d) and eigenvectors (columns of z) of a symmetric tridiagonal
// matrix; false when an eigenvalue does not converge in 30 iterations or a
// value is not finite.
ORBLIB_API bool tqli(float* d, float* e, int n, float** z);
ORBLIB_API bool tqli(double* d, double* e, int n, double** z);
// Gauss-Jordan with full pivoting: a := inverse, b := solutions; false for a
// singular matrix (a and b then hold the elimination so far).
ORBLIB_API bool gaussj(float** a, int n, float** b, int m);
ORBLIB_API bool gaussj(double** a, int n, double** b, int m);
// A[1..m][1..n] = U W V^T, m >= n: a := U, w := singular values (unsorted),
// v := V. false for m < n (nothing touched), no convergence or a value that
// is not finite.
ORBLIB_API bool svdcmp(float** a, int m, int n, float* w, float** v);
ORBLIB_API bool svdcmp(double** a, int m, int n, double* w, double** v);
// Solves A x = b from svdcmp's output; terms whose w[j] is exactly 0 are
// left out.
ORBLIB_API void svbksb(double** u, double* w, double** v, int m, int n, double* b, double* x);
// Cholesky factor of the positive-definite a (upper triangle read) into the
// lower triangle, diagonal into p; false when a diagonal sum is <= 0 or not
// finite (rows from there on are left as they were).
ORBLIB_API bool choldc(float** a, int n, float* p);
ORBLIB_API bool choldc(double** a, int n, double* p);
// Householder QR: R above the diagonal of a with its diagonal in d, Q as the
// vectors in a and c; *sing := 1 for a zero column, a zero last diagonal
// element or a value that is not finite.
ORBLIB_API void qrdcmp(float** a, int n, float* c, float* d, int* sing);
ORBLIB_API void qrdcmp(double** a, int n, double* c, double* d, int* sing);

// Offset allocators (index ranges inclusive) and their releases. A failed
// allocation ends the process through numerical_error.
ORBLIB_API void numerical_error(const char* message);
ORBLIB_API float* vector(long nl, long nh);
ORBLIB_API int* ivector(long nl, long nh);
ORBLIB_API unsigned char* cvector(long nl, long nh);
ORBLIB_API unsigned long* lvector(long nl, long nh);
ORBLIB_API double* dvector(long nl, long nh);
ORBLIB_API float** matrix(long nrl, long nrh, long ncl, long nch);
ORBLIB_API double** dmatrix(long nrl, long nrh, long ncl, long nch);
ORBLIB_API int** imatrix(long nrl, long nrh, long ncl, long nch);
ORBLIB_API float** submatrix(float** a, long oldrl, long oldrh, long oldcl, long oldch, long newrl,
                             long newcl);
ORBLIB_API float** convert_matrix(float* a, long nrl, long nrh, long ncl, long nch);
ORBLIB_API float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh);
ORBLIB_API void free_vector(float* v, long nl, long nh);
ORBLIB_API void free_ivector(int* v, long nl, long nh);
ORBLIB_API void free_cvector(unsigned char* v, long nl, long nh);
ORBLIB_API void free_lvector(unsigned long* v, long nl, long nh);
ORBLIB_API void free_dvector(double* v, long nl, long nh);
ORBLIB_API void free_matrix(float** m, long nrl, long nrh, long ncl, long nch);
ORBLIB_API void free_dmatrix(double** m, long nrl, long nrh, long ncl, long nch);
ORBLIB_API void free_imatrix(int** m, long nrl, long nrh, long ncl, long nch);
ORBLIB_API void free_submatrix(float** b, long nrl, long nrh, long ncl, long nch);
ORBLIB_API void free_convert_matrix(float** b, long nrl, long nrh, long ncl, long nch);
ORBLIB_API void free_f3tensor(float*** t, long nrl, long nrh, long ncl, long nch, long ndl,
                              long ndh);

}  // namespace NumericalRecipes
