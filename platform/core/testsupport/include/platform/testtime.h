// Limits of test waits. Every test wait takes its limit through TimeFactor():
// VANTEL_TEST_TIME_FACTOR (a positive number, 1 when unset) multiplies them, so
// that a sanitized build or a machine busy with other work gets the same events
// later instead of a failure. The CTest time limits follow the same factor
// (vantel_test), which sets the variable for every test it registers.
// A limit only ends a hung run: a test waits for an event, never for a time.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

namespace testtime {

inline double TimeFactor() {
  static const double factor = [] {
    const char* text = std::getenv("VANTEL_TEST_TIME_FACTOR");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return (end && *end == '\0' && std::isfinite(value) && value > 0) ? value : 1.0;
  }();
  return factor;
}

// A wait limit of ms milliseconds, scaled.
inline int ScaledMs(int ms) {
  const double scaled = std::ceil(ms * TimeFactor());
  return scaled > 2e9 ? 2000000000 : static_cast<int>(scaled);
}

template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> limit) {
  return std::chrono::milliseconds(
      ScaledMs(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())));
}

// Polls pred (sleeping poll between tries) until it holds or the scaled limit
// has passed; returns pred(). For tests without a window event loop (those use
// uitest::PumpUntil, which scales its limit the same way).
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + Scaled(limit);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace testtime
