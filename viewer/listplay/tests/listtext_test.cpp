// The list's texts, order and filters, the capture names and the playback
// arithmetic and keys.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "listtext.h"
#include "playlogic.h"

using namespace ListText;

namespace {

TEST(ListText, ItemTextSizeInMiB) {
  struct Case {
    uint64_t size;
    const char* text;
  } cases[] = {
      {1048576, "a.mp4,1.00,0"},
      {1048577, "a.mp4,1.00,0"},
      {2 * 1048576 + 524288, "a.mp4,2.50,0"},
      {(uint64_t)5 << 32, "a.mp4,20480.00,0"},
  };
  // 1048577 bytes still shows "1.00"; 5 << 32 bytes is exactly 20480 MiB, even in float.
  for (const Case& c : cases) EXPECT_EQ(MakeItemText("a.mp4", c.size, 0), c.text) << c.size;
  // The limit is strict: exactly 1 MiB is not listed.
  EXPECT_FALSE(IsListedSize(1048576));
  EXPECT_TRUE(IsListedSize(1048577));
  // 2 GiB to 4 GiB and beyond stay listed: the whole size is compared.
  EXPECT_TRUE(IsListedSize((uint64_t)3 << 30));
  EXPECT_TRUE(IsListedSize(((uint64_t)1 << 32) + 10));
}

TEST(ListText, ItemTextKeepsItsDotUnderACommaLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, since the string setlocale returns may be overwritten by the next setlocale call.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps makes it)";
  // Under a comma-decimal locale "%.02f" prints "3,00"; FormatSizeMiB turns the comma back into a
  // dot.
  EXPECT_EQ(MakeItemText("x.mp4", 3 * 1048576, 4), "x.mp4,3.00,4");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ListText, NameSizeAndCategoryFromTheLastFields) {
  struct Case {
    const char* text;
    const char* name;
    const char* size;
    int category;
  } cases[] = {
      {"N_20230105_143000_F.mp4,12.50,0", "N_20230105_143000_F.mp4", "12.50", 0},
      {"a,b.mp4,3.00,0", "a,b.mp4", "3.00", 0},
      {"E_1.mp4,1.20,5", "E_1.mp4", "1.20", 5},
      // Plain names are not cut.
      {"trip.mp4", "trip.mp4", "", 0},
      {"x,y.mp4", "x,y.mp4", "y.mp4", 0},
      {"", "", "", 0},
  };
  // "x,y.mp4" shows ItemSize's one-comma case taking the field after the comma; "" gives "", ""
  // and 0.
  for (const Case& c : cases) {
    EXPECT_EQ(ItemName(c.text), c.name) << c.text;
    EXPECT_EQ(ItemSize(c.text), c.size) << c.text;
    EXPECT_EQ(ItemCategory(c.text), c.category) << c.text;
  }
}

