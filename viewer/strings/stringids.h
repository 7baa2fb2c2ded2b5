// String ids of the viewer's texts. The program's own (Korean) table holds a text
// for each of these; a language module may carry the same ids. Ids not listed
// here have no text and load as empty.
#pragma once

#include "platform/win32.h"

// Settings dialog: storage.
constexpr UINT IDS_STORAGE_PERCENT = 1001;       // "저장 공간 (%)"
constexpr UINT IDS_LANGUAGE_SETTING = 1002;
// A module that gives this id an empty text does not override it: LoadLangString returns the own
// Korean text instead, as the partial-module test shows.
constexpr UINT IDS_CANCEL = 1003;                // progress dialog's button
constexpr UINT IDS_ADAS_SETTINGS = 1004;
constexpr UINT IDS_DRIVING_REC_PERCENT = 1005;
constexpr UINT IDS_SPEED_UNIT = 1006;
constexpr UINT IDS_PARKING_REC_PERCENT = 1007;
constexpr UINT IDS_PARKING_MODE = 1008;
constexpr UINT IDS_EVENT_REC_PERCENT = 1009;
constexpr UINT IDS_RESET_SETTINGS = 1010;
constexpr UINT IDS_ALWAYS_ON = 1011;
constexpr UINT IDS_LANE_DEPARTURE = 1012;
constexpr UINT IDS_MANUAL_REC_PERCENT = 1013;
constexpr UINT IDS_ON = 1014;
constexpr UINT IDS_MONITOR_SPEAKER = 1015;
constexpr UINT IDS_FRONT_VEHICLE_START = 1016;
// 1017 is skipped: the own table has no text for it, and LoadLangString returns an empty string.
constexpr UINT IDS_OFF = 1018;
constexpr UINT IDS_MIRROR_CH1 = 1019;
constexpr UINT IDS_ADAS_SOUND = 1020;
constexpr UINT IDS_DRIVING_PRIORITY = 1022;
constexpr UINT IDS_SUPER_POWER_SAVING = 1023;
constexpr UINT IDS_LANE_SENSITIVITY = 1024;
constexpr UINT IDS_VOLTAGE = 1025;
constexpr UINT IDS_DRIVING_PRIORITY2 = 1026;
constexpr UINT IDS_NOT_USED = 1027;
constexpr UINT IDS_LEFT = 1028;
constexpr UINT IDS_EVENT_PRIORITY = 1030;
constexpr UINT IDS_PASSWORD = 1031;
constexpr UINT IDS_RIGHT = 1033;
constexpr UINT IDS_OTHER_SETTINGS = 1034;
constexpr UINT IDS_YEAR = 1035;
constexpr UINT IDS_SAFE_DRIVING_ASSISTANT = 1037;
constexpr UINT IDS_MONTH = 1038;
constexpr UINT IDS_SUMMER_TIME = 1040;
constexpr UINT IDS_DAY = 1041;
constexpr UINT IDS_TIME_ZONE = 1043;
constexpr UINT IDS_HOUR = 1044;
constexpr UINT IDS_PC_TIME_SYNC = 1046;
constexpr UINT IDS_MINUTE = 1047;
constexpr UINT IDS_VERSION_INFO = 1049;
constexpr UINT IDS_SECOND = 1050;
constexpr UINT IDS_MODEL_NAME = 1052;
constexpr UINT IDS_FIRMWARE = 1055;
constexpr UINT IDS_SETTINGS = 1058;
constexpr UINT IDS_MINIMUM = 1060;
constexpr UINT IDS_MAXIMUM = 1062;
constexpr UINT IDS_VOICE_RECORDING = 1064;
constexpr UINT IDS_VOICE_GUIDANCE = 1066;
constexpr UINT IDS_EVENT_SENSITIVITY = 1068;
constexpr UINT IDS_INSENSITIVE = 1070;
constexpr UINT IDS_SENSITIVE = 1072;
constexpr UINT IDS_MOTION_SENSITIVITY = 1074;
constexpr UINT IDS_DB_VERSION = 1105;
constexpr UINT IDS_SAVE = 1106;
// The language tests read this id to tell which module got loaded, since each module gives it a
// different text.
constexpr UINT IDS_SETTINGS_TITLE = 1107;        // settings dialog title

