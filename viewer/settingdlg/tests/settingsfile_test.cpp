// The settings files: key table, reads with their defaults on damaged files,
// writes, and the normalised layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "platform/profile.h"
#include "settingsfile.h"

namespace fs = std::filesystem;

namespace {

// Per-test fixture: each test gets its own private temporary folder holding both settings file
// paths, and everything in it is deleted after the test.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MakePrivateTempDir gives an empty string when it cannot make the folder, and the assertion
    // turns that into a fatal failure before any path is built from it.
    m_dir = MakePrivateTempDir("settingsfile");
    ASSERT_FALSE(m_dir.empty());
    // XDG_CONFIG_HOME is pointed inside the per-test folder, so whatever is written under it goes
    // when TearDown removes the folder; the last argument 1 overwrites any value already set.
    setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    m_cfg = m_dir + "/bbox.cfg";
    m_ini = m_dir + "/bbox.ini";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Writes the bytes exactly, embedded NULs included, and truncates first so an earlier, longer
  // content leaves no tail.
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Reads the whole file back as raw bytes; a missing file gives an empty string.
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string m_dir, m_cfg, m_ini;
};

TEST(SettingKeys, SectionFirstThenTheCameraKeysInOrder) {
  EXPECT_STREQ(g_szBboxKeys[0], "bbox");
  // Index 0 holds the section name, so there are 68 camera keys.
  EXPECT_EQ(BBOX_NAME_COUNT - 1, 68);
  EXPECT_STREQ(g_szBboxKeys[BBOX_TAT_UPDATE], "tat_update");
  EXPECT_STREQ(g_szBboxKeys[BBOX_GMT], "gmt");
  EXPECT_STREQ(g_szBboxKeys[BBOX_WIFI_SSID], "wifi_ssid");
  EXPECT_STREQ(g_szBboxKeys[BBOX_LANG], "lang");
  EXPECT_STREQ(g_szBboxKeys[BBOX_USE_CAM_FLIP_CH1], "use_cam_flip_ch1");
}

// known starts at index 1 so the section name never counts as a key.
TEST(SettingKeys, EveryUsedKeyIsACameraKey) {
  auto known = [](const char* name) {
    for (int i = 1; i < BBOX_NAME_COUNT; ++i)
      if (std::string(g_szBboxKeys[i]) == name) return true;
    return false;
  };
  for (const tSettingKey& key : g_tSettingsFileKeys) EXPECT_TRUE(known(key.szName)) << key.szName;
  // Only the companion keys before INI_CH1_RESOL are checked against the camera table.
  for (int i = 0; i < INI_CH1_RESOL; ++i)
    EXPECT_TRUE(known(g_tCompanionFileKeys[i].szName)) << g_tCompanionFileKeys[i].szName;
  EXPECT_EQ(SettingKeyName(g_tSettingsFileKeys[CFG_WIFI_SSID_1]), "wifi_ssid_1");
  EXPECT_EQ(SettingKeyName(g_tCompanionFileKeys[INI_WIFI_SSPW_1]), "wifi_sspw_1");
  // The factory password is a setting, never a default in the table.
  EXPECT_EQ(g_tCompanionFileKeys[INI_WIFI_SSPW_1].szDefault, nullptr);
}

