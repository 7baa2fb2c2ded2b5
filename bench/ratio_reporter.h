// A console reporter that also keeps each benchmark's time per iteration, so
// that a program can print ratios against its reference after the report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // A benchmark's adjusted real time per iteration in its own unit; -1 when it did not run.
  double Time(const std::string& name) const {
    auto it = m_times.find(name);
    return it == m_times.end() ? -1 : it->second;
  }
  // "what  OrbLib/OpenCV = ours / reference".
  void PrintRatio(const char* what, const char* ours, const char* reference) const {
    auto a = m_times.find(ours), b = m_times.find(reference);
    if (a == m_times.end() || b == m_times.end() || b->second <= 0) return;
    std::printf("%-32s OrbLib/OpenCV = %.2f\n", what, a->second / b->second);
  }

 private:
  std::map<std::string, double> m_times;
};