TEST(ListText, Grammar) {
  struct Case {
    const char* text;
    bool folder;
    const char* kind;
    const char* date;
    const char* size;
  } cases[] = {
      {"N_20230105_143000_F.mp4,12.50,0", false, "          REC", "2023.01.05 14:30:00", "12.50 MB"},
      {"n_20230105_143000_F.mp4,12.50,0", false, "          REC", "2023.01.05 14:30:00", "12.50 MB"},
      {"E_20240301_081502_F.mp4,2.00,1", false, "          EVT", "2024.03.01 08:15:02", "2.00 MB"},
      {"P_20240301_081502_F.mp4,2.00,2", false, "          PAK", "2024.03.01 08:15:02", "2.00 MB"},
      {"m_20240301_081502_F.mp4,2.00,3", false, "          MAN", "2024.03.01 08:15:02", "2.00 MB"},
      {"E_20240301_081502_F.mp4,2.00,5", false, "          EVT *", "2024.03.01 08:15:02", "2.00 MB"},
      {"X_20240301_081502_F.mp4,2.00,0", false, "          X", "2024.03.01 08:15:02", "2.00 MB"},
      // Short and missing fields give short parts, never a bad read.
      {"N_2024_08.mp4,2.00,0", false, "          REC", "2024.. 08:.m:p4", "2.00 MB"},
      {"clip.mp4,2.00,0", false, "          clip.mp4,2.00,0", ".. ::", "2.00 MB"},
      {"N_20230105_143000_F.mp4,12.50,0", true, "          [F] REC", "2023.01.05 14:30:00", "12.50 MB"},
      {"M_20230105_143000_F.mp4,12.50,0", true, "          [F] MAN", "2023.01.05 14:30:00", "12.50 MB"},
      {"trip.mp4,4.00,0", true, "           [F] ETC", "trip.mp4,4.00", "4.00"},
  };
  // Lower-case kind letters map like upper-case ones, and "X" is unknown and shown as read.
  // "clip.mp4" has no '_', so its kind is the whole text and its date only separators. The folder
  // ETC row has eleven spaces and a size without " MB".
  for (const Case& c : cases) {
    const tRow row = MakeRow(c.text, c.folder);
    EXPECT_EQ(row.kind, c.kind) << c.text;
    // Column 1 is the item text unchanged.
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.date, c.date) << c.text;
    EXPECT_EQ(row.size, c.size) << c.text;
  }
}

TEST(ListText, NewestFirst) {
  std::vector<std::string> texts = {
      "N_20230105_143000_F.mp4,2.00,0", "E_20240301_081502_F.mp4,2.00,1",
      "P_20231231_235959_F.mp4,2.00,2", "M_20240301_081501_F.mp4,2.00,3", "odd.mp4,2.00,0"};
  // odd.mp4 has no time; its ".. ::" compares below every date, so it ends last.
  std::sort(texts.begin(), texts.end(), CompareListItemsByTime);
  EXPECT_EQ(texts[0], "E_20240301_081502_F.mp4,2.00,1");
  EXPECT_EQ(texts[1], "M_20240301_081501_F.mp4,2.00,3");
  EXPECT_EQ(texts[2], "P_20231231_235959_F.mp4,2.00,2");
  EXPECT_EQ(texts[3], "N_20230105_143000_F.mp4,2.00,0");
  EXPECT_EQ(texts[4], "odd.mp4,2.00,0");
  // Equal times: neither is before the other.
  EXPECT_FALSE(CompareListItemsByTime("N_20230105_143000_F.mp4,2.00,0", "E_20230105_143000_F.mp4,2.00,1"));
  EXPECT_FALSE(CompareListItemsByTime("E_20230105_143000_F.mp4,2.00,1", "N_20230105_143000_F.mp4,2.00,0"));
}

// The list's own sort gives exactly what std::sort with the comparison gives,
// ties (one time in several categories, names without a time) included.
TEST(ListText, SortByTimeMatchesTheComparison) {
  std::vector<std::string> texts;
  // Linear congruential steps from seed 7 give the same 3000 texts on every run.
  uint32_t x = 7;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1664525u + 1013904223u;
    char text[64];
    const int minute = (int)(x >> 20) % 40;
    // Case 0 gives names without a time. Case 1 puts 40 second values on one date and hour, so
    // many texts tie. The rest mix kind letters, days, hours and categories 0..5.
    switch ((x >> 8) % 5) {
      case 0: std::snprintf(text, sizeof text, "odd%d.mp4,2.00,0", i); break;
      case 1: std::snprintf(text, sizeof text, "E_20261210_0930%02d_F.mp4,2.00,1", minute); break;
      default:
        std::snprintf(text, sizeof text, "%c_202612%02d_%02d%02d00_F.mp4,%d.00,%d", "NEPM"[x % 4], 1 + minute % 9,
                      minute % 24, minute, i % 7, (int)(x >> 28) % 6);
    }
    texts.push_back(text);
  }
  std::vector<std::string> expected = texts;
  std::sort(expected.begin(), expected.end(), CompareListItemsByTime);
  SortListItemsByTime(texts);
  EXPECT_EQ(texts, expected);
  std::vector<std::string> none;
  SortListItemsByTime(none);
  EXPECT_TRUE(none.empty());
}

