/*
 * Builds the text of a failed-check report in a fixed stack buffer and passes it to the installed
 * handler: the file's base name, line, function and condition, then the caller's formatted
 * message. The handler's answer becomes a process exit, 1 or 0. The handler pointer is atomic, so
 * installing it and reporting can happen on different threads. The debug break first checks
 * whether the process is being traced.
 */
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "orblib/orbassert.h"

namespace {

// The header and the message share these 5000 bytes; anything longer is cut off.
constexpr size_t kReportSize = 5000;
constexpr const char* kCaption = "Orb Library Debug Dialog";

int DefaultHandler(const char* caption, const char* report) {
  std::fprintf(stderr, "%s\n%s\n", caption, report);
  std::fflush(stderr);
  const char* answer = std::getenv("ORB_ASSERT");
  if (answer && strcasecmp(answer, "abort") == 0) return orbAssertAbort;
  if (answer && strcasecmp(answer, "retry") == 0) return orbAssertRetry;
  return orbAssertIgnore;
}

std::atomic<OrbAssertHandler> g_handler{&DefaultHandler};

// Keeps the text after the last '/' or '\\', so "src/Class/OrbAssert.cpp" gives "OrbAssert.cpp";
// null gives "".
const char* BareFileName(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// A nonzero TracerPid in /proc/self/status means a tracer is attached; if the file is missing, the
// answer is false.
bool DebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return traced;
}

}  // namespace

OrbAssertHandler OrbSetAssertHandler(OrbAssertHandler handler) {
  return g_handler.exchange(handler ? handler : &DefaultHandler);
}

int OrbAssertFailedLine(const char* condition, const char* file, int line, const char* function,
                        const char* format, ...) {
  char report[kReportSize];
  int used = std::snprintf(report, sizeof report,
                           "File\t: %s\nLine\t: %d\nFunction\t: %s\nCondition\t: %s\n"
                           "----------------------------------\n",
                           BareFileName(file), line, function ? function : "",
                           condition ? condition : "");
  if (used < 0) used = 0;
  // snprintf returns the length it wanted to write, so a header that filled the buffer can leave
  // used at or past its end; the guard keeps report + used inside the buffer.
  if (static_cast<size_t>(used) < sizeof report - 1 && format) {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts an over-long message at the end of the buffer.
    std::vsnprintf(report + used, sizeof report - used, format, args);
    va_end(args);
  }
  const int answer = g_handler.load()(kCaption, report);
  if (answer == orbAssertAbort) std::exit(EXIT_FAILURE);
  // Ignore and any unknown answer both give 0.
  return answer == orbAssertRetry ? 1 : 0;
}

void OrbDebugBreak() {
  // SIGTRAP with no debugger attached would end the process by default, which is why it is raised
  // only when the process is traced.
  if (DebuggerAttached()) std::raise(SIGTRAP);
}
