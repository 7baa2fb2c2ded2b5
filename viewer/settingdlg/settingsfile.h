// The camera's settings file "bbox.cfg" and its companion "bbox.ini": one
// section "bbox" of key=value lines, read and written through the profile
// functions. This is the one home of their key names, defaults, read buffer
// sizes, encodings and write rules.
#pragma once

#include <string>

#include "platform/win32.h"

// The section name first, then the camera's 68 keys in the camera's order.
enum eBboxKey {
  BBOX_SECTION,
  BBOX_TAT_UPDATE, BBOX_CAPACITY, BBOX_CONST, BBOX_EVENT, BBOX_MANUAL, BBOX_PARK, BBOX_MEM_TYPE,
  BBOX_LIMIT_VOLT, BBOX_USE_HYBRID, BBOX_MIC, BBOX_VOICE_ALARM, BBOX_AUDIO_EFFECT, BBOX_LCD_MUTE,
  BBOX_VOLUME, BBOX_MOTION_SENS, BBOX_EVENT_SENS, BBOX_LDWS, BBOX_FVSA, BBOX_TLDS, BBOX_GMT,
  BBOX_POWER_OFF_VLT, BBOX_PARKING_MODE, BBOX_DRIVE_TYPE, BBOX_VOICE_VOLUME, BBOX_MIC_VOLUME,
  BBOX_MIC_IN, BBOX_VOICE_OUT, BBOX_MOTION_LEVEL, BBOX_ACC_LEVEL, BBOX_VERSION, BBOX_MODEL,
  BBOX_SUMMER_TIME, BBOX_LCD_BL, BBOX_REC_TIME, BBOX_LOCAL_TIME, BBOX_SYNC_TIME, BBOX_TIME, BBOX_SET,
  BBOX_YEAR, BBOX_MONTH, BBOX_DAY, BBOX_HOUR, BBOX_MIN, BBOX_SEC, BBOX_LANGUAGE, BBOX_OSD_SPEED,
  BBOX_USE_TLDS, BBOX_USE_LDWS, BBOX_USE_FVSA, BBOX_USE_SAFE_DRIVE, BBOX_SAFE_DRIVE,
  BBOX_SAFE_DB_VER, BBOX_ADAS_ALARM, BBOX_WIFI_SSID, BBOX_WIFI_SSPW, BBOX_WIFI_USE, BBOX_LDWS_L,
  BBOX_LDWS_R, BBOX_LANG, BBOX_DEF_LOCAL_TIME, BBOX_USE_TICK, BBOX_LCD_OFFTIME, BBOX_LCD_TIME_S,
  BBOX_LCD_BRI, BBOX_USE_LCD_BRI, BBOX_REC_QUAL, BBOX_CAM_FLIP_CH1, BBOX_USE_CAM_FLIP_CH1,
  BBOX_NAME_COUNT
};
extern const char* const g_szBboxKeys[BBOX_NAME_COUNT];

enum eKeyEncoding {
  KE_TEXT,     // bytes, shown one character per byte
  KE_NUMBER,   // decimal integer, atoi's rules
  KE_DECIMAL,  // floating-point number (gmt)
};

enum eKeyWrite {
  KW_NEVER,         // read only
  KW_ALWAYS,        // every save
  KW_GATED,         // only for models passing the speaker gate (lcd_mute)
  KW_WHEN_CHOSEN,   // not written when no choice is selected
  KW_WHEN_ALLOWED,  // only when the companion file offers the option (cam_flip_ch1)
  KW_WHEN_WIFI,     // only while Wi-Fi editing is on
};

struct tSettingKey {
  const char* szName;  // base name; numbered keys are "%s_%d"
  int nNumber;         // 0: plain name
  const char* szDefault;  // null: read from the application profile (a secret)
  DWORD nBuffer;
  eKeyEncoding eEncoding;
  eKeyWrite eWrite;
};

// Keys of the settings file that the viewer uses.
enum eCfgKey {
  CFG_VERSION, CFG_MODEL, CFG_SAFE_DB_VER, CFG_LANGUAGE, CFG_LANG, CFG_MEM_TYPE, CFG_LIMIT_VOLT,
  CFG_MIC, CFG_VOICE_ALARM, CFG_AUDIO_EFFECT, CFG_LCD_MUTE, CFG_VOLUME, CFG_MOTION_SENS,
  CFG_EVENT_SENS, CFG_LDWS, CFG_FVSA, CFG_SAFE_DRIVE, CFG_TLDS, CFG_ADAS_ALARM, CFG_LDWS_L,
  CFG_LDWS_R, CFG_GMT, CFG_REC_TIME, CFG_DRIVE_TYPE, CFG_PARKING_MODE, CFG_LCD_OFFTIME, CFG_LCD_BRI,
  CFG_REC_QUAL, CFG_SYNC_TIME, CFG_WIFI_SSID_1, CFG_WIFI_SSPW_1, CFG_CAM_FLIP_CH1,
  CFG_KEY_COUNT
};
// Keys of the companion file (read only).
enum eIniKey {
  INI_LIMIT_VOLT, INI_USE_HYBRID, INI_USE_SAFE_DRIVE, INI_SAFE_DRIVE, INI_TLDS, INI_LCD_OFFTIME,
  INI_WIFI_USE, INI_WIFI_SSID_1, INI_WIFI_SSPW_1, INI_USE_CAM_FLIP_CH1, INI_CAM_FLIP_CH1,
  INI_CH1_RESOL, INI_CH2_RESOL, INI_CH3_RESOL, INI_CH4_RESOL, INI_CH5_RESOL, INI_PLATFORM,
  INI_KEY_COUNT
};
extern const tSettingKey g_tSettingsFileKeys[CFG_KEY_COUNT];
extern const tSettingKey g_tCompanionFileKeys[INI_KEY_COUNT];

// Application profile entry holding the factory Wi-Fi password the reset
// falls back to.
#define SETTINGS_PROFILE_SECTION "Settings"
#define SETTINGS_PROFILE_FACTORY_PASSWORD "FactoryWifiPassword"

// The key's name as written in the file ("wifi_ssid_1" for a numbered key).
std::string SettingKeyName(const tSettingKey& key);

// atoi's rules (leading white space, a sign, the leading digits; "abc" is 0),
// saturating at the int range instead of overflowing.
int SettingAtoi(const char* text);

// Reads a key (its default and buffer from the tables); null path reads defaults.
std::string ReadSettingText(const char* path, eCfgKey key);
int ReadSettingNumber(const char* path, eCfgKey key);
double ReadSettingDecimal(const char* path, eCfgKey key);
std::string ReadCompanionText(const char* path, eIniKey key);
int ReadCompanionNumber(const char* path, eIniKey key);

// Writes key=value into section "bbox"; false when the file could not be written.
bool WriteSettingText(const char* path, eCfgKey key, const char* value);
bool WriteSettingNumber(const char* path, eCfgKey key, int value);
// Writes any key of the section by name (the unused language writer).
bool WriteBboxKey(const char* path, const char* key, const char* value);

// Rewrites the settings file in the camera's layout: no spaces or tabs, single
// line feeds, no blank lines, padded with line feeds to its former length. The
// new text goes to "<path>.temp" (created exclusively, mode 0600, synced) and
// is renamed over the file; on any failure the file stays as it was and false
// is returned.
bool NormalizeConfigFile(const char* path);
// The normalised bytes of text (the transformation alone).
std::string NormalizeConfigText(const std::string& text);