// Each case shows a C atoi rule (leading blanks, one sign, digits up to the first other
// character), with results clamped to the int range instead of overflowing: "2147483648" gives
// INT_MAX, "-99999999999" gives INT_MIN, and "- 3" gives 0 because a blank after the sign ends the
// number.
TEST(SettingAtoi, AtoiRulesSaturating) {
  struct {
    const char* text;
    int value;
  } cases[] = {
      {"abc", 0},          {"", 0},          {"  12x", 12},        {"\t-7", -7},
      {"+5", 5},           {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},     {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},             {"1.5", 1},           {"- 3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingAtoi(c.text), c.value) << c.text;
  EXPECT_EQ(SettingAtoi(nullptr), 0);
}

TEST_F(SettingsFileTest, MissingEmptyAndBinaryFilesGiveDefaults) {
  const std::string contents[] = {
      std::string(),                                   // empty
      std::string("\x01\xff\x00\x7f garbage\x00\x00", 14),  // binary
      "mem_type=3\nvolume=60\n",                       // no section
  };
  // Each content is written to m_cfg and read both through a path whose folder does not exist and
  // through m_cfg itself, so a missing file and a damaged one must give the same table defaults.
  for (const char* path : {"/nonexistent/bbox.cfg", m_cfg.c_str()}) {
    for (const std::string& text : contents) {
      Put(m_cfg, text);
      EXPECT_EQ(ReadSettingText(path, CFG_VERSION), "1.0.0");
      EXPECT_EQ(ReadSettingText(path, CFG_MODEL), "N/A");
      EXPECT_EQ(ReadSettingText(path, CFG_LANGUAGE), "kr");
      EXPECT_EQ(ReadSettingNumber(path, CFG_VOLUME), 100);
      EXPECT_EQ(ReadSettingNumber(path, CFG_PARKING_MODE), 1);
      EXPECT_EQ(ReadSettingNumber(path, CFG_LCD_OFFTIME), 60);
      EXPECT_EQ(ReadSettingDecimal(path, CFG_GMT), 9.0);
      EXPECT_EQ(ReadSettingText(path, CFG_WIFI_SSID_1), "N/A");
      EXPECT_EQ(ReadCompanionNumber(path, INI_WIFI_USE), 1);
      EXPECT_EQ(ReadCompanionText(path, INI_WIFI_SSID_1), "P6_WIFI");
      EXPECT_EQ(ReadCompanionText(path, INI_PLATFORM), "W288");
    }
  }
}

// Lines end in CR LF and the file is padded with NUL bytes; the reader must stop at the NULs, drop
// the CR from values, and read the non-numeric mem_type as 0 by the SettingAtoi rules.
TEST_F(SettingsFileTest, CardCopiesWithNulTailCrlfAndDuplicates) {
  std::string text = "[bbox]\r\nmodel=P6_DU\r\nvolume=60\r\nvolume=0\r\nmem_type=abc\r\n";
  text += std::string(3000, '\0');
  Put(m_cfg, text);
  EXPECT_EQ(ReadSettingText(m_cfg.c_str(), CFG_MODEL), "P6_DU");
  EXPECT_EQ(ReadSettingNumber(m_cfg.c_str(), CFG_VOLUME), 60);  // the first wins
  EXPECT_EQ(ReadSettingNumber(m_cfg.c_str(), CFG_MEM_TYPE), 0);
}

TEST_F(SettingsFileTest, LongLinesHighBytesAndHugeNumbers) {
  // The 10 KiB model value overflows its buffer, and the bytes above 0x7F must pass through
  // unchanged as text.
  std::string text = "[bbox]\nmodel=" + std::string(10 * 1024, 'M') + "\n";
  text += "safe_db_ver=\xc3\xa9t\xe9\n";
  text += "ldws_l=99999999999\nlimit_volt=-99999999999\ngmt=nan\nversion=99999999999999999.1.2\n";
  Put(m_cfg, text);
  EXPECT_EQ(ReadSettingText(m_cfg.c_str(), CFG_MODEL), std::string(19, 'M'));  // 20-byte buffer
  EXPECT_EQ(ReadSettingText(m_cfg.c_str(), CFG_SAFE_DB_VER), "\xc3\xa9t\xe9");
  // Numbers are cut to their 10-byte buffers before they are read.
  EXPECT_EQ(ReadSettingNumber(m_cfg.c_str(), CFG_LDWS_L), 999999999);
  // The 11-digit values lose their tail: the positive one keeps 9 digits and the negative one its
  // sign plus 8 digits, each filling 9 characters before the terminator.
  EXPECT_EQ(ReadSettingNumber(m_cfg.c_str(), CFG_LIMIT_VOLT), -99999999);
  // The version text is cut to 19 characters, as the model is.
  EXPECT_EQ(ReadSettingText(m_cfg.c_str(), CFG_VERSION), "99999999999999999.1");
  // "nan" is parsed as a floating-point NaN, not replaced by the default.
  EXPECT_TRUE(std::isnan(ReadSettingDecimal(m_cfg.c_str(), CFG_GMT)));
}

TEST_F(SettingsFileTest, FactoryPasswordComesFromTheApplicationProfile) {
  // With no companion file and no profile entry the password is empty; once the profile holds a
  // value it is used, and a value in the file overrides the profile.
  EXPECT_EQ(ReadCompanionText(m_ini.c_str(), INI_WIFI_SSPW_1), "");
  ASSERT_TRUE(WriteAppProfileString("Settings", "FactoryWifiPassword", "Pw_0123"));
  EXPECT_EQ(ReadCompanionText(m_ini.c_str(), INI_WIFI_SSPW_1), "Pw_0123");
  Put(m_ini, "[bbox]\nwifi_sspw_1=fromfile1\n");
  EXPECT_EQ(ReadCompanionText(m_ini.c_str(), INI_WIFI_SSPW_1), "fromfile1");
}

TEST_F(SettingsFileTest, WritesReportFailure) {
  Put(m_cfg, "[bbox]\nmodel=L20\n");
  EXPECT_TRUE(WriteSettingNumber(m_cfg.c_str(), CFG_MEM_TYPE, 2));
  EXPECT_TRUE(WriteSettingText(m_cfg.c_str(), CFG_WIFI_SSID_1, "cam_ap"));
  // New keys are appended after the existing lines in the order they were written, each ending in
  // a line feed.
  EXPECT_EQ(Get(m_cfg), "[bbox]\nmodel=L20\nmem_type=2\nwifi_ssid_1=cam_ap\n");
  std::string gone = m_dir + "/gone/bbox.cfg";
  // Writing into a folder that does not exist fails and creates no folder on the way.
  EXPECT_FALSE(WriteSettingNumber(gone.c_str(), CFG_MEM_TYPE, 2));
  EXPECT_FALSE(fs::exists(m_dir + "/gone"));
}

// Normalising removes CR, blank lines and every space or tab, even inside values ("P6 DU" becomes
// "P6DU"), then pads the end with line feeds so the length never changes: the first case shrinks
// from 34 bytes to 24 and gets 10 line feeds. A lone CR counts as a line break.
TEST(NormalizeConfigText, CameraLayout) {
  struct {
    std::string in, out;
  } cases[] = {
      {"[bbox]\r\nmodel = P6 DU\r\n\r\n\r\nmic=1\r\n", "[bbox]\nmodel=P6DU\nmic=1\n" + std::string(10, '\n')},
      {"[bbox]\n\t key=\tv \n", "[bbox]\nkey=v\n\n\n\n\n"},
      {"a=1\rb=2\n", "a=1\nb=2\n"},
      {"", ""},
      {"  \n", "\n\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeConfigText(c.in), c.out) << c.in;
    EXPECT_EQ(NormalizeConfigText(c.in).size(), c.in.size());
  }
}

TEST_F(SettingsFileTest, NormalizeRewritesThroughAPrivateTemporaryFile) {
  const std::string text = "[bbox]\r\nmodel = P6_DU\r\n\r\nvolume=60\r\n";
  Put(m_cfg, text);
  Put(m_cfg + ".temp", "stale text left by a crash, longer than the file itself");
  ASSERT_TRUE(NormalizeConfigFile(m_cfg.c_str()));
  // The 36-byte input normalises to 29 bytes, so 7 line feeds follow; no temporary file remains
  // although a stale, longer one was there before, and the rewritten file has mode 0600.
  EXPECT_EQ(Get(m_cfg), "[bbox]\nmodel=P6_DU\nvolume=60\n" + std::string(text.size() - 29, '\n'));
  EXPECT_FALSE(fs::exists(m_cfg + ".temp"));
  struct stat st;
  ASSERT_EQ(stat(m_cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, NormalizeFailureLeavesTheFileAsItWas) {
  const std::string text = "[bbox]\r\nmodel = P6_DU\r\n";
  Put(m_cfg, text);
  // CI runs as root: a non-empty folder makes the temporary name uncreatable.
  fs::create_directories(m_cfg + ".temp/inner");
  EXPECT_FALSE(NormalizeConfigFile(m_cfg.c_str()));
  EXPECT_EQ(Get(m_cfg), text);
  EXPECT_TRUE(fs::exists(m_cfg + ".temp/inner"));

  // A missing file, a folder and a null path each fail, and the missing file leaves no temporary
  // file behind.
  EXPECT_FALSE(NormalizeConfigFile((m_dir + "/missing.cfg").c_str()));
  EXPECT_FALSE(fs::exists(m_dir + "/missing.cfg.temp"));
  EXPECT_FALSE(NormalizeConfigFile(m_dir.c_str()));  // a folder is no settings file
  EXPECT_FALSE(NormalizeConfigFile(nullptr));
}

}  // namespace
