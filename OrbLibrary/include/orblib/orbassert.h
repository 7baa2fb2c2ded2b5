// The one precondition report of the image library, the window tools and the
// viewer's copies of the library's templates.
#pragma once

#define ORBLIB_API __attribute__((visibility("default")))

// Answers of a report handler (the values of the Abort/Retry/Ignore buttons).
enum eOrbAssertAnswer {
  orbAssertAbort = 3,
  orbAssertRetry = 4,
  orbAssertIgnore = 5,
};

// A handler shows (or records) one finished report and returns the answer.
typedef int (*OrbAssertHandler)(const char* caption, const char* report);

// Installs the handler used by every later report and returns the previous
// one; null restores the default handler, which writes the report to stderr
// and answers from the environment variable ORB_ASSERT ("abort", "retry" or
// "ignore"; ignore when unset).
ORBLIB_API OrbAssertHandler OrbSetAssertHandler(OrbAssertHandler handler);

// Reports a failed check. Returns 1 for Retry, 0 for Ignore; Abort ends the
// process with a failure status and does not return.
ORBLIB_API int OrbAssertFailedLine(const char* condition, const char* file, int line,
                                   const char* function, const char* format, ...);

// Traps into the debugger when one is attached; does nothing otherwise.
ORBLIB_API void OrbDebugBreak();

inline bool OrbCheckFailed(int answer) {
  if (answer) OrbDebugBreak();
  return false;
}

// ORB_VERIFY(expr, "condition text", "function", "format", args...) evaluates
// expr; when it fails it reports and yields false so that the caller can keep
// clear of memory it must not touch. ORB_ASSERT uses the expression's text.
#define ORB_VERIFY(expr, text, func, ...)                                            \
  ((expr) ? true                                                                     \
          : OrbCheckFailed(OrbAssertFailedLine(text, __FILE__, __LINE__, func, __VA_ARGS__)))
#define ORB_ASSERT(expr, func, ...) ORB_VERIFY(expr, #expr, func, __VA_ARGS__)
