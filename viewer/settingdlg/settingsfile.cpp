/*
 * Reads and writes single keys of the settings and companion files in section "bbox" through the
 * profile functions. Each eCfgKey or eIniKey indexes a table row that gives the key's name,
 * number, default and buffer size. ReadKey turns a row into a lookup, and the number readers parse
 * its text with SettingAtoi or atof. Every writer ends in WriteBboxKey, and NormalizeConfigFile
 * rewrites a whole file through a synced temporary file.
 */
#include "settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/profile.h"

// Indexed by eBboxKey, so the names must stay in the enum's order; entry 0 is the section name
// that every read and write uses.
const char* const g_szBboxKeys[BBOX_NAME_COUNT] = {
    "bbox",
    "tat_update", "capacity", "const", "event", "manual", "park", "mem_type", "limit_volt",
    "use_hybrid", "mic", "voice_alarm", "audio_effect", "lcd_mute", "volume", "motion_sens",
    "event_sens", "ldws", "fvsa", "tlds", "gmt", "power_off_vlt", "parking_mode", "drive_type",
    "voice_volume", "mic_volume", "mic_in", "voice_out", "motion_level", "acc_level", "version",
    "model", "summer_time", "lcd_bl", "rec_time", "local_time", "sync_time", "time", "set", "year",
    "month", "day", "hour", "min", "sec", "language", "osd_speed", "use_tlds", "use_ldws",
    "use_fvsa", "use_safe_drive", "safe_drive", "safe_db_ver", "adas_alarm", "wifi_ssid",
    "wifi_sspw", "wifi_use", "ldws_l", "ldws_r", "lang", "def_local_time", "use_tick",
    "lcd_offtime", "lcd_time_s", "lcd_bri", "use_lcd_bri", "rec_qual", "cam_flip_ch1",
    "use_cam_flip_ch1",
};

// Indexed by eCfgKey, so the rows must follow that enum's order. A zero buffer (sync_time) leaves
// room only for the empty string.
const tSettingKey g_tSettingsFileKeys[CFG_KEY_COUNT] = {
    {"version", 0, "1.0.0", 20, KE_TEXT, KW_NEVER},
    {"model", 0, "N/A", 20, KE_TEXT, KW_NEVER},
    {"safe_db_ver", 0, "N/A", 20, KE_TEXT, KW_NEVER},
    {"language", 0, "kr", 20, KE_TEXT, KW_NEVER},
    {"lang", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"mem_type", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"limit_volt", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"mic", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"voice_alarm", 0, "1", 10, KE_NUMBER, KW_ALWAYS},
    {"audio_effect", 0, "1", 10, KE_NUMBER, KW_ALWAYS},
    {"lcd_mute", 0, "0", 10, KE_NUMBER, KW_GATED},
    {"volume", 0, "100", 10, KE_NUMBER, KW_ALWAYS},
    {"motion_sens", 0, "1", 10, KE_NUMBER, KW_ALWAYS},
    {"event_sens", 0, "1", 10, KE_NUMBER, KW_ALWAYS},
    {"ldws", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"fvsa", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"safe_drive", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"tlds", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"adas_alarm", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"ldws_l", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"ldws_r", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"gmt", 0, "9", 10, KE_DECIMAL, KW_ALWAYS},
    {"rec_time", 0, "0", 10, KE_NUMBER, KW_ALWAYS},
    {"drive_type", 0, "0", 10, KE_NUMBER, KW_WHEN_CHOSEN},
    {"parking_mode", 0, "1", 10, KE_NUMBER, KW_WHEN_CHOSEN},
    {"lcd_offtime", 0, "60", 10, KE_NUMBER, KW_WHEN_CHOSEN},
    {"lcd_bri", 0, "1", 10, KE_NUMBER, KW_ALWAYS},
    {"rec_qual", 0, "1", 10, KE_NUMBER, KW_ALWAYS},
    {"sync_time", 0, "", 0, KE_TEXT, KW_ALWAYS},  // written only, never read
    {"wifi_ssid", 1, "N/A", 30, KE_TEXT, KW_WHEN_WIFI},
    {"wifi_sspw", 1, "N/A", 30, KE_TEXT, KW_WHEN_WIFI},
    {"cam_flip_ch1", 0, "0", 10, KE_NUMBER, KW_WHEN_ALLOWED},
};

// Number 1 yields "wifi_ssid_1" and "wifi_sspw_1". The password's null default sends ReadKey to
// the application profile.
const tSettingKey g_tCompanionFileKeys[INI_KEY_COUNT] = {
    {"limit_volt", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"use_hybrid", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"use_safe_drive", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"safe_drive", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"tlds", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"lcd_offtime", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"wifi_use", 0, "1", 90, KE_NUMBER, KW_NEVER},
    {"wifi_ssid", 1, "P6_WIFI", 50, KE_TEXT, KW_NEVER},
    {"wifi_sspw", 1, nullptr, 50, KE_TEXT, KW_NEVER},
    {"use_cam_flip_ch1", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"cam_flip_ch1", 0, "0", 10, KE_NUMBER, KW_NEVER},
    {"ch1_resol", 0, "N/A", 1000, KE_NUMBER, KW_NEVER},
    {"ch2_resol", 0, "N/A", 1000, KE_NUMBER, KW_NEVER},
    {"ch3_resol", 0, "N/A", 1000, KE_NUMBER, KW_NEVER},
    {"ch4_resol", 0, "N/A", 1000, KE_NUMBER, KW_NEVER},
    {"ch5_resol", 0, "N/A", 1000, KE_NUMBER, KW_NEVER},
    {"platform", 0, "W288", 1000, KE_TEXT, KW_NEVER},
};

