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

}  // namespace fixtures
