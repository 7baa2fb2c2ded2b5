// The debug trace: lines with the source file and line, written to stderr
// when the environment variable VANTEL_TRACE is set (a release build on
// Windows drops them the same way).
#pragma once

void DebugTrace(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
bool DebugTraceEnabled();
// A line of the program's own standard output (pacing, key and button
// traces): written as it stands, and only when VANTEL_TRACE is set, since a
// terminal would otherwise scroll with them during playback.
void TraceStdout(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#define TRACE(...) DebugTrace(__FILE__, __LINE__, __VA_ARGS__)
