/*
 * Maps values stored in the settings files to the dialog's list entries, slider positions, radio
 * ids and texts, and back. Values a mapping does not list fall back to a fixed entry. Model and
 * firmware strings decide feature gating and storage shares, time zones go through a float-keyed
 * map from MakeZoneMap, and dates read a clock that SetSettingsClock may replace under a mutex.
 * The last two helpers work on strings and the file system directly.
 */
#include "settingsrules.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/trace.h"
#include "settingids.h"
#include "settingsfile.h"

// ---- model capabilities ----------------------------------------------------

long long FirmwareNumber(const std::wstring& version) {
  std::string parts[3];
  int part = 0;
  for (wchar_t c : version) {
    if (c == L'.' && part < 2) {
      ++part;
      continue;
    }
    parts[part].push_back(c >= 0 && c < 128 ? static_cast<char>(c) : '?');
  }
  return static_cast<long long>(SettingAtoi(parts[0].c_str())) * 10000 +
         static_cast<long long>(SettingAtoi(parts[1].c_str())) * 100 +
         SettingAtoi(parts[2].c_str());
}

bool IsFeatureSupported(const std::wstring& model, const std::wstring& version) {
  struct tGate {
    const wchar_t* szModel;
    long long nAbove;
  };
  // Listed models need an exact match and a number strictly above their threshold: 906 accepts
  // "0.9.7" but not "0.9.6".
  static const tGate kGates[] = {
      {L"P6_ARNO", 10003},   {L"P6_ARNO_EN", 10000},  {L"P6_ARNO_JP", 10000},
      {L"P6_BELMA", 10001},  {L"P6_BELMA_EN", 10000}, {L"P6_BELMA_JP", 10000},
      {L"P6_CIRO", 10000},   {L"L20", 10000},         {L"P6_DU", 906},
  };
  long long number = FirmwareNumber(version);
  for (const tGate& gate : kGates)
    if (model == gate.szModel) return number > gate.nAbove;
  // Other models with the five-character prefix need 10000 (version 1.0.0) or more; every other
  // model is refused.
  if (model.compare(0, 5, L"greyk") == 0) return number >= 10000;
  return false;
}

bool IsLanguageKorean(const std::wstring& language) { return language == L"kr"; }

// ---- storage shares ----------------------------------------------------------

namespace {
// Rows are splits 0 to 3, and the four shares of each row add up to 1.00.
const float kSharesDu[4][SHARE_COUNT] = {
    {0.70f, 0.05f, 0.24f, 0.01f},
    {0.70f, 0.20f, 0.05f, 0.05f},
    {0.30f, 0.45f, 0.20f, 0.05f},
    {0.45f, 0.05f, 0.49f, 0.01f},
};
const float kSharesOther[4][SHARE_COUNT] = {
    {0.50f, 0.25f, 0.20f, 0.05f},
    {0.70f, 0.20f, 0.05f, 0.05f},
    {0.30f, 0.20f, 0.45f, 0.05f},
    {0.30f, 0.45f, 0.20f, 0.05f},
};
}  // namespace

const float* StorageShares(const std::wstring& model, int split) {
  int row = (split >= 1 && split <= 3) ? split : 0;
  return model == L"P6_DU" ? kSharesDu[row] : kSharesOther[row];
}

std::wstring StorageSizeLabel(const std::wstring& model) {
  return model == L"P6_DU" ? L"2GB / 6GB" : L"2GB";
}

int StorageSharePercent(float share) {
  float percent = share * 100.0f;
  return static_cast<int>(percent);
}

int StorageBarLength(float share) {
  float length = static_cast<float>(kStorageBarFullLength) * share;
  return static_cast<int>(length);
}

RECT StorageBarRect(const RECT& bar, float share) {
  RECT r = bar;
  r.right = bar.left + StorageBarLength(share);
  return r;
}

// ---- region preset -------------------------------------------------------------

