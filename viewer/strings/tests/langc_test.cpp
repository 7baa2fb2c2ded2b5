// The table compiler refuses what it cannot compile faithfully, naming the line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "testenv.h"

namespace {

// status is the compiler's exit code, or -1 when popen failed or the process did not end by
// exiting.
struct CompilerRun {
  int status;
  std::string output;
};

CompilerRun RunCompiler(const std::string& args) {
  // 2>&1 sends the diagnostics into the same pipe, so the tests can search output for
  // "file:line:".
  std::string command = std::string(LANGC_PATH) + " " + args + " 2>&1";
  CompilerRun run{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kOwn = std::string(LANG_TABLE_DIR) + "/qvt_lang.txt";

TEST(LangCompiler, RefusesBadTables) {
  const struct {
    const char* what;
    std::string table;
    int line;
  } cases[] = {
      {"no tab", "1003\tCancel\n1107 Settings\n", 2},
      {"id not a number", "# note\nabc\tText\n", 2},
      {"signed id", "+1003\tText\n", 1},
      {"id 0", "0\tText\n", 1},
      {"id too large", "70000\tText\n", 1},
      {"unknown escape", "1003\tText\n\n1107\tA\\xB\n", 3},
      {"backslash at the end", "1107\tText\\\n", 1},
      {"raw carriage return", "1107\tText\r\n", 1},
      {"raw tab in the text", "1107\tA\tB\n", 1},
      {"not UTF-8", "1107\tA\xff\n", 1},
      {"cut UTF-8", "1107\tA\xea\xb0\n", 1},
      {"repeated id", "1003\tOne\n1107\tTwo\n1003\tThree\n", 3},
      {"id the own table lacks", "1003\tCancel\n1141\tGMT -07:00\n", 2},
  };
  TempWorkDir work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("table.txt", c.table);
    CompilerRun run = RunCompiler("module " + kOwn + " table.txt out.c");
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("table.txt:" + std::to_string(c.line) + ":")) << run.output;
    // A refusal leaves no partial output file behind.
    EXPECT_FALSE(fs::exists("out.c"));
  }
}

TEST(LangCompiler, CompilesEscapesAndComments) {
  TempWorkDir work;
  WriteFile("table.txt", "# comment\n\n1003\t\n1107\tA\\tB\\r\\n\\\\C \"q\" ?\?=\n");
  CompilerRun run = RunCompiler("module " + kOwn + " table.txt out.c");
  ASSERT_EQ(0, run.status) << run.output;
  std::ifstream in("out.c");
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every byte that is not plain printable ASCII is an octal escape.
  EXPECT_NE(std::string::npos, src.find("{1107u, \"A\\011B\\015\\012\\134C \\042q\\042 \\077\\077=\"}")) << src;
  EXPECT_NE(std::string::npos, src.find("{1003u, \"\"}")) << src;
}

TEST(LangCompiler, OwnTableMayNotHaveEmptyTexts) {
  TempWorkDir work;
  WriteFile("own.txt", "1003\tCancel\n1107\t\n");
  // Own mode refuses an empty text, which module mode above accepts.
  CompilerRun run = RunCompiler("own own.txt out.cpp");
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("own.txt:2:")) << run.output;
  // An unknown mode exits with 2, which keeps it apart from the 1 given for a bad table.
  EXPECT_EQ(2, RunCompiler("bogus").status);
}

}  // namespace