// Base "wifi_ssid" with number 1 gives "wifi_ssid_1"; snprintf cuts names longer than 63 bytes.
std::string SettingKeyName(const tSettingKey& key) {
  if (key.nNumber == 0) return key.szName;
  char name[64];
  std::snprintf(name, sizeof name, "%s_%d", key.szName, key.nNumber);
  return name;
}

int SettingAtoi(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  // The negative limit is one past INT_MAX, so "-2147483648" yields INT_MIN exactly; long long
  // holds that limit without overflow.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // "99999999999" stops at INT_MAX once the value reaches it; "12abc" stops at 'a' and gives 12.
    if (value >= limit) {
      value = limit;  // saturated: further digits cannot bring it back
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

namespace {

// Picks the table's default, or the application profile's when that is null (empty when the
// profile lacks it too). It then reads into a buffer of the table's size, so longer text comes
// back cut.
std::string ReadKey(const char* path, const tSettingKey& key) {
  std::string name = SettingKeyName(key);
  std::string def;
  if (key.szDefault) {
    def = key.szDefault;
  } else {
    def = GetAppProfileString(SETTINGS_PROFILE_SECTION, SETTINGS_PROFILE_FACTORY_PASSWORD, "");
  }
  // At least one byte, so the buffer always exists and sync_time's zero size reads as empty.
  std::vector<char> buf(key.nBuffer > 0 ? key.nBuffer : 1, '\0');
  GetPrivateProfileStringA(g_szBboxKeys[BBOX_SECTION], name.c_str(), def.c_str(), buf.data(),
                           static_cast<DWORD>(buf.size()), path);
  // Stops at the first NUL, so only the string the profile call wrote is returned.
  return std::string(buf.data());
}

// write may take fewer bytes than asked, so the loop resumes after them; it retries an interrupted
// call and fails on any other error.
bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// False for a missing file, a non-regular one such as a directory, or a read error; after a read
// error, text may hold a partial read.
bool ReadWhole(const char* path, std::string* text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  text->clear();
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

std::string ReadSettingText(const char* path, eCfgKey key) {
  return ReadKey(path, g_tSettingsFileKeys[key]);
}

// A missing key parses the table default, so volume gives 100; non-numeric text gives 0.
int ReadSettingNumber(const char* path, eCfgKey key) {
  return SettingAtoi(ReadSettingText(path, key).c_str());
}

// gmt may hold a fraction such as "9.5"; text atof cannot parse gives 0.0.
double ReadSettingDecimal(const char* path, eCfgKey key) {
  return std::atof(ReadSettingText(path, key).c_str());
}

std::string ReadCompanionText(const char* path, eIniKey key) {
  return ReadKey(path, g_tCompanionFileKeys[key]);
}

int ReadCompanionNumber(const char* path, eIniKey key) {
  return SettingAtoi(ReadCompanionText(path, key).c_str());
}

bool WriteSettingText(const char* path, eCfgKey key, const char* value) {
  return WriteBboxKey(path, SettingKeyName(g_tSettingsFileKeys[key]).c_str(), value);
}

bool WriteSettingNumber(const char* path, eCfgKey key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteSettingText(path, key, text);
}

bool WriteBboxKey(const char* path, const char* key, const char* value) {
  if (!path || !key || !value) return false;
  return WritePrivateProfileStringA(g_szBboxKeys[BBOX_SECTION], key, value, path) != FALSE;
}

// Example: "a = 1\r\nb=2\n" (12 bytes) loses both spaces, its \r becomes \n, and the following \n
// is dropped as a repeat. That leaves "a=1\nb=2\n" (8 bytes), plus four padding line feeds.
std::string NormalizeConfigText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (c == '\r') c = '\n';
    // A line feed at the very start is kept, since no byte precedes it.
    if (c == '\n' && !out.empty() && out.back() == '\n') continue;
    out.push_back(c);
  }
  // Every step keeps or drops a byte, so the output is never longer.
  out.append(text.size() - out.size(), '\n');
  return out;
}

bool NormalizeConfigFile(const char* path) {
  if (!path || !*path) return false;
  std::string text;
  if (!ReadWhole(path, &text)) return false;
  std::string normal = NormalizeConfigText(text);

  std::string temp = std::string(path) + ".temp";
  // A temporary file left by an interrupted save; the working folder is private.
  unlink(temp.c_str());
  // O_EXCL fails if something reappeared at the temp path, and O_NOFOLLOW refuses a link there.
  // After the rename, the file carries the temp's 0600 mode.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, normal);
  // Synced before the rename, so the new bytes reach storage before the name moves to them.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  // Any earlier failure skips the rename and leaves the original untouched.
  if (ok && rename(temp.c_str(), path) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}
