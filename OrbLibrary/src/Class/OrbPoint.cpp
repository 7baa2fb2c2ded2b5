/*
 * Free functions on float 2-D and 3-D points: dot product, squared length, length, distance,
 * element-wise abs, sqrt and pow, the 3-D cross product and 2-D rotation. Each square root, power
 * and trigonometric step widens to double and narrows back to float. The angle forms of rotate
 * compute cos and sin once and pass them to the cosine/sine forms. The centred forms rotate p -
 * center and add center back.
 */
#include <cmath>

#include "orblib/orbpoint.h"

typedef Tmpl2DPoint<float> P2;
typedef Tmpl3DPoint<float> P3;

float dot(const P2& a, const P2& b) { return a.x * b.x + a.y * b.y; }
float dot(const P3& a, const P3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float sq_sum(const P2& p) { return p.x * p.x + p.y * p.y; }
float sq_sum(const P3& p) { return p.x * p.x + p.y * p.y + p.z * p.z; }
float norm(const P2& p) { return static_cast<float>(std::sqrt(static_cast<double>(sq_sum(p)))); }
float norm(const P3& p) { return static_cast<float>(std::sqrt(static_cast<double>(sq_sum(p)))); }
float dist(const P2& a, const P2& b) { return norm(a - b); }
float dist(const P3& a, const P3& b) { return norm(a - b); }

namespace {
float Abs(float v) { return static_cast<float>(std::fabs(static_cast<double>(v))); }
float Sqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
float Pow(float v, float e) {
  return static_cast<float>(std::pow(static_cast<double>(v), static_cast<double>(e)));
}
}  // namespace

P2 abs(const P2& p) { return P2(Abs(p.x), Abs(p.y)); }
P3 abs(const P3& p) { return P3(Abs(p.x), Abs(p.y), Abs(p.z)); }
P2 sqrt(const P2& p) { return P2(Sqrt(p.x), Sqrt(p.y)); }
P3 sqrt(const P3& p) { return P3(Sqrt(p.x), Sqrt(p.y), Sqrt(p.z)); }
P2 pow(const P2& p, float e) { return P2(Pow(p.x, e), Pow(p.y, e)); }
P3 pow(const P3& p, float e) { return P3(Pow(p.x, e), Pow(p.y, e), Pow(p.z, e)); }

// Right-handed: (1,0,0) × (0,1,0) gives (0,0,1).
P3 cross(const P3& a, const P3& b) {
  return P3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Counter-clockwise for a y-up frame: (1,0) with c = 0 and s = 1 gives (0,1).
P2 rotate(const P2& p, float c, float s) { return P2(c * p.x - s * p.y, s * p.x + c * p.y); }

// The angle is in radians, as std::cos and std::sin expect.
P2 rotate(const P2& p, float angle) {
  const double a = angle;
  return rotate(p, static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
}

P2 rotate(const P2& p, const P2& center, float c, float s) {
  const P2 d = p - center;
  return P2(c * d.x - s * d.y + center.x, s * d.x + c * d.y + center.y);
}

P2 rotate(const P2& p, const P2& center, float angle) {
  const double a = angle;
  return rotate(p, center, static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
}
