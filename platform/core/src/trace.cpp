/*
 * Debug output that appears only while VANTEL_TRACE is set, which is checked on every call;
 * TraceStdout prints to stdout and flushes, and DebugTrace writes to stderr with the file's base
 * name and line in front.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool DebugTraceEnabled() { return std::getenv("VANTEL_TRACE") != nullptr; }

void TraceStdout(const char* fmt, ...) {
  if (!DebugTraceEnabled()) return;
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
  std::fflush(stdout);
}

void DebugTrace(const char* file, int line, const char* fmt, ...) {
  if (!DebugTraceEnabled()) return;
  const char* base = std::strrchr(file, '/');
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 1023 characters.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::fprintf(stderr, "%s(%d) : %s", base ? base + 1 : file, line, text);
}
