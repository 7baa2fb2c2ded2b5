// The image core in one include: assertion report, points, arrays, the IPL
// header layer, the image handle, the typed image template and the matrix,
// with the matrix inversion kernels.
#pragma once

#include "orblib/matrix.h"
#include "orblib/orbarray.h"
#include "orblib/orbassert.h"
#include "orblib/orbimgbase.h"
#include "orblib/orbimgtempl.h"
#include "orblib/orbipl.h"
#include "orblib/orbpoint.h"

// Steps are in bytes. A pivot or closed-form determinant that is zero to
// within n x float epsilon of the terms it was formed from counts as
// singular (a test that scaling rows or columns does not change), and so
// does any value that is not finite: failure is a result, never a block of
// huge or undefined numbers.
ORBLIB_API bool orbInvertLU(const float* src, int srcStep, float* dst, int dstStep, int n,
                            float* work);
// Forward elimination with partial pivoting; *det receives the determinant,
// 0 for a singular matrix (the decomposition stops there). The diagonal of A
// keeps the reciprocals of the pivots.
ORBLIB_API bool orbLUDecomp(float* A, int stepA, int widthA, int heightA, float* B, int stepB,
                            int widthB, int heightB, double* det);
ORBLIB_API bool orbLUBack(float* A, int stepA, int widthA, int heightA, float* B, int stepB,
                          int widthB, int heightB);
ORBLIB_API void orbCopyBlock(const float* src, int srcStep, float* dst, int dstStep, int width,
                             int height);