// Main dialog.
constexpr UINT IDS_EXPORT_FAIL_CAPTION = 1108;   // "Vantel 3K"
// Every language module must give this id and IDS_EXPORT_FAIL_CAPTION the same text, which the
// module test checks, so the title does not change with the language.
constexpr UINT IDS_APP_TITLE = 1109;             // "Vantel 3K": window title, single-instance key
// 1110 is skipped and loads empty; so is 1114 below.
constexpr UINT IDS_COL_FILE_NAME = 1111;
constexpr UINT IDS_COL_DATE = 1112;
constexpr UINT IDS_COL_SIZE = 1113;
constexpr UINT IDS_CONFIRM_EXIT = 1115;
constexpr UINT IDS_CONFIRM_CAPTION = 1116;
constexpr UINT IDS_NO_SETTINGS_ON_PATH = 1119;
constexpr UINT IDS_SETTINGS_ERROR = 1120;        // caption of the save refusals
// The own text also keeps a carriage return before its full stop, and the tests pin it exactly as
// it stands.
constexpr UINT IDS_STORAGE_SUM = 1121;           // holds '%': never a format
constexpr UINT IDS_COL_TYPE = 1125;
// The ids from 1126 to 1131 have no texts; the tests check 1126 and 1131.
constexpr UINT IDS_CARD_NOT_FOUND = 1132;
constexpr UINT IDS_NO_FILE_CHECKED = 1133;
constexpr UINT IDS_TARGET_FOLDER = 1134;
constexpr UINT IDS_CARD_REMOVED = 1162;          // loaded by no code

// Zone list: 1135 to 1140 and 1142 to 1160 ("GMT -12:00" to "GMT +12:00"); no 1141.
constexpr UINT IDS_ZONE_FIRST = 1135;            // "GMT -12:00"
// IDS_ZONE_FIRST to IDS_ZONE_LAST spans 26 ids, and leaving out 1141 gives the 25 whole hours from
// -12 to +12. The hours run on across the gap: 1140 is -07:00 and 1142 is -06:00.
constexpr UINT IDS_ZONE_MINUS7 = 1140;
constexpr UINT IDS_ZONE_MINUS6 = 1142;
// Six ids after IDS_ZONE_MINUS6: 1142 + 6 = 1148 for GMT 00:00.
constexpr UINT IDS_ZONE_UTC = 1148;              // "GMT  00:00" (two spaces)
// 1148 + 12 = 1160, the last zone; 1161 has no text.
constexpr UINT IDS_ZONE_LAST = 1160;             // "GMT +12:00"

constexpr UINT IDS_MOTION_DETECTION = 1163;
constexpr UINT IDS_PARKING_TIME_LAPSE = 1164;
constexpr UINT IDS_PARKING_OFF = 1165;
constexpr UINT IDS_SYSTEM_VOLUME = 1166;
constexpr UINT IDS_SOUND_EFFECTS = 1167;
constexpr UINT IDS_LOW_VOLTAGE_WARNING = 1168;
constexpr UINT IDS_LCD_TIME = 1169;
constexpr UINT IDS_CLOCK_SCREEN = 1170;
constexpr UINT IDS_ONE_MINUTE = 1171;
constexpr UINT IDS_THREE_MINUTES = 1172;
constexpr UINT IDS_TRAFFIC_LIGHT_ALERT = 1174;
constexpr UINT IDS_PARKING_PRIORITY = 1207;
constexpr UINT IDS_LCD_BRIGHTNESS = 1210;
constexpr UINT IDS_DARK = 1211;
constexpr UINT IDS_BRIGHT = 1212;
constexpr UINT IDS_DRIVING_MODE = 1214;
constexpr UINT IDS_BASIC = 1215;
constexpr UINT IDS_DRIVING_TIME_LAPSE = 1216;
constexpr UINT IDS_REC_QUALITY = 1217;
constexpr UINT IDS_LOW_QUALITY = 1218;
constexpr UINT IDS_HIGH_QUALITY = 1220;
constexpr UINT IDS_STORAGE_SIZE = 1221;
constexpr UINT IDS_WRITE_FAILED = 1222;
constexpr UINT IDS_REC_TIME = 1223;
constexpr UINT IDS_6_HOURS = 1224;
constexpr UINT IDS_12_HOURS = 1225;
constexpr UINT IDS_24_HOURS = 1226;
constexpr UINT IDS_48_HOURS = 1227;
// The two Wi-Fi notes sit just below the save refusals, so 1229 + result lands past
// IDS_WIFI_NOTE_CHARS for each result from 1 to 6.
constexpr UINT IDS_WIFI_NOTE_LENGTH = 1228;
constexpr UINT IDS_WIFI_NOTE_CHARS = 1229;
// Save refusals 1 to 6 show 1229 + result.
constexpr UINT IDS_SSID_TOO_SHORT = 1230;
constexpr UINT IDS_SSID_TOO_LONG = 1231;
constexpr UINT IDS_SSID_BAD_CHAR = 1232;
constexpr UINT IDS_PASSWORD_TOO_SHORT = 1233;
constexpr UINT IDS_PASSWORD_TOO_LONG = 1234;
// Result 6 gives 1229 + 6 = 1235, this id, and result 1 gives 1230. The next id, 1236, has no text
// and loads empty.
constexpr UINT IDS_PASSWORD_BAD_CHAR = 1235;