namespace {
// (hours × 10 + 100) of each entry of the 13-zone table.
const int kRegionZoneKeys[13] = {0, 10, 20, 30, 40, 50, 60, 70, 100, 110, 180, 195, 200};
const float kRegionZoneHours[13] = {-10, -9, -8, -7, -6, -5, -4, -3, 0, 1, 8, 9.5f, 10};
}  // namespace

// Keys are hours × 10 + 100, truncated: 9.5 gives 195 (entry 11), and -3 gives 70 (entry 7).
// Unlisted hours, NaN, infinity or a key beyond int range give entry 0, the -10 h zone.
int RegionZoneEntry(float hours) {
  float key = hours * 10.0f + 100.0f;
  if (!std::isfinite(key) || key <= -2147483648.0f || key >= 2147483647.0f) return 0;
  int k = static_cast<int>(key);
  for (int i = 0; i < 13; ++i)
    if (kRegionZoneKeys[i] == k) return i;
  return 0;
}

float RegionZoneHours(int entry) { return entry >= 0 && entry < 13 ? kRegionZoneHours[entry] : 0.0f; }

tRegionPreset RegionPresetFor(const std::wstring& model) {
  // Passing through the table keeps the preset on a listed zone: -3 is entry 7 and -8 is entry 2,
  // and each maps back to itself.
  if (model == L"D74 BR") return {1, RegionZoneHours(RegionZoneEntry(-3.0f))};
  return {0, RegionZoneHours(RegionZoneEntry(-8.0f))};
}

// ---- time zones --------------------------------------------------------------

ZoneMap MakeZoneMap() {
  ZoneMap zones;
  // Whole hours -12 to 12 map to entries 0 to 24, so hour 0 is entry 12.
  for (int i = 0; i < 25; ++i) zones[static_cast<float>(i - 12)] = i;
  return zones;
}

int ZoneEntryForGmt(const ZoneMap& zones, double gmt) {
  // For the 25-entry map this is 12, hour 0's entry. Fractional offsets such as 9.5 are not keys,
  // so they fall back to it too.
  int middle = static_cast<int>(zones.size() / 2);
  // NaN compares false both ways, so a map search would return the first entry.
  if (!std::isfinite(gmt) || std::fabs(gmt) > 1e30) return middle;
  auto it = zones.find(static_cast<float>(gmt));
  return it == zones.end() ? middle : it->second;
}

int GmtForZoneEntry(const ZoneMap& zones, int entry) {
  for (const auto& zone : zones)
    if (zone.second == entry) return static_cast<int>(zone.first);
  return 0;
}

// ---- sliders -----------------------------------------------------------------

int SliderPositionForValue(int value, int kind) {
  // Volume puts 0, 60 and 88 at positions 1 to 3 and any other value at 4, which reads back as
  // 100. Motion and event put 0 at 1, 2 at 3 and the rest at 2.
  switch (kind) {
    case SLIDER_VOLUME:
      return value == 0 ? 1 : value == 60 ? 2 : value == 88 ? 3 : 4;
    case SLIDER_MOTION:
    case SLIDER_EVENT:
      return value == 0 ? 1 : value == 2 ? 3 : 2;
    case SLIDER_LANE:
      return value >= 1 && value <= 4 ? value + 1 : 1;
  }
  return -1;
}

int SliderValueForPosition(int position, int kind) {
  // Positions outside a kind's range give 100 for volume, 1 for motion and event, and 0 for lane;
  // an unknown kind gives 0.
  switch (kind) {
    case SLIDER_VOLUME:
      return position == 1 ? 0 : position == 2 ? 60 : position == 3 ? 88 : 100;
    case SLIDER_MOTION:
    case SLIDER_EVENT:
      return position == 1 ? 0 : position == 3 ? 2 : 1;
    case SLIDER_LANE:
      return position >= 2 && position <= 5 ? position - 1 : 0;
  }
  return 0;
}

// A lane value of 7 loads at position 5 and -2 at position 1, whereas SliderPositionForValue puts
// both at 1.
int LaneSliderPositionOnLoad(int value) {
  // Compared before adding: a saturated INT_MAX + 1 would overflow.
  if (value >= 4) return 5;
  if (value <= 0) return 1;
  return value + 1;
}

