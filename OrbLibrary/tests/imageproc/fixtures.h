// Shared fixtures of the image-processing tests: random matrices of a chosen
// condition number built from orthogonal factors, and max-abs norms.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>
#include <random>

namespace fixtures {

// A random orthogonal n x n matrix (double), from the SVD of a Gaussian one.
inline cv::Mat RandomOrthogonal(int n, std::mt19937& rng) {
  std::normal_distribution<double> g(0, 1);
  cv::Mat m(n, n, CV_64F);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m.at<double>(i, j) = g(rng);
  cv::SVD svd(m, cv::SVD::FULL_UV);
  return svd.u.clone();
}

// U diag(s) V^T with singular values spread evenly in log from 1 to 1/cond.
inline cv::Mat RandomWithCondition(int m, int n, double cond, unsigned seed) {
  std::mt19937 rng(seed);
  cv::Mat u = RandomOrthogonal(m, rng), v = RandomOrthogonal(n, rng);
  const int k = std::min(m, n);
  cv::Mat s = cv::Mat::zeros(m, n, CV_64F);
  for (int i = 0; i < k; ++i)
    s.at<double>(i, i) = k == 1 ? 1.0 : std::pow(cond, -double(i) / (k - 1));
  return u * s * v.t();
}

// A symmetric positive-definite matrix with the given condition number.
inline cv::Mat RandomSpd(int n, double cond, unsigned seed) {
  std::mt19937 rng(seed);
  cv::Mat q = RandomOrthogonal(n, rng);
  cv::Mat s = cv::Mat::zeros(n, n, CV_64F);
  for (int i = 0; i < n; ++i) s.at<double>(i, i) = n == 1 ? 1.0 : std::pow(cond, -double(i) / (n - 1));
  cv::Mat a = q * s * q.t();
  return (a + a.t()) * 0.5;
}

inline double MaxAbs(const cv::Mat& m) {
  double lo, hi;
  cv::minMaxLoc(cv::abs(m), &lo, &hi);
  return hi;
}

// The last row a copy of the first but for one element, which differs by
// one unit in the last place of a small value: far below the rounding of the
// row's other elements, yet stored (float when single, else double). The
// elimination then leaves a tiny non-zero pivot, not an exact zero.
inline cv::Mat NearlyRepeatedRow(const cv::Mat& a, bool single) {
  cv::Mat r = a.clone();
  a.row(0).copyTo(r.row(a.rows - 1));
  const double small = 1e-3 * MaxAbs(a.row(0));
  const double s = single ? double(float(small)) : small;
  r.at<double>(0, 0) = s;
  r.at<double>(a.rows - 1, 0) =
      single ? double(std::nextafter(float(s), 1.0f)) : std::nextafter(s, 1.0);
  return r;
}

}  // namespace fixtures
