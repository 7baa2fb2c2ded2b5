/*
 * Checks the report text and return value of OrbAssertFailedLine and of the ORB_ASSERT macro. A
 * report begins with the bare file name, line, function and condition, then a separator line and
 * the printf-style message. Most tests install CaptureReports to keep reports and to choose the
 * handler's answer. The death tests run in a child process with the built-in handler, which reads
 * the ORB_ASSERT environment variable and writes to stderr. A retry answer makes the call return
 * 1, and every other answer makes it return 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture.h"
#include "orblib/orbassert.h"

namespace {

std::string g_caption;
// Keeps the caption it receives so that the test can check it, and lets the run go on.
int CaptionHandler(const char* caption, const char* report) {
  g_caption = caption;
  return orbAssertIgnore;
}

TEST(AssertReport, HeadNamesBareFileLineFunctionAndCondition) {
  struct Case {
    const char* file;
    const char* shown;
  } cases[] = {
      {"orbarray", "orbarray"},
      {"/src/include/orblib/orbarray.h", "orbarray.h"},
      {"C:\\lib\\sub/dir\\OrbImgBase.cpp", "OrbImgBase.cpp"},
      {"a\\b/c/OrbImgGlobal.cpp", "OrbImgGlobal.cpp"},
      {"folder/", ""},
  };
  // Each path is cut after its last '/' or '\', whichever comes later, so mixed separators work,
  // and a trailing separator leaves an empty name.
  CaptureReports capture;
  for (const auto& c : cases) {
    capture.Clear();
    // With the handler answering ignore, the call returns 0.
    EXPECT_EQ(0, OrbAssertFailedLine("0 <= nIndex && nIndex < GetSize()", c.file, 193,
                                     "operator []", "Error"));
    ASSERT_EQ(1u, capture.Count());
    EXPECT_EQ(std::string("File\t: ") + c.shown +
                  "\nLine\t: 193\nFunction\t: operator []\n"
                  "Condition\t: 0 <= nIndex && nIndex < GetSize()\n"
                  "----------------------------------\nError",
              capture.Last())
        << c.file;
  }
}

TEST(AssertReport, EmptyMessageEndsWithSeparatorAndArgumentsAreFilled) {
  CaptureReports capture;
  // Even with an empty message, the separator line and its newline end the report.
  OrbAssertFailedLine("0", "x.cpp", 1, "", "");
  const std::string sep = "----------------------------------\n";
  ASSERT_GE(capture.Last().size(), sep.size());
  EXPECT_EQ(sep, capture.Last().substr(capture.Last().size() - sep.size()));

  OrbAssertFailedLine("NULL", "orbimgtempl", 218, "operator ()",
                      "Tried to Access Wrong Pixel\naccessed point\t: [x=%d, y=%d, channel=%d]\n"
                      "image range\t: [x=%d, y=%d, channel=%d]",
                      5, 0, 0, 5, 4, 1);
  EXPECT_NE(std::string::npos,
            capture.Last().find("accessed point\t: [x=5, y=0, channel=0]\n"
                                "image range\t: [x=5, y=4, channel=1]"));
}

TEST(AssertReport, OverlongReportIsCutInsideItsBuffer) {
  CaptureReports capture;
  std::string longText(20000, 'x');
  // Whether the overlong part is the message or the condition, the report is cut to 4999
  // characters.
  OrbAssertFailedLine("0", "f", 1, "g", "%s", longText.c_str());
  EXPECT_EQ(4999u, capture.Last().size());
  OrbAssertFailedLine(longText.c_str(), "f", 1, "g", "tail");
  EXPECT_EQ(4999u, capture.Last().size());
}

TEST(AssertReport, AnswersAndCaption) {
  CaptureReports capture;
  // Answer is a static that outlives the capture object, so the test sets it back to ignore before
  // it ends.
  CaptureReports::Answer() = orbAssertRetry;
  EXPECT_EQ(1, OrbAssertFailedLine("0", "f", 1, "", ""));
  CaptureReports::Answer() = 12345;  // any other answer goes on
  EXPECT_EQ(0, OrbAssertFailedLine("0", "f", 1, "", ""));
  CaptureReports::Answer() = orbAssertIgnore;
  EXPECT_EQ(0, OrbAssertFailedLine("0", "f", 1, "", ""));

  // The handler receives this fixed caption as its first argument; restoring the previous handler
  // afterwards keeps later tests unchanged.
  OrbAssertHandler prev = OrbSetAssertHandler(&CaptionHandler);
  OrbAssertFailedLine("0", "f", 1, "", "");
  EXPECT_EQ("Orb Library Debug Dialog", g_caption);
  OrbSetAssertHandler(prev);
}

TEST(AssertReport, RetryWithoutDebuggerGoesOn) {
  CaptureReports capture;
  CaptureReports::Answer() = orbAssertRetry;
  int x = 1;
  // Although the handler answers retry, the macro yields false and the run continues; the
  // condition appears as written in the source and the message is formatted with x.
  EXPECT_FALSE(ORB_ASSERT(x == 2, "Test", "value %d", x));
  EXPECT_NE(std::string::npos, capture.Last().find("Condition\t: x == 2\n"));
  EXPECT_NE(std::string::npos, capture.Last().find("value 1"));
  CaptureReports::Answer() = orbAssertIgnore;
}

TEST(AssertReportDeathTest, AbortEndsTheProcessWithFailure) {
  // The threadsafe style runs the statement in a newly started copy of the test binary, so the
  // environment change and the handler reset stay in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With ORB_ASSERT set to abort and the built-in handler restored by passing nullptr, the call
  // prints the caption to stderr and ends the process with EXIT_FAILURE.
  EXPECT_EXIT(
      {
        setenv("ORB_ASSERT", "abort", 1);
        OrbSetAssertHandler(nullptr);
        OrbAssertFailedLine("0", "f", 1, "", "");
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "Orb Library Debug Dialog");
}

TEST(AssertReportDeathTest, DefaultHandlerWritesToStderrAndIgnores) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without the variable, the built-in handler prints the report with the bare file name and
  // returns 0, so the child exits with 42.
  EXPECT_EXIT(
      {
        unsetenv("ORB_ASSERT");
        OrbSetAssertHandler(nullptr);
        int r = OrbAssertFailedLine("cond", "dir/file.cpp", 7, "F", "msg");
        std::exit(r == 0 ? 42 : 43);
      },
      ::testing::ExitedWithCode(42), "File\t: file.cpp\nLine\t: 7");
}

}  // namespace
