// Test helper: records every assertion report instead of showing it.
#pragma once

#include <string>
#include <vector>

#include "orblib/orbassert.h"

// Installs Handler as the assertion handler for its own lifetime and puts the previous one back on
// destruction; reports and the answer live in function-local statics, so every instance shares
// them and they survive from one test to the next.
class CaptureReports {
 public:
  // The constructor clears earlier reports but not Answer, which tests must reset themselves.
  CaptureReports() { m_prev = OrbSetAssertHandler(&Handler); Reports().clear(); }
  ~CaptureReports() { OrbSetAssertHandler(m_prev); }
  // Copying is deleted so that the previous handler is not restored twice.
  CaptureReports(const CaptureReports&) = delete;
  CaptureReports& operator=(const CaptureReports&) = delete;

  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }
  static int& Answer() {
    static int answer = orbAssertIgnore;
    return answer;
  }
  size_t Count() const { return Reports().size(); }
  // Last needs at least one report.
  const std::string& Last() const { return Reports().back(); }
  bool AnyContains(const std::string& text) const {
    for (const auto& r : Reports())
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() { Reports().clear(); }

 private:
  // Stores the report text and returns whatever answer the test chose.
  static int Handler(const char* caption, const char* report) {
    Reports().push_back(report);
    return Answer();
  }
  OrbAssertHandler m_prev;
};