TEST(ListText, CategoriesOfTheListTypes) {
  EXPECT_EQ(CategoriesOfType(0), std::vector<int>{1});
  EXPECT_EQ(CategoriesOfType(1), std::vector<int>{0});
  EXPECT_EQ(CategoriesOfType(2), std::vector<int>{2});
  EXPECT_EQ(CategoriesOfType(3), std::vector<int>{3});
  EXPECT_EQ(CategoriesOfType(4), (std::vector<int>{4, 5}));
  EXPECT_TRUE(CategoriesOfType(5).empty());
  EXPECT_TRUE(CategoriesOfType(6).empty());
}

TEST(ListText, FolderNameFilter) {
  struct Case {
    const char* name;
    bool keep;
  } cases[] = {{"A_B.mp4", false}, {"a_b.mp4", false}, {"clip.MP4", false}, {"x.mp4", true},
               {"N_20230105_143000_F.mp4", true}, {"mp4notes.txt", true}, {".", false},
               {"..", false}, {"x.mov", false}};
  // Case matters, so "clip.MP4" is dropped; "mp4notes.txt" is kept because "mp4" may appear
  // anywhere in the name.
  for (const Case& c : cases) EXPECT_EQ(KeepFolderName(c.name), c.keep) << c.name;
}

TEST(ListText, PathParts) {
  EXPECT_EQ(FolderOf("/home/u/rec/x.mp4"), "/home/u/rec/");
  EXPECT_EQ(FileOf("/home/u/rec/x.mp4"), "x.mp4");
  // A bare name has no folder part: "" and the name itself.
  EXPECT_EQ(FolderOf("x.mp4"), "");
  EXPECT_EQ(FileOf("x.mp4"), "x.mp4");
}

TEST(ListText, CaptureNames) {
  std::tm t = {};
  // tm_year 124 is 2024 and tm_mon 2 is March, as std::tm counts them.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 8;
  t.tm_min = 15;
  t.tm_sec = 2;
  EXPECT_EQ(CaptureDefaultName(t), "Capture_20240301_081502.jpg");
  struct Case {
    const char* chosen;
    const char* front;
  } cases[] = {
      {"/tmp/Capture_20240301_081502.jpg", "/tmp/Capture_20240301_081502_front.jpg"},
      {"/tmp/shot.jpeg", "/tmp/shot_front.jpg"},
      {"/tmp/trip", "/tmp/trip_front.jpg"},
      {"/tmp/my.dir/trip", "/tmp/my.dir/trip_front.jpg"},
      {"/tmp/.hidden", "/tmp/.hidden_front.jpg"},
  };
  // ".jpeg" is replaced, a name without a dot gets the suffix added, and dots in a folder or at a
  // hidden name's start are kept.
  for (const Case& c : cases)
    EXPECT_EQ(CaptureBase(c.chosen) + kCaptureSuffixes[0], c.front) << c.chosen;
  EXPECT_STREQ(kCaptureSuffixes[4], "_5ch.jpg");
}

