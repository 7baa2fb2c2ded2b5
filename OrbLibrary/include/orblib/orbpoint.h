// 2-D and 3-D point records and their arithmetic.
#pragma once

#include "orblib/orbassert.h"

// The defaulted constructor leaves `Orb2DPointF p;` with indeterminate coordinates, while
// `Orb2DPointF()` gives zeros.
template <class T>
struct Tmpl2DPoint {
  T x;
  T y;
  Tmpl2DPoint() = default;
  Tmpl2DPoint(T x_, T y_) : x(x_), y(y_) {}
};

// The same construction rules as the 2-D point apply here.
template <class T>
struct Tmpl3DPoint {
  T x;
  T y;
  T z;
  Tmpl3DPoint() = default;
  Tmpl3DPoint(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
};

// Subtracts component by component: (5, 2) - (1, 4) = (4, -2).
template <class T>
inline Tmpl2DPoint<T> operator-(const Tmpl2DPoint<T>& a, const Tmpl2DPoint<T>& b) {
  return Tmpl2DPoint<T>(a.x - b.x, a.y - b.y);
}

template <class T>
inline Tmpl3DPoint<T> operator-(const Tmpl3DPoint<T>& a, const Tmpl3DPoint<T>& b) {
  return Tmpl3DPoint<T>(a.x - b.x, a.y - b.y, a.z - b.z);
}

typedef Tmpl2DPoint<float> Orb2DPointF;
typedef Tmpl3DPoint<float> Orb3DPointF;
// Integer points get subtraction but none of the functions below.
typedef Tmpl2DPoint<int> Orb2DSize;

// These are declared only for float points and are not templates. Tmpl2DPoint<int> has no
// conversion to the float form, so an Orb2DSize cannot be passed to them.
ORBLIB_API float dot(const Tmpl2DPoint<float>& a, const Tmpl2DPoint<float>& b);
ORBLIB_API float dot(const Tmpl3DPoint<float>& a, const Tmpl3DPoint<float>& b);
ORBLIB_API float sq_sum(const Tmpl2DPoint<float>& p);
ORBLIB_API float sq_sum(const Tmpl3DPoint<float>& p);
ORBLIB_API float norm(const Tmpl2DPoint<float>& p);
ORBLIB_API float norm(const Tmpl3DPoint<float>& p);
ORBLIB_API float dist(const Tmpl2DPoint<float>& a, const Tmpl2DPoint<float>& b);
ORBLIB_API float dist(const Tmpl3DPoint<float>& a, const Tmpl3DPoint<float>& b);
ORBLIB_API Tmpl2DPoint<float> abs(const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl3DPoint<float> abs(const Tmpl3DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> sqrt(const Tmpl2DPoint<float>& p);
ORBLIB_API Tmpl3DPoint<float> sqrt(const Tmpl3DPoint<float>& p);
ORBLIB_API Tmpl2DPoint<float> pow(const Tmpl2DPoint<float>& p, float e);
ORBLIB_API Tmpl3DPoint<float> pow(const Tmpl3DPoint<float>& p, float e);
ORBLIB_API Tmpl3DPoint<float> cross(const Tmpl3DPoint<float>& a, const Tmpl3DPoint<float>& b);
ORBLIB_API Tmpl2DPoint<float> rotate(const Tmpl2DPoint<float>& p, float c, float s);
ORBLIB_API Tmpl2DPoint<float> rotate(const Tmpl2DPoint<float>& p, float angle);
ORBLIB_API Tmpl2DPoint<float> rotate(const Tmpl2DPoint<float>& p, const Tmpl2DPoint<float>& center,
                                     float c, float s);
ORBLIB_API Tmpl2DPoint<float> rotate(const Tmpl2DPoint<float>& p, const Tmpl2DPoint<float>& center,
                                     float angle);
