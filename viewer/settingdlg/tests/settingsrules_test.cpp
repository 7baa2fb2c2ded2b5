// Model gates, storage shares, value maps, Wi-Fi checks, dates and the unused
// helpers of the settings dialog, without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/folders.h"
#include "settingids.h"
#include "settingsfile.h"
#include "settingsrules.h"

namespace fs = std::filesystem;

namespace {

// Traces are read once per process: switch them on before any test runs.
const bool g_traceOn = (setenv("VANTEL_TRACE", "1", 1), true);

// FirmwareNumber packs "major.minor.patch" as major*10000 + minor*100 + patch, so "1.0.4" gives
// 10004; an empty part counts 0 ("1..3" gives 10003), parts past the third are ignored, non-digits
// give 0, and each part saturates at INT_MAX before the 64-bit arithmetic, so the huge cases do
// not overflow.
TEST(ModelGate, FirmwareNumbers) {
  struct {
    const wchar_t* version;
    long long number;
  } cases[] = {
      {L"1.0.4", 10004}, {L"0.9.7", 907},  {L"2", 20000},  {L"", 0},  {L"1..3", 10003},
      {L"1.2.3.4", 10203}, {L"a.b.c", 0},  {L"-1.0.0", -10000},
      {L"9999999999999999999.0.0", static_cast<long long>(INT_MAX) * 10000},
      {L"1.99999999999.1", 10000 + static_cast<long long>(INT_MAX) * 100 + 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareNumber(c.version), c.number) << c.version;
}

// Model names match exactly and case-sensitively: a lower-case name, a trailing blank or an
// unknown name fails even at a high version, while a known model passes once its version reaches
// its threshold, e.g. P6_ARNO fails at 1.0.3 and passes at 1.0.4.
TEST(ModelGate, TableInOrder) {
  struct {
    const wchar_t* model;
    const wchar_t* version;
    bool passes;
  } cases[] = {
      {L"P6_ARNO", L"1.0.3", false},     {L"P6_ARNO", L"1.0.4", true},
      {L"P6_ARNO_EN", L"1.0.0", false},  {L"P6_ARNO_JP", L"1.0.1", true},
      {L"P6_BELMA", L"1.0.1", false},    {L"P6_BELMA", L"1.0.2", true},
      {L"P6_BELMA_EN", L"1.0.1", true},  {L"P6_CIRO", L"1.0.0", false},
      {L"L20", L"2", true},              {L"P6_DU", L"0.9.6", false},
      {L"P6_DU", L"0.9.7", true},        {L"greykP7", L"1.0.0", true},
      {L"greyk", L"0.99.99", false},     {L"Xgreyk", L"9.0.0", false},
      {L"p6_arno", L"9.0.0", false},     {L"P6_ARNO ", L"9.0.0", false},
      {L"N/A", L"9.9.9", false},         {L"P6_ARNO", L"99999999999999.0.0", true},
  };
  // The last case shows that a saturated version number still passes the gate.
  for (const auto& c : cases)
    EXPECT_EQ(IsFeatureSupported(c.model, c.version), c.passes) << c.model << " " << c.version;
}

// Only the exact lower-case "kr" counts; upper case, a trailing blank, an empty or a shorter
// string do not.
TEST(ModelGate, KoreanExactly) {
  EXPECT_TRUE(IsLanguageKorean(L"kr"));
  for (const wchar_t* other : {L"KR", L"kr ", L"", L"us", L"k"}) EXPECT_FALSE(IsLanguageKorean(other));
}

// For each model and storage split the four shares give a whole percent and a bar length in
// pixels, e.g. 0.45 gives 45 percent and 130 pixels; an unknown model with split 7 gets the same
// shares as L20 with split 0, and split -1 on P6_DU gets its split 0.
TEST(StorageShares, PercentagesAndBarLengths) {
  struct {
    const wchar_t* model;
    int split;
    int percent[4];
    int length[4];
  } cases[] = {
      {L"P6_DU", 0, {70, 5, 24, 1}, {203, 14, 69, 2}},
      {L"P6_DU", 1, {70, 20, 5, 5}, {203, 58, 14, 14}},
      {L"P6_DU", 2, {30, 45, 20, 5}, {87, 130, 58, 14}},
      {L"P6_DU", 3, {45, 5, 49, 1}, {130, 14, 142, 2}},
      {L"L20", 0, {50, 25, 20, 5}, {145, 72, 58, 14}},
      {L"L20", 1, {70, 20, 5, 5}, {203, 58, 14, 14}},
      {L"L20", 2, {30, 20, 45, 5}, {87, 58, 130, 14}},
      {L"L20", 3, {30, 45, 20, 5}, {87, 130, 58, 14}},
      {L"N/A", 7, {50, 25, 20, 5}, {145, 72, 58, 14}},
      {L"P6_DU", -1, {70, 5, 24, 1}, {203, 14, 69, 2}},
  };
  for (const auto& c : cases) {
    const float* shares = StorageShares(c.model, c.split);
    for (int i = 0; i < SHARE_COUNT; ++i) {
      EXPECT_EQ(StorageSharePercent(shares[i]), c.percent[i]) << c.model << c.split << " " << i;
      EXPECT_EQ(StorageBarLength(shares[i]), c.length[i]) << c.model << c.split << " " << i;
    }
  }
  // Only the exact name P6_DU gets both sizes; a longer name starting with it gets the single
  // size.
  EXPECT_EQ(StorageSizeLabel(L"P6_DU"), L"2GB / 6GB");
  EXPECT_EQ(StorageSizeLabel(L"P6_DUX"), L"2GB");
  RECT bar = {40, 100, 41, 113};
  // StorageBarRect keeps left, top and bottom and sets right to left plus the share's bar length,
  // 40 + 130 here; the incoming right edge is ignored.
  RECT moved = StorageBarRect(bar, 0.45f);
  EXPECT_EQ(moved.left, 40);
  EXPECT_EQ(moved.top, 100);
  EXPECT_EQ(moved.bottom, 113);
  EXPECT_EQ(moved.right, 40 + 130);
}

// RegionZoneEntry turns hours into one of the entries 0 to 12 and RegionZoneHours turns an entry
// back, e.g. 9.5 hours is entry 11 both ways; hours with no entry, NaN included, give entry 0, and
// an entry outside 0..12 gives 0 hours.
TEST(RegionPreset, ThirteenZonesOntoTheZoneMap) {
  ZoneMap zones = MakeZoneMap();
  // A D74 BR preset selects language entry 1 and time zone entry 9; another model, here P6_DU,
  // gets language entry 0 and zone entry 4.
  tRegionPreset br = RegionPresetFor(L"D74 BR");
  EXPECT_EQ(br.nLanguageEntry, 1);
  EXPECT_EQ(zones.at(br.fZoneHours), 9);
  tRegionPreset other = RegionPresetFor(L"P6_DU");
  EXPECT_EQ(other.nLanguageEntry, 0);
  EXPECT_EQ(zones.at(other.fZoneHours), 4);
  EXPECT_EQ(RegionZoneEntry(-3), 7);
  EXPECT_EQ(RegionZoneEntry(-8), 2);
  EXPECT_EQ(RegionZoneEntry(9.5f), 11);
  EXPECT_EQ(RegionZoneEntry(2), 0);
  EXPECT_EQ(RegionZoneEntry(NAN), 0);
  EXPECT_EQ(RegionZoneHours(11), 9.5f);
  EXPECT_EQ(RegionZoneHours(13), 0.0f);
  EXPECT_EQ(RegionZoneHours(-1), 0.0f);
}

// The zone map has 25 entries for whole hours from -12 to +12, so the entry is hours + 12 (9 gives
// 21, -3 gives 9); fractions, infinities, NaN, values out of range and negative zero all select
// the middle entry 12, which saves as 0.
TEST(ValueMaps, TimeZones) {
  ZoneMap zones = MakeZoneMap();
  ASSERT_EQ(zones.size(), 25u);
  struct {
    double gmt;
    int entry;
    int saved;
  } cases[] = {
      {9, 21, 9}, {9.5, 12, 0}, {NAN, 12, 0}, {INFINITY, 12, 0}, {-INFINITY, 12, 0},
      {-12, 0, -12}, {12, 24, 12}, {13, 12, 0}, {1e300, 12, 0}, {-0.0, 12, 0}, {-3, 9, -3},
  };
  for (const auto& c : cases) {
    int entry = ZoneEntryForGmt(zones, c.gmt);
    EXPECT_EQ(entry, c.entry) << c.gmt;
    EXPECT_EQ(GmtForZoneEntry(zones, entry), c.saved) << c.gmt;
  }
  // An entry of -1, meaning no selection, also saves as 0.
  EXPECT_EQ(GmtForZoneEntry(zones, -1), 0);  // nothing selected
}

// Each value maps to a slider position and back: listed values round-trip, while an unlisted one
// snaps to a position whose saved value differs, e.g. volume 75 goes to position 4 and saves 100,
// motion 7 and event -1 go to position 2 and save 1, and lane 9 falls to position 1 and saves 0.
TEST(ValueMaps, Sliders) {
  struct {
    int kind, value, position, saved;
  } cases[] = {
      {SLIDER_VOLUME, 75, 4, 100}, {SLIDER_VOLUME, 0, 1, 0},   {SLIDER_VOLUME, 60, 2, 60},
      {SLIDER_VOLUME, 88, 3, 88},  {SLIDER_VOLUME, 100, 4, 100},
      {SLIDER_MOTION, 0, 1, 0},    {SLIDER_MOTION, 2, 3, 2},   {SLIDER_MOTION, 7, 2, 1},
      {SLIDER_EVENT, -1, 2, 1},    {SLIDER_LANE, 0, 1, 0},     {SLIDER_LANE, 4, 5, 4},
      {SLIDER_LANE, 9, 1, 0},      {SLIDER_LANE, 2, 3, 2},
  };
  for (const auto& c : cases) {
    int position = SliderPositionForValue(c.value, c.kind);
    EXPECT_EQ(position, c.position) << c.kind << " " << c.value;
    EXPECT_EQ(SliderValueForPosition(position, c.kind), c.saved) << c.kind << " " << c.value;
  }
  // Loading a lane sensitivity adds one and stays within the slider.
  struct {
    int value, position, saved;
  } lane[] = {{9, 5, 4}, {0, 1, 0}, {3, 4, 3}, {-4, 1, 0}, {INT_MAX, 5, 4}, {INT_MIN, 1, 0}};
  // LaneSliderPositionOnLoad clamps after adding one, so INT_MAX reaches position 5 with no
  // overflow and any value below 0 gives position 1.
  for (const auto& c : lane) {
    EXPECT_EQ(LaneSliderPositionOnLoad(c.value), c.position) << c.value;
    EXPECT_EQ(SliderValueForPosition(c.position, SLIDER_LANE), c.saved) << c.value;
  }
}

// Each case finds the list entry for a saved limit and saves it back: without the hybrid flag a
// non-zero companion limit decides the entry (12900 with companion 12000 selects 12.0v), and a
// limit with no entry selects entry 3, 12.2v; with the flag the hybrid entries are matched
// directly.
TEST(ValueMaps, Voltages) {
  struct {
    int millivolts, hybrid, companion, entry;
    const char* text;
    int saved;
  } cases[] = {
      {12900, 0, 12000, 2, "12.0v / 24.0v", 12000},
      {12300, 0, 0, 3, "12.2v / 24.4v", 12200},
      {0, 0, 0, 0, "OFF", 0},
      {12900, 1, 0, 6, "12.9v (HYBRID)", 12900},
      {13300, 1, 0, 8, "13.3v (HYBRID)", 13300},
      {-5, 0, 0, 3, "12.2v / 24.4v", 12200},
  };
  for (const auto& c : cases) {
    int entry = VoltageEntryFor(c.millivolts, c.hybrid, c.companion);
    EXPECT_EQ(entry, c.entry) << c.millivolts;
    // The entry must lie inside the list for this hybrid flag before its text is read.
    ASSERT_LT(entry, VoltageEntryCount(c.hybrid));
    EXPECT_STREQ(g_tVoltageEntries[entry].szText, c.text);
    EXPECT_EQ(VoltageForEntry(entry, c.hybrid, c.companion), c.saved) << c.millivolts;
  }
  // A companion limit above the short list selects nothing; saving falls back to it.
  int entry = VoltageEntryFor(12900, 0, 13300);
  // Entry 8 lies past the short list's end, so the dialog has nothing to select.
  EXPECT_EQ(entry, 8);
  EXPECT_GE(entry, VoltageEntryCount(0));
  // Both -1 and 8 lie outside the short list, so each saves the companion value it is given,
  // 13300, 11800 or 12000.
  EXPECT_EQ(VoltageForEntry(-1, 0, 13300), 13300);
  EXPECT_EQ(VoltageForEntry(-1, 0, 11800), 11800);
  EXPECT_EQ(VoltageForEntry(8, 0, 12000), 12000);
}

// Each list maps a saved value to an entry index and an entry to its text; record times 6 and -2
// give entry 0 and LCD off 120 gives -1, and an entry of -1 gives "3" for brightness, "0" for
// record time and a null pointer for LCD off and camera flip.
TEST(ValueMaps, Lists) {
  EXPECT_EQ(LcdBrightnessEntry(2), 1);
  EXPECT_STREQ(LcdBrightnessText(1), "3");
  EXPECT_EQ(LcdBrightnessEntry(1), 0);
  EXPECT_STREQ(LcdBrightnessText(0), "1");
  EXPECT_STREQ(LcdBrightnessText(-1), "3");
  const int rec[][2] = {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {1, 0}, {6, 0}, {-2, 0}};
  for (const auto& r : rec) EXPECT_EQ(RecTimeEntry(r[0]), r[1]) << r[0];
  EXPECT_STREQ(RecTimeText(4), "5");
  EXPECT_STREQ(RecTimeText(-1), "0");
  const int off[][2] = {{0, 0}, {60, 1}, {180, 2}, {300, 3}, {120, -1}};
  for (const auto& o : off) EXPECT_EQ(LcdOffEntry(o[0]), o[1]) << o[0];
  EXPECT_STREQ(LcdOffText(2), "180");
  EXPECT_EQ(LcdOffText(-1), nullptr);
  EXPECT_EQ(RecQualityEntry(0), 0);
  EXPECT_EQ(RecQualityEntry(7), 1);
  EXPECT_STREQ(RecQualityText(1), "1");
  EXPECT_EQ(CamFlipEntry(1), 1);
  EXPECT_EQ(CamFlipEntry(2), 0);
  EXPECT_EQ(CamFlipText(-1), nullptr);
  // Radio helpers return the control id for a saved value, and 0 for a value with no button.
  EXPECT_EQ(DriveTypeRadio(1), IDC_RADIO_DRIVE_LAPSE);
  EXPECT_EQ(DriveTypeRadio(2), IDC_RADIO_DRIVE_BASIC);
  EXPECT_EQ(ParkingModeRadio(0), IDC_RADIO_PARK_OFF);
  EXPECT_EQ(ParkingModeRadio(3), IDC_RADIO_PARK_SAVING);
  EXPECT_EQ(ParkingModeRadio(4), 0);
  // With the third and fourth boxes checked the split is 2, the third box's index; none checked
  // gives 0.
  EXPECT_EQ(StorageSplitForChecked(false, false, true, true), 2);
  EXPECT_EQ(StorageSplitForChecked(false, false, false, false), 0);
}

// Name length must be 4 to 14 and password length 8 to 10, and blanks, dots, / and accented
// letters are refused; the codes 1 to 6 mean name too short, too long, bad character, then
// password too short, too long, bad character, and 0 means valid.
TEST(Wifi, ValidationOrderAndCharacters) {
  const std::wstring pw = L"abcdefgh";
  struct {
    std::wstring name, password;
    int result;
  } cases[] = {
      {L"abc", pw, 1},           {L"abcd", pw, 0},       {L"a234567890123_", pw, 0},
      {L"a2345678901234-", pw, 2}, {L"ab d", pw, 3},     {L"ab.d", pw, 3},
      {L"ab\u00e9d", pw, 3},      {L"cam!", L"1234567", 4}, {L"cam!", L"12345678", 0},
      {L"cam!", L"1234567890", 0}, {L"cam!", L"12345678901", 5},
      {L"cam!", L"1234 678", 6},  {L"cam!", L"1234.678", 6},
      // the first failing check decides
      {L"a.", L"x", 1},           {L"a.bcdefghijklmno", L"x", 2}, {L"a.bc", L"x", 3},
      {L"abcd", L"x y", 4},       {L"abcd", L"x y45678901", 5},
      {std::wstring(L"ab\xff" L"d"), pw, 3},
  };
  // Checks run in that order and stop at the first failure, so "a." reports the short name, not
  // its dot.
  for (const auto& c : cases)
    EXPECT_EQ(CheckWifiEntries(c.name, c.password), c.result) << c.name.size() << " " << c.password.size();
  // An empty text has no bad character, so it passes this check.
  EXPECT_TRUE(IsValidWifiText(L""));
  EXPECT_TRUE(IsValidWifiText(L"AZaz09!-_"));
  EXPECT_FALSE(IsValidWifiText(L"/"));
}

// Each byte becomes the code point of equal value, so 0xE9 is U+00E9; conversion from bytes stops
// at the first NUL.
TEST(Texts, OneCharacterPerByte) {
  EXPECT_EQ(WideFromBytes("a\xe9\xff"), std::wstring(L"a\u00e9\u00ff"));
  EXPECT_EQ(WideFromBytes(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(BytesFromWide(L"P6_WIFI"), "P6_WIFI");
}

// Month lengths follow the Gregorian leap rules, a century year being leap only when divisible by
// 400, and a month outside 1..12 gives 0 days; FormatSyncTime prints year, month, day, hour,
// minute and second zero-padded and comma-separated, or all zeros when its flag is false.
TEST(Dates, MonthLengthsAndSyncTime) {
  struct {
    int year, month, days;
  } cases[] = {{2024, 2, 29}, {2000, 2, 29}, {2023, 2, 28}, {2100, 2, 28}, {2025, 4, 30},
               {2025, 12, 31}, {2025, 0, 0}, {2025, 13, 0}, {2025, -1, 0}};
  for (const auto& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  EXPECT_EQ(FormatSyncTime(true, 2025, 3, 5, 7, 8, 9), "2025,03,05,07,08,09");
  EXPECT_EQ(FormatSyncTime(true, 2025, 3, 5, 0, 30, 0), "2025,03,05,00,30,00");
  EXPECT_EQ(FormatSyncTime(false, 2025, 3, 5, 7, 8, 9), "0000,00,00,00,00,00");
}

TEST(Dates, ClockSetByTests) {
  // SetSettingsClock swaps in a fixed time source, and passing nullptr goes back to the real
  // clock.
  SetSettingsClock([] { return tLocalTime{2025, 3, 5, 7, 8, 9}; });
  tLocalTime t = SettingsLocalTime();
  EXPECT_EQ(t.nYear, 2025);
  EXPECT_EQ(t.nSecond, 9);
  SetSettingsClock(nullptr);
  EXPECT_GE(SettingsLocalTime().nYear, 2024);
}

// The value starts after the first "= " pair, an equals sign followed by a blank: without the
// blank the value is empty, and in "a=b= c" it is "c"; it ends at a line feed or at the end of the
// text.
TEST(UnusedHelpers, ParseSettingLineStaysInsideItsText) {
  char value[30];
  struct {
    const char* line;
    const char* value;
  } cases[] = {
      {"model= P6_DU\n", "P6_DU"},
      {"model= P6_DU", "P6_DU"},  // no line feed: ends with the text
      {"model=P6_DU\n", ""},
      {"a=b= c\n", "c"},
      {"", ""},
  };
  for (const auto& c : cases) {
    ParseSettingLine(c.line, value);
    EXPECT_STREQ(value, c.value) << c.line;
  }
  std::string longLine = "model= " + std::string(100, 'x');
  ParseSettingLine(longLine.c_str(), value);
  // The 30-byte buffer keeps 29 characters and the terminator.
  EXPECT_EQ(std::string(value), std::string(29, 'x'));

  // Each parsed line is traced to stderr; a wifi_sspw_1 value is printed as *** while other values
  // appear as read.
  testing::internal::CaptureStderr();
  ParseSettingLine("wifi_sspw_1= Secret_4242\n", value);
  ParseSettingLine("wifi_ssid_1= Visible_ap\n", value);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Secret_4242"), std::string::npos);
  EXPECT_NE(err.find("value = ***"), std::string::npos);
  EXPECT_NE(err.find("value = Visible_ap"), std::string::npos);
}

// The victim tree holds a directory link and a file link that both point outside it; deleting the
// tree removes the links themselves and leaves their targets.
TEST(UnusedHelpers, DeleteFolderFilesNeverFollowsLinks) {
  std::string root = MakePrivateTempDir("deletefolder");
  ASSERT_FALSE(root.empty());
  fs::create_directories(root + "/victim/sub/deeper");
  fs::create_directories(root + "/outside");
  std::ofstream(root + "/outside/keep.txt") << "keep";
  std::ofstream(root + "/victim/a.txt") << "a";
  std::ofstream(root + "/victim/sub/b.txt") << "b";
  std::ofstream(root + "/victim/sub/deeper/c.txt") << "c";
  fs::create_directory_symlink(root + "/outside", root + "/victim/sub/link");
  fs::create_symlink(root + "/outside/keep.txt", root + "/victim/filelink");

  EXPECT_TRUE(DeleteFolderFiles((root + "/victim").c_str()));
  EXPECT_FALSE(fs::exists(root + "/victim"));
  EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));
  // A null path fails, and so does a second delete of the folder already gone.
  EXPECT_FALSE(DeleteFolderFiles(nullptr));
  EXPECT_FALSE(DeleteFolderFiles((root + "/victim").c_str()));
  // Removes the scratch root, which MakePrivateTempDir created for this test alone.
  fs::remove_all(root);
}

}  // namespace
