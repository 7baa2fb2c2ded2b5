// Script calls read from text, typed arguments, and the map view's position
// step, without a display.
#include <gtest/gtest.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "mapgps.h"
#include "scriptcall.h"

namespace {

// Parsing drops leading spaces and everything up to the first "javascript:". It splits arguments
// on commas, semicolons, whitespace, quotes and inner parentheses, and drops empty ones. F(,,,'')
// has no arguments, F(a(b)c) has three, and a later javascript:G stays one argument. Only empty
// text fails, and a name without parentheses has no arguments.
TEST(ScriptCall, ParseTable) {
  const struct {
    const char* text;
    bool ok;
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"javascript:DrawCurrent('37.566048', '126.977930')", true, "DrawCurrent",
       {"37.566048", "126.977930"}},
      {"Init()", true, "Init", {}},
      {"", false, "", {}},
      {"  Spaced  ( a ,b;\t\"c\" )", true, "Spaced", {"a", "b", "c"}},
      {"NoParen", true, "NoParen", {}},
      {"x javascript:F(1) javascript:G(2)", true, "F", {"1", "javascript:G", "2"}},
      {"F(,,,'')", true, "F", {}},
      {"F(a(b)c)", true, "F", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    // A fresh call per case means a failed parse is checked to leave the name and arguments empty.
    tScriptCall call;
    EXPECT_EQ(ParseScriptCall(c.text, &call), c.ok) << c.text;
    EXPECT_EQ(call.name, c.name) << c.text;
    EXPECT_EQ(call.args, c.args) << c.text;
  }
}

TEST(ScriptCall, OnlyIdentifiersAreCalledAndArgumentsAreLiterals) {
  // Identifiers are ASCII letters, digits, _ and $, not starting with a digit. Reserved words such
  // as delete and typeof are rejected, as are dots, spaces, parentheses and non-ASCII bytes.
  for (const char* good : {"DrawCurrent", "_a1", "$", "a$b"}) EXPECT_TRUE(IsScriptIdentifier(good));
  for (const char* bad : {"", "1a", "a b", "a.b", "a(", "delete", "typeof", "Echo);document.title='x'//", "\xC3\xA9"})
    EXPECT_FALSE(IsScriptIdentifier(bad)) << bad;
  // A name that is not an identifier yields an empty call rather than partial script.
  EXPECT_EQ(BuildGuardedCall("alert(1);F", {}), "");
  EXPECT_EQ(ScriptStringLiteral("a\"b\\c\n\x01</script>"), "\"a\\\"b\\\\c\\u000a\\u0001</script>\"");
  EXPECT_EQ(ScriptStringLiteral("\xE2\x80\xA8"), "\"\\u2028\"");
  EXPECT_EQ(ScriptStringLiteral("\xEC\xA7\x80\xEB\x8F\x84"), "\"\xEC\xA7\x80\xEB\x8F\x84\"");
  // Arguments are already script expressions. They are joined with ", " inside a call guarded by a
  // typeof check, so a missing function is never invoked.
  std::string call = BuildGuardedCall("F", {"\"a\"", "1"});
  EXPECT_NE(call.find("typeof F !== 'function'"), std::string::npos);
  EXPECT_NE(call.find("F(\"a\", 1)"), std::string::npos);
}

TEST(ScriptCall, TypedArgumentsTable) {
  // Code 5 reads the longest leading decimal number, so "1,5" is 1 and "abc" is 0, and NaN and
  // infinities take their script names. Code 3 reads a leading integer and clamps it to the 32-bit
  // range. Code 8 quotes the text, and any other code fails with an empty expression.
  const struct {
    const char* text;
    int code;
    bool ok;
    const char* expression;
  } cases[] = {
      {"1.5", 5, true, "1.5"},
      {"-0.25e2", 5, true, "-25"},
      {"1,5", 5, true, "1"},
      {"abc", 5, true, "0"},
      {"nan", 5, true, "NaN"},
      {"-inf", 5, true, "-Infinity"},
      {"42", 3, true, "42"},
      {"-7x", 3, true, "-7"},
      {"99999999999", 3, true, "2147483647"},
      {"-99999999999", 3, true, "-2147483648"},
      {"abc", 3, true, "0"},
      {"x\"y", 8, true, "\"x\\\"y\""},
      {"1", 11, false, ""},
      {"1", 0, false, ""},
  };
  for (const auto& c : cases) {
    std::string expression;
    EXPECT_EQ(TypedArgumentExpression(c.text, c.code, &expression), c.ok) << c.text;
    EXPECT_EQ(expression, c.expression) << c.text << " " << c.code;
  }
}

TEST(ScriptCall, DoublesReadTheSameUnderACommaLocale) {
  // This locale writes decimals with a comma, so a locale-dependent read would stop at 126. The
  // expected 126.97793 shows the read ignores the locale and drops trailing zeros. The locale is
  // then set back to C for later tests.
  if (!setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps makes it)";
  std::string expression;
  ASSERT_TRUE(TypedArgumentExpression("126.977930", 5, &expression));
  EXPECT_EQ(expression, "126.97793");
  setlocale(LC_ALL, "C");
}

// Latitude and longitude both equal the record's index, so the draw callback can recover which
// record was drawn.
CGPSData Fix(bool valid, double lat, double lon) {
  CGPSData gps;
  gps.m_bValid = valid ? 1 : 0;
  gps.m_dLatitude = lat;
  gps.m_dLongitude = lon;
  return gps;
}

TEST(MapPosition, StepTable) {
  std::vector<CGPSData> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Fix(true, i, i));
  std::vector<CGPSData> lastInvalid = ten;
  lastInvalid.back().m_bValid = 0;
  // The index is position × count / length: 300000 × 10 / 600000 = 5 draws record 5. A position of
  // 599999 gives 9, and 600000 gives 10, which is stored but not drawn. A length of 1 at INT64_MAX
  // clamps to INT_MAX. An index equal to the stored one draws nothing, and a lower one also leaves
  // the stored index unchanged. A list whose final record is invalid stores 5 but draws nothing.
  const struct {
    const char* what;
    const std::vector<CGPSData>* list;
    int64_t length, position;
    int lastBefore;
    int result, lastAfter, drawn;  // drawn: record index drawn, -1 none
  } cases[] = {
      {"middle", &ten, 600000, 300000, 0, 5, 5, 5},
      {"same again", &ten, 600000, 300000, 5, 5, 5, -1},
      {"backwards", &ten, 600000, 100000, 5, 1, 5, -1},
      {"start", &ten, 600000, 0, 0, 0, 0, -1},
      {"last invalid", &lastInvalid, 600000, 300000, 0, 5, 5, -1},
      {"length 0", &ten, 0, 300000, 0, -1, 0, -1},
      {"negative length", &ten, -5, 300000, 0, -1, 0, -1},
      {"negative position", &ten, 600000, -1, 0, -1, 0, -1},
      {"at the end", &ten, 600000, 600000, 3, 10, 10, -1},
      {"past the end", &ten, 600000, 6000000, 3, 100, 100, -1},
      {"far past", &ten, 1, INT64_MAX, 3, INT_MAX, INT_MAX, -1},
      {"just inside", &ten, 600000, 599999, 3, 9, 9, 9},
  };
  for (const auto& c : cases) {
    int last = c.lastBefore;
    int drawn = -1, draws = 0;
    int result = StepMapPosition(c.length, c.position, *c.list, &last, [&](const CGPSData& gps) {
      drawn = static_cast<int>(gps.m_dLatitude);
      ++draws;
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(last, c.lastAfter) << c.what;
    EXPECT_EQ(drawn, c.drawn) << c.what;
    // Each step draws at most once.
    EXPECT_LE(draws, 1) << c.what;
  }
  int last = 0;
  // An empty list returns -1 without calling the draw function, which here is null.
  EXPECT_EQ(StepMapPosition(600000, 300000, {}, &last, nullptr), -1);
}

TEST(MapPosition, GpsSourceIsTheRegisteredStore) {
  // No store is registered at the start, and registering null clears it again.
  EXPECT_EQ(GetMapGpsSource(), nullptr);
  CVistrelRecords records;
  RegisterMapRecords(&records);
  EXPECT_EQ(GetMapGpsSource(), &records.GetTextData());
  RegisterMapRecords(nullptr);
  EXPECT_EQ(GetMapGpsSource(), nullptr);
}

}  // namespace
