// What the settings dialog decides without a display: the model gates, the
// storage shares, the value maps between the settings file and the controls,
// the Wi-Fi checks, the time-zone map, the date lists and the dialog's clock.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/win32.h"

// ---- model capabilities ----------------------------------------------------

// major × 10000 + minor × 100 + patch of "major.minor.patch"; each part read
// with atoi's rules, saturating, so any text gives a number.
long long FirmwareNumber(const std::wstring& version);
// The monitor-speaker gate: the model's row decides by the firmware number.
bool IsFeatureSupported(const std::wstring& model, const std::wstring& version);
// The Korean-only safety features: the language is exactly "kr".
bool IsLanguageKorean(const std::wstring& language);

// ---- storage shares ----------------------------------------------------------

enum eStorageShare { SHARE_DRIVING, SHARE_EVENT, SHARE_PARKING, SHARE_MANUAL, SHARE_COUNT };
const int kStorageBarFullLength = 290;

// The four shares (driving, event, parking, manual) of a split for a model;
// splits other than 1, 2 and 3 take row 0.
const float* StorageShares(const std::wstring& model, int split);
// "2GB / 6GB" for the one model with its own table, "2GB" for the others.
std::wstring StorageSizeLabel(const std::wstring& model);
// share × 100 in single precision, truncated.
int StorageSharePercent(float share);
// 290 × share in single precision, truncated.
int StorageBarLength(float share);
// The bar keeps its left, top and bottom; its right edge follows the share.
RECT StorageBarRect(const RECT& bar, float share);

// ---- region preset (nothing in the viewer uses it) ---------------------------

// The 13-zone table: hours → entry (any other value → 0) and back (→ 0).
int RegionZoneEntry(float hours);
float RegionZoneHours(int entry);
struct tRegionPreset {
  int nLanguageEntry;
  float fZoneHours;  // looked up in the dialog's zone map
};
tRegionPreset RegionPresetFor(const std::wstring& model);

// ---- time zones --------------------------------------------------------------

typedef std::map<float, int> ZoneMap;
// −12 → 0, −11 → 1, … 12 → 24.
ZoneMap MakeZoneMap();
// The entry of a gmt value; a value not in the map (or not finite) gives the
// middle entry.
int ZoneEntryForGmt(const ZoneMap& zones, double gmt);
// The hours of the selected entry, truncated toward zero; 0 when none matches.
int GmtForZoneEntry(const ZoneMap& zones, int entry);

// ---- sliders -----------------------------------------------------------------

enum eSliderKind { SLIDER_VOLUME = 0, SLIDER_MOTION = 1, SLIDER_EVENT = 2, SLIDER_LANE = 3 };
// Position for a stored value; -1 for an unknown kind.
int SliderPositionForValue(int value, int kind);
// Stored value for a position; 0 for an unknown kind.
int SliderValueForPosition(int position, int kind);
// A lane slider's position when loading: the stored value + 1, kept within 1..5.
int LaneSliderPositionOnLoad(int value);

// ---- voltage list ------------------------------------------------------------

struct tVoltageEntry {
  const char* szText;
  int nMillivolts;
};
const int kVoltageEntryCount = 9;
extern const tVoltageEntry g_tVoltageEntries[kVoltageEntryCount];
// 5 entries, or all 9 with hybrid support.
int VoltageEntryCount(int useHybrid);
// The entry for a cut-off voltage (may lie past the list's end).
int VoltageEntryFor(int millivolts, int useHybrid, int companionLimit);
// The millivolts to save for the selected entry (-1: none selected).
int VoltageForEntry(int entry, int useHybrid, int companionLimit);

// ---- lists (entry -1 = no selection; a null text = key not written) -----------

int RecTimeEntry(int value);
const char* RecTimeText(int entry);
// -1: the selection stays as it is.
int LcdOffEntry(int value);
const char* LcdOffText(int entry);
int LcdBrightnessEntry(int value);
const char* LcdBrightnessText(int entry);
int RecQualityEntry(int value);
const char* RecQualityText(int entry);
int CamFlipEntry(int value);
const char* CamFlipText(int entry);

// ---- radio groups --------------------------------------------------------------

// The radio button id for a stored value (0: none).
int DriveTypeRadio(int value);
int ParkingModeRadio(int value);
// The storage split written for the first checked of the four radios (0: none).
int StorageSplitForChecked(bool split0, bool split1, bool split2, bool split3);

// ---- Wi-Fi ---------------------------------------------------------------------

// Every character is one of ! - _ 0-9 A-Z a-z (an empty text is valid).
bool IsValidWifiText(const std::wstring& text);
// 0 when both pass; else 1..6 for the first failing check, in this order:
// name < 4, name > 14, name's characters, password < 8, password > 10,
// password's characters.
int CheckWifiEntries(const std::wstring& name, const std::wstring& password);

// ---- texts of the files ----------------------------------------------------------

// One character per byte, up to the first zero byte.
std::wstring WideFromBytes(const std::string& bytes);
// Each character's low byte (the Wi-Fi texts are ASCII once validated).
std::string BytesFromWide(const std::wstring& text);

// ---- dates -------------------------------------------------------------------------

struct tLocalTime {
  int nYear, nMonth, nDay, nHour, nMinute, nSecond;
};
// The dialog's clock: the local time, or what a test set.
tLocalTime SettingsLocalTime();
// A replacement clock for tests; an empty function restores the real one.
void SetSettingsClock(std::function<tLocalTime()> clock);
// 28..31 days, Gregorian leap years; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// sync_time's value: the date and time, or "0000,00,00,00,00,00" when off.
std::string FormatSyncTime(bool on, int year, int month, int day, int hour, int minute, int second);

// ---- unused helpers of the dialog ---------------------------------------------------

// The value after the first "= " of a line, up to its line feed or end, at
// most 29 bytes; value must hold 30 bytes. A password value is not traced.
void ParseSettingLine(const char* line, char* value);
// Deletes the folder's files, depth first, then the folder; links are removed,
// never followed. Stops at the first file that cannot be deleted.
bool DeleteFolderFiles(const char* folder);