// ---- voltage list ------------------------------------------------------------

const tVoltageEntry g_tVoltageEntries[kVoltageEntryCount] = {
    {"OFF", 0},
    {"11.8v / 23.6v", 11800},
    {"12.0v / 24.0v", 12000},
    {"12.2v / 24.4v", 12200},
    {"12.4v / 24.8v", 12400},
    {"12.7v (HYBRID)", 12700},
    {"12.9v (HYBRID)", 12900},
    {"13.1v (HYBRID)", 13100},
    {"13.3v (HYBRID)", 13300},
};

int VoltageEntryCount(int useHybrid) { return useHybrid ? 9 : 5; }

int VoltageEntryFor(int millivolts, int useHybrid, int companionLimit) {
  // Without hybrid, a value above 12699 mV is replaced by the companion limit before matching:
  // 12900 with a limit of 11800 selects entry 1.
  if (useHybrid == 0 && millivolts > 12699) millivolts = companionLimit;
  switch (millivolts) {
    case 0: return 0;
    case 11800: return 1;
    case 12000: return 2;
    case 12400: return 4;
    case 12700: return 5;
    case 12900: return 6;
    case 13100: return 7;
    case 13300: return 8;
  }
  return 3;
}

int VoltageForEntry(int entry, int useHybrid, int companionLimit) {
  // An entry outside the table yields the companion limit; without hybrid, entries 5 to 8 also
  // yield the limit.
  int millivolts = entry >= 0 && entry < kVoltageEntryCount ? g_tVoltageEntries[entry].nMillivolts
                                                            : companionLimit;
  if (useHybrid == 0 && millivolts > 12699) millivolts = companionLimit;
  return millivolts;
}

// ---- lists -------------------------------------------------------------------

int RecTimeEntry(int value) { return value >= 2 && value <= 5 ? value - 1 : 0; }

// Entries 1 to 4 give "2" to "5"; any other entry, -1 included, gives "0".
const char* RecTimeText(int entry) {
  static const char* const kTexts[] = {"0", "2", "3", "4", "5"};
  return entry >= 1 && entry <= 4 ? kTexts[entry] : kTexts[0];
}

int LcdOffEntry(int value) {
  switch (value) {
    case 0: return 0;
    case 60: return 1;
    case 180: return 2;
    case 300: return 3;
  }
  return -1;
}

const char* LcdOffText(int entry) {
  static const char* const kTexts[] = {"0", "60", "180", "300"};
  // Null for entries outside 0 to 3, such as the -1 of no selection; WriteBboxKey writes nothing
  // for a null value.
  return entry >= 0 && entry <= 3 ? kTexts[entry] : nullptr;
}

// Brightness 1 is entry 0 and any other value is entry 1, written back as "3". Quality 0 is entry
// 0 and any other value is entry 1, written back as "1".
int LcdBrightnessEntry(int value) { return value == 1 ? 0 : 1; }
const char* LcdBrightnessText(int entry) { return entry == 0 ? "1" : "3"; }
int RecQualityEntry(int value) { return value == 0 ? 0 : 1; }
const char* RecQualityText(int entry) { return entry == 0 ? "0" : "1"; }
int CamFlipEntry(int value) { return value == 1 ? 1 : 0; }

const char* CamFlipText(int entry) {
  if (entry == 0) return "0";
  if (entry == 1) return "1";
  return nullptr;
}

// ---- radio groups --------------------------------------------------------------

int DriveTypeRadio(int value) { return value == 1 ? IDC_RADIO_DRIVE_LAPSE : IDC_RADIO_DRIVE_BASIC; }

int ParkingModeRadio(int value) {
  switch (value) {
    case 0: return IDC_RADIO_PARK_OFF;
    case 1: return IDC_RADIO_PARK_MOTION;
    case 2: return IDC_RADIO_PARK_LAPSE;
    case 3: return IDC_RADIO_PARK_SAVING;
  }
  return 0;
}

int StorageSplitForChecked(bool split0, bool split1, bool split2, bool split3) {
  if (split0) return 0;
  if (split1) return 1;
  if (split2) return 2;
  if (split3) return 3;
  return 0;
}

