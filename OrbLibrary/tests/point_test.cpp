/*
 * Tests the float 2D and 3D point helpers: rotation about the origin or about a centre, distance,
 * squared sum, dot and cross products, norm, and component-wise abs, pow, sqrt and subtraction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orblib/orbpoint.h"

namespace {

typedef Tmpl2DPoint<float> P2;
typedef Tmpl3DPoint<float> P3;
const float kPi = 3.14159265358979f;

TEST(Points, RotationTurnsXTowardsY) {
  P2 r = rotate(P2(1, 0), kPi / 2);
  EXPECT_NEAR(0.0f, r.x, 1e-6f);
  EXPECT_NEAR(1.0f, r.y, 1e-6f);
  // Rotating (2, 1) by pi about (1, 1): the offset (1, 0) turns to (-1, 0), and adding the centre
  // gives (0, 1).
  r = rotate(P2(2, 1), P2(1, 1), kPi);
  EXPECT_NEAR(0.0f, r.x, 1e-6f);
  EXPECT_NEAR(1.0f, r.y, 1e-6f);
  // Here the two floats act as cosine and sine. Cosine 0 and sine 1 make a quarter turn, so (3, 4)
  // gives (3*0 - 4*1, 3*1 + 4*0) = (-4, 3).
  r = rotate(P2(3, 4), 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(-4.0f, r.x);
  EXPECT_FLOAT_EQ(3.0f, r.y);
}

TEST(Points, Measures) {
  EXPECT_FLOAT_EQ(5.0f, dist(P2(0, 0), P2(3, 4)));
  EXPECT_FLOAT_EQ(25.0f, sq_sum(P2(3, 4)));
  EXPECT_FLOAT_EQ(11.0f, dot(P2(1, 2), P2(3, 4)));
  EXPECT_FLOAT_EQ(32.0f, dot(P3(1, 2, 3), P3(4, 5, 6)));
  EXPECT_FLOAT_EQ(3.0f, norm(P3(1, 2, 2)));
  EXPECT_FLOAT_EQ(3.0f, dist(P3(1, 1, 1), P3(2, 3, 3)));
  P3 c = cross(P3(1, 0, 0), P3(0, 1, 0));
  EXPECT_EQ(0.0f, c.x);
  EXPECT_EQ(0.0f, c.y);
  EXPECT_EQ(1.0f, c.z);
}

TEST(Points, ComponentWiseFunctions) {
  P2 a = abs(P2(-1.5f, 2));
  EXPECT_FLOAT_EQ(1.5f, a.x);
  EXPECT_FLOAT_EQ(2.0f, a.y);
  P3 p = pow(P3(2, 3, -1), 2.0f);
  EXPECT_FLOAT_EQ(4.0f, p.x);
  EXPECT_FLOAT_EQ(9.0f, p.y);
  EXPECT_FLOAT_EQ(1.0f, p.z);
  P2 s = sqrt(P2(9, -4));
  EXPECT_FLOAT_EQ(3.0f, s.x);
  // The square root of -4 is NaN, as with std::sqrt, while the other component is still computed.
  EXPECT_TRUE(std::isnan(s.y));
  P2 d = P2(5, 7) - P2(1, 2);
  EXPECT_EQ(4.0f, d.x);
  EXPECT_EQ(5.0f, d.y);
}

}  // namespace