TEST(ListText, NamesShownAsUtf8) {
  EXPECT_EQ(ValidUtf8("N_1.mp4"), "N_1.mp4");
  // A valid three-byte sequence passes unchanged.
  EXPECT_EQ(ValidUtf8("\xEC\xA2\x85.mp4"), "\xEC\xA2\x85.mp4");
  EXPECT_EQ(ValidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A cut-off sequence gives one U+FFFD per byte present, and so does the overlong "\xC0\x80".
  EXPECT_EQ(ValidUtf8("\xEC\xA2"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(ValidUtf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PlayLogic, TickSliderVolumeAndSeeks) {
  // Rounds at 500 ms: 3400 gives 3 and 3600 gives 4.
  EXPECT_EQ(PlayLogic::TickSeconds(3400), 3);
  EXPECT_EQ(PlayLogic::TickSeconds(3600), 4);
  // Position 10 seeks to 11 s: the position plus one, in milliseconds.
  EXPECT_EQ(PlayLogic::SliderSeekMs(10), 11000);
  EXPECT_EQ(PlayLogic::VolumeUp(97), 99);
  EXPECT_EQ(PlayLogic::VolumeDown(2), 0);
  EXPECT_EQ(PlayLogic::VolumeUp(50), 55);
  int64_t gap = 0, target = 0;
  EXPECT_EQ(PlayLogic::ForwardSeekMs(5000, 60, &gap, &target), 15000);
  EXPECT_EQ(gap, 45000);
  // At 55000 the target 65000 passes the 60 s slider end, so the seek stops at 60000.
  EXPECT_EQ(PlayLogic::ForwardSeekMs(55000, 60, &gap, &target), 60000);
  // A slider end near the int limit does not wrap.
  EXPECT_EQ(PlayLogic::ForwardSeekMs(0, 3000000, nullptr, nullptr), 10000);
  // 2147480000 + 10000 passes INT_MAX and is held at 2147483647; the end, 3000000 s, is 3e9 ms and
  // would not fit an int.
  EXPECT_EQ(PlayLogic::ForwardSeekMs(2147480000, 3000000, nullptr, nullptr), 2147483647);
  // 9000 and 10000 both land at or below 0, giving 0.
  EXPECT_EQ(PlayLogic::BackwardSeekMs(9000), 0);
  EXPECT_EQ(PlayLogic::BackwardSeekMs(10000), 0);
  EXPECT_EQ(PlayLogic::BackwardSeekMs(25000), 15000);
}

TEST(PlayLogic, VirtualKeys) {
  struct Case {
    int wx, vk;
  } cases[] = {{WXK_RETURN, 13}, {WXK_SPACE, 32}, {WXK_PAGEUP, 33}, {WXK_PAGEDOWN, 34},
               {WXK_LEFT, 37},   {WXK_UP, 38},    {WXK_RIGHT, 39},  {WXK_DOWN, 40},
               {WXK_F2, 113},    {WXK_F3, 114},   {'a', 'A'},       {'7', '7'},
               {WXK_ESCAPE, 27}, {WXK_TAB, 9}};
  // F2 and F3 are 113 and 114, and letters come back upper-case.
  for (const Case& c : cases) EXPECT_EQ(PlayLogic::VirtualKeyOf(c.wx), c.vk) << c.wx;
}

TEST(PlayLogic, GraphOrderNewestSecondFirst) {
  std::vector<CGSensorData> table;
  // Entry i holds x = i, y = -i and z = 2i, so each point shows which entry it came from.
  for (int i = 0; i < 71; ++i) {
    CGSensorData d;
    d.m_nX = i;
    d.m_nY = -i;
    d.m_nZ = 2 * i;
    table.push_back(d);
  }
  auto v = PlayLogic::GraphValues(table, 3);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 3 + 145);
  EXPECT_EQ(v[0].y, -3 + 100);
  EXPECT_EQ(v[0].z, 6 + 50);
  EXPECT_EQ(v[3].x, 145);  // entry 0 last
  // s = 100 is cut to 60, giving entries 60 down to 0.
  EXPECT_EQ(PlayLogic::GraphValues(table, 100).size(), 61u);
  EXPECT_TRUE(PlayLogic::GraphValues({}, 5).empty());
  // With two entries and s = 30, the cut goes to the last index, 1, so there are two points.
  EXPECT_EQ(PlayLogic::GraphValues(std::vector<CGSensorData>(2), 30).size(), 2u);
}

TEST(PlayLogic, RowIndices) {
  EXPECT_FALSE(PlayLogic::IsRow(-1, 3));
  EXPECT_FALSE(PlayLogic::IsRow(3, 3));
  EXPECT_TRUE(PlayLogic::IsRow(2, 3));
  // An empty list has no row, not even 0.
  EXPECT_FALSE(PlayLogic::IsRow(0, 0));
}

}  // namespace