// ---- Wi-Fi ---------------------------------------------------------------------

bool IsValidWifiText(const std::wstring& text) {
  // Only ASCII letters, digits, '!', '-' and '_' pass. An empty string passes too, leaving length
  // checks to CheckWifiEntries.
  for (wchar_t c : text) {
    bool ok = c == L'!' || c == L'-' || c == L'_' || (c >= L'a' && c <= L'z') ||
              (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!ok) return false;
  }
  return true;
}

int CheckWifiEntries(const std::wstring& name, const std::wstring& password) {
  // Returns the first failed check, testing the name before the password, so a three-character
  // name gives 1 whatever the password. Lengths count wide characters.
  if (name.size() < 4) return 1;
  if (name.size() > 14) return 2;
  if (!IsValidWifiText(name)) return 3;
  if (password.size() < 8) return 4;
  if (password.size() > 10) return 5;
  if (!IsValidWifiText(password)) return 6;
  return 0;
}

// ---- texts of the files ----------------------------------------------------------

std::wstring WideFromBytes(const std::string& bytes) {
  std::wstring text;
  for (char c : bytes) {
    if (c == '\0') break;
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string BytesFromWide(const std::wstring& text) {
  std::string bytes;
  // Keeps the low eight bits only, so WideFromBytes output round-trips, while U+0141 becomes byte
  // 0x41.
  for (wchar_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
  return bytes;
}

// ---- dates -------------------------------------------------------------------------

namespace {
std::mutex g_clockLock;
std::function<tLocalTime()> g_clock;
}  // namespace

tLocalTime SettingsLocalTime() {
  {
    std::lock_guard<std::mutex> lock(g_clockLock);
    // The replacement clock runs with the mutex held, so it must not call SetSettingsClock.
    if (g_clock) return g_clock();
  }
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

void SetSettingsClock(std::function<tLocalTime()> clock) {
  std::lock_guard<std::mutex> lock(g_clockLock);
  g_clock = std::move(clock);
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Gregorian leap years: a year divisible by 400 gives 29, and one divisible by 100 but not by
  // 400 gives 28.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

std::string FormatSyncTime(bool on, int year, int month, int day, int hour, int minute, int second) {
  if (!on) return "0000,00,00,00,00,00";
  char text[96];
  std::snprintf(text, sizeof text, "%4d,%02d,%02d,%02d,%02d,%02d", year, month, day, hour, minute,
                second);
  return text;
}

// ---- unused helpers of the dialog ---------------------------------------------------

void ParseSettingLine(const char* line, char* value) {
  // value needs at least 30 bytes. It is zeroed first, so it stays empty and terminated when the
  // line is null or lacks "= ".
  if (!value) return;
  std::memset(value, 0, 30);
  if (!line) return;
  const char* eq = line;
  while (*eq && !(eq[0] == '=' && eq[1] == ' ')) ++eq;
  if (!*eq) return;
  const char* p = eq + 2;
  size_t n = 0;
  while (p[n] && p[n] != '\n' && n < 29) ++n;
  std::memcpy(value, p, n);
  const char* key = line;
  while (*key == ' ' || *key == '\t') ++key;
  bool secret = std::strncmp(key, "wifi_sspw", 9) == 0;
  TRACE("value = %s\n", secret ? "***" : value);
}

// Empties the folder depth-first, then removes it; the result says only whether the folder itself
// is gone.
bool DeleteFolderFiles(const char* folder) {
  if (!folder) return false;
  DIR* dir = opendir(folder);
  if (dir) {
    while (struct dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      std::string path = std::string(folder) + "/" + entry->d_name;
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The subfolder's result is ignored; if anything stayed in it, this folder's rmdir fails.
        DeleteFolderFiles(path.c_str());
        continue;
      }
      // A link is an entry of this folder like a file: removed, never followed.
      TRACE("Delete File Name => %s", path.c_str());
      if (unlink(path.c_str()) != 0) break;  // the folder's removal then fails too
    }
    closedir(dir);
  }
  return rmdir(folder) == 0;
}
