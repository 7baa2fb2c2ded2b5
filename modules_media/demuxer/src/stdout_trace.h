// Lines the engine prints on the standard output: shown only while
// VANTEL_TRACE is set, as a windowed program has no console otherwise.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/trace.h"

__attribute__((format(printf, 1, 2))) inline void DemuxPrint(const char* fmt, ...) {
  if (!DebugTraceEnabled()) return;
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
  std::fflush(stdout);
}
