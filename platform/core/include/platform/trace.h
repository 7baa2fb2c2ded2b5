// The debug trace: lines with the source file and line, written to stderr
// when the environment variable VANTEL_TRACE is set (a release build on
// Windows drops them the same way).
#pragma once

void DebugTrace(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
bool DebugTraceEnabled();

#define TRACE(...) DebugTrace(__FILE__, __LINE__, __VA_ARGS__)

// The program's lines for its standard output (a Windows GUI program has no
// console): printed with their exact text and flushed, only when VANTEL_TRACE
// is set.
void ConsoleTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
