/*
 * Tests the text helpers: tokenizing, splitting text into a string matrix, splitting off a file
 * extension and reading numbers. It then tests COrbImgTempl's Allocate from text, SaveToText and
 * LoadFromText. The TextFiles fixture gives each file test a fresh temporary directory and removes
 * it afterwards. CaptureReports collects the reports raised, so tests can check both their text
 * and that none occurred.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "capture.h"
#include "orblib/orbcore.h"
#include "orblib/orbtext.h"

namespace {

typedef COrbImgTempl<unsigned char, 8> ByteImg;
typedef COrbImgTempl<float, 32> FloatImg;
typedef COrbImgTempl<int, 0x80000020u> IntImg;
typedef COrbImgTempl<short, 0x80000010u> ShortImg;

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so tmpl must be a writable array.
    char tmpl[] = "/tmp/orbtextXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  // Removes the directory and everything the test wrote into it.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A missing file reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string dir_;
};

TEST(TextMatrix, TokenizerSkipsEmptyTokensAndGrows) {
  // Leading, doubled and trailing delimiters yield no empty tokens, leaving three in all.
  std::string text = ";;a;b;;c;";
  int count = 0;
  char** t = TokenizeString(text.data(), count, ";");
  ASSERT_EQ(3, count);
  EXPECT_STREQ("a", t[0]);
  EXPECT_STREQ("c", t[2]);
  // Only the pointer array is deleted; the tokens are not freed separately.
  delete[] t;

  std::string many;
  // 300 tokens, checked at the first, the 128th and the last, so the result array must hold far
  // more than a few entries.
  for (int i = 0; i < 300; ++i) many += std::to_string(i) + " ";
  t = TokenizeString(many.data(), count, " ");
  ASSERT_EQ(300, count);
  EXPECT_STREQ("0", t[0]);
  EXPECT_STREQ("128", t[128]);
  EXPECT_STREQ("299", t[299]);
  delete[] t;
}

TEST(TextMatrix, StringToMatrixRefusesRaggedRows) {
  std::string text = "1 2 3;4 5 6";
  int rows = 0, cols = 0;
  // Rows split on ';' and columns on space or tab.
  char*** m = StringToMatrix(text.data(), rows, cols, ";", " \t");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(2, rows);
  EXPECT_EQ(3, cols);
  EXPECT_STREQ("6", m[1][2]);
  DeleteStringMatrix(m, rows, cols);
  // Rows of 2, 1 and 2 columns are refused with null, and rows keeps its −1.
  std::string ragged = "1 2;3;4 5";
  rows = cols = -1;
  EXPECT_EQ(nullptr, StringToMatrix(ragged.data(), rows, cols, ";", " "));
  EXPECT_EQ(-1, rows);
}

TEST(TextMatrix, DivideExtSplitsAtTheLastDotOfTheName) {
  struct Case {
    const char* path;
    int result;
    const char* name;
    const char* ext;
  } cases[] = {{"a.b.c", 1, "a.b", "c"}, {"m.txt", 1, "m", "txt"}, {"noext", 0, "", ""},
               {"dir.old/file", 0, "", ""}, {"dir\\x", 0, "", ""}, {"d/f.", 1, "d/f", ""}};
  // The extension follows the last dot of the final path part, so a dot only in a directory name
  // counts as none, and a trailing dot gives an empty extension; on failure name stays null and
  // the path is unchanged.
  for (const auto& c : cases) {
    std::string p = c.path;
    char* name = nullptr;
    char* ext = nullptr;
    EXPECT_EQ(c.result, DivideExt(p.data(), name, ext)) << c.path;
    if (c.result) {
      EXPECT_STREQ(c.name, name);
      EXPECT_STREQ(c.ext, ext);
    } else {
      EXPECT_EQ(nullptr, name);
      EXPECT_EQ(c.path, p);
    }
  }
}

TEST(TextMatrix, NumbersReadTheCWay) {
  struct Case {
    const char* token;
    double value;
  } cases[] = {{"2.9", 2.9}, {"+5", 5}, {"  -3.5", -3.5}, {"1e3", 1000}, {"junk", 0},
               {"7abc", 7}, {"++5", 0}, {"+-5", 0}, {"", 0}, {"0x10", 0}, {"1e999", HUGE_VAL}};
  // Leading spaces, one sign and an exponent are read and trailing junk is ignored; doubled signs,
  // hex and empty text give 0, and overflow gives HUGE_VAL.
  for (const auto& c : cases) EXPECT_EQ(c.value, OrbReadNumber(c.token)) << c.token;
  // A decimal comma locale, when installed, changes nothing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(2.9, OrbReadNumber("2.9"));
    // Restores the C locale for later tests.
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(TextMatrix, AllocateFromTextPerType) {
  CaptureReports capture;
  ByteImg b;
  b.Allocate("1 2 3;4 5 6");
  ASSERT_EQ(3, b.GetXSize());
  ASSERT_EQ(2, b.GetYSize());
  EXPECT_EQ(1, b.GetCSize());
  EXPECT_EQ(6, b(2, 1));
  // Out-of-range values saturate and fractions truncate: 300 → 255, −5 → 0, 2.9 → 2.
  b.Allocate("300 -5 2.9");
  EXPECT_EQ(255, b(0, 0));
  EXPECT_EQ(0, b(1, 0));
  EXPECT_EQ(2, b(2, 0));
  FloatImg f;
  f.Allocate("300\t-5 2.9");
  EXPECT_EQ(300.0f, f(0, 0));
  EXPECT_EQ(-5.0f, f(1, 0));
  EXPECT_EQ(2.9f, f(2, 0));
  IntImg i;
  // 1e12 clamps to INT_MAX, NaN becomes 0 and −7.9 truncates toward zero to −7.
  i.Allocate("1e12 -1e12 nan -7.9 +5");
  EXPECT_EQ(INT_MAX, i(0, 0));
  EXPECT_EQ(INT_MIN, i(1, 0));
  EXPECT_EQ(0, i(2, 0));
  EXPECT_EQ(-7, i(3, 0));
  EXPECT_EQ(5, i(4, 0));
  ShortImg s;
  s.Allocate("40000 -40000");
  EXPECT_EQ(32767, s(0, 0));
  EXPECT_EQ(-32768, s(1, 0));
  // Clamping raises no report.
  EXPECT_EQ(0u, capture.Count());

  // Ragged text is reported and leaves the image as it was, still three wide from "300 -5 2.9".
  b.Allocate("1 2;3");
  EXPECT_TRUE(capture.AnyContains("Column Size's are not same each other"));
  EXPECT_EQ(3, b.GetXSize());  // unchanged
  EXPECT_EQ(255, b(0, 0));
  capture.Clear();
  // Text with no numbers gives exactly one size report and an empty image.
  b.Allocate(" ; \t;");
  EXPECT_EQ(1u, capture.Count());  // the size report
  EXPECT_TRUE(b.IsEmpty());
}

TEST_F(TextFiles, SaveWritesTheTextForm) {
  ByteImg b;
  b.Allocate("1 2;3 4");
  // Each value is written after two spaces, each row ends in a newline and a blank line closes the
  // image.
  ASSERT_TRUE(b.SaveToText("%s/one.txt", dir_.c_str()));
  EXPECT_EQ("  1  2\n  3  4\n\n", Read(Path("one.txt")));
  FloatImg f;
  f.Allocate("1 -2.5;1e-10 0");
  // Floats are written in exponent form with six decimals.
  ASSERT_TRUE(f.SaveToText("%s", Path("f.txt").c_str()));
  EXPECT_EQ("  1.000000e+00  -2.500000e+00\n  1.000000e-10  0.000000e+00\n\n", Read(Path("f.txt")));

  ByteImg colour(2, 1, 3);
  colour(1, 0, 2) = 9;
  // A three-channel image writes one file per channel, with the channel number appended before the
  // extension; m.txt itself reads empty.
  ASSERT_TRUE(colour.SaveToText("%s/m.txt", dir_.c_str()));
  EXPECT_EQ("  0  0\n\n", Read(Path("m_0.txt")));
  EXPECT_EQ("  0  9\n\n", Read(Path("m_2.txt")));
  EXPECT_EQ("", Read(Path("m.txt")));
}

TEST_F(TextFiles, SaveRefusesBadNames) {
  ByteImg b(2, 2, 3);
  // Refused: a name with no extension, and one whose only dot is in a directory name.
  EXPECT_FALSE(b.SaveToText("%s/noext", dir_.c_str()));
  ASSERT_EQ(0, mkdir(Path("dir.old").c_str(), 0700));
  EXPECT_FALSE(b.SaveToText("%s/dir.old/file", dir_.c_str()));
  // The one-channel name fits but the per-channel names do not: no file.
  std::string tight = dir_ + "/" + std::string(259 - dir_.size() - 1 - 2, 'q') + ".t";
  ASSERT_EQ(259u, tight.size());
  EXPECT_FALSE(b.SaveToText("%s", tight.c_str()));
  EXPECT_NE(0, access(tight.substr(0, tight.size() - 2).c_str(), F_OK));
  EXPECT_NE(0, access((tight.substr(0, tight.size() - 2) + "_0").c_str(), F_OK));
  ByteImg one(2, 2, 1);
  EXPECT_TRUE(one.SaveToText("%s", tight.c_str()));
}

TEST_F(TextFiles, LoadRoundTripsAndReadsOtherForms) {
  CaptureReports capture;
  FloatImg f;
  f.Allocate("1.25 -3e7 0.1;4 5 6");
  ASSERT_TRUE(f.SaveToText("%s/r.txt", dir_.c_str()));
  FloatImg g;
  ASSERT_TRUE(g.LoadFromText("%s/r.txt", dir_.c_str()));
  ASSERT_EQ(3, g.GetXSize());
  ASSERT_EQ(2, g.GetYSize());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(f(x, y), g(x, y), 1e-6 * std::fabs(f(x, y)));

  ByteImg b;
  // CRLF line ends are accepted.
  Write(Path("crlf.txt"), "  1  2\r\n  3  4\r\n\r\n");
  ASSERT_TRUE(b.LoadFromText("%s", Path("crlf.txt").c_str()));
  EXPECT_EQ(2, b.GetXSize());
  EXPECT_EQ(4, b(1, 1));
  Write(Path("tabs.txt"), "1\t2\n3\t4\n");
  ASSERT_TRUE(b.LoadFromText("%s", Path("tabs.txt").c_str()));
  EXPECT_EQ(1, b.GetXSize());  // tabs do not separate here
  EXPECT_EQ(2, b.GetYSize());
  Write(Path("empty.txt"), "");
  ASSERT_TRUE(b.LoadFromText("%s", Path("empty.txt").c_str()));
  EXPECT_TRUE(b.IsEmpty());
  // Empty and blank files load as empty images and succeed without any report.
  Write(Path("blank.txt"), "\n \n  \n");
  ASSERT_TRUE(b.LoadFromText("%s", Path("blank.txt").c_str()));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(0u, capture.Count());

  b.Allocate("7 8");
  Write(Path("ragged.txt"), "1 2\n3\n");
  // A ragged file fails with a report naming LoadFromText and keeps the previous "7 8" contents.
  EXPECT_FALSE(b.LoadFromText("%s", Path("ragged.txt").c_str()));
  EXPECT_TRUE(capture.AnyContains("LoadFromText"));
  EXPECT_EQ(8, b(1, 0));
  EXPECT_FALSE(b.LoadFromText("%s/missing.txt", dir_.c_str()));
}

}  // namespace
