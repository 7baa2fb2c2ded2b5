// The viewer configuration file: defaults, stored values, damaged places, and
// the save traces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"
#include "viewerconfig.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR bytes, so the whole-file comparisons below see exactly the bytes that were
// saved.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates on open, so each StoredValues case replaces the previous case's text instead of adding
// to it.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Each test gets its own $XDG_CONFIG_HOME.
class ConfigTest : public ::testing::Test {
 protected:
  // With XDG_CONFIG_HOME pointing at a fresh private folder, the code under test uses
  // home_/vantel/config.cfg, which folder_ and file_ spell out for the checks; that folder does
  // not exist yet.
  void SetUp() override {
    home_ = MakePrivateTempDir("vantel-config-");
    ASSERT_FALSE(home_.empty());
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    folder_ = home_ + "/vantel";
    file_ = folder_ + "/config.cfg";
  }
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  std::string home_, folder_, file_;
};

void ExpectDefaults(const tViewerConfig& c) {
  EXPECT_EQ(1, c.brightness);
  EXPECT_EQ(50, c.volume);
  for (int ch = 0; ch < 5; ++ch) EXPECT_EQ(0, c.mirror[ch]) << ch;
}

// The load alone creates both the folder and a zero-length file before it reads.
TEST_F(ConfigTest, FirstStartMakesTheFolderAndAnEmptyFile) {
  ASSERT_FALSE(fs::exists(folder_));
  tViewerConfig c = LoadViewerConfigFile();
  ExpectDefaults(c);
  EXPECT_TRUE(fs::is_directory(folder_));
  ASSERT_TRUE(fs::is_regular_file(file_));
  EXPECT_EQ(0u, fs::file_size(file_));
}

TEST_F(ConfigTest, StoredValues) {
  // Mirror expectations follow the C remainder by 4: video_flip2=6 gives 2, video_flip4=7 gives 3,
  // -1 stays -1. Values longer than nine characters keep their first nine, so 99999999999 reads
  // 999999999 and -2000000000 reads -20000000; text atoi cannot parse gives 0. The NUL case passes
  // its length, 32, so the string keeps the NUL and what follows it; reading stops there and
  // volume stays 50.
  const struct {
    const char* what;
    std::string text;
    int brightness, volume;
    int mirror[5];
  } cases[] = {
      {"as stored", "[config]\nbrightness=-3\nvolume=150\nvideo_flip2=6\nvideo_flip1=-1\nvideo_flip4=7\n",
       -3, 150, {0, -1, 2, 0, 3}},
      {"out of range stays for the slider", "[config]\nbrightness=9\nvolume=-7\n", 9, -7, {}},
      {"-200 reads as missing", "[config]\nbrightness=-200\nvolume=-200\n", 1, 50, {}},
      {"missing keys", "[config]\nvideo_flip0=3\n", 1, 50, {3, 0, 0, 0, 0}},
      {"other section", "[other]\nbrightness=4\nvolume=4\n", 1, 50, {}},
      {"empty file", "", 1, 50, {}},
      {"not numbers", "[config]\nbrightness=abc\nvolume=  -3 \nvideo_flip3=x\n", 0, -3, {}},
      {"cut to nine characters", "[config]\nbrightness=99999999999\nvolume=-2000000000\n", 999999999,
       -20000000, {}},
      {"CRLF and case", "[CONFIG]\r\nBrightness=2\r\nVOLUME=10\r\nVideo_Flip0=5\r\n", 2, 10, {1, 0, 0, 0, 0}},
      {"NUL ends the text", std::string("[config]\nbrightness=3\n\0volume=7\n", 32), 3, 50, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(folder_);
    WriteAll(file_, c.text);
    tViewerConfig got = LoadViewerConfigFile();
    EXPECT_EQ(c.brightness, got.brightness);
    EXPECT_EQ(c.volume, got.volume);
    for (int ch = 0; ch < 5; ++ch) EXPECT_EQ(c.mirror[ch], got.mirror[ch]) << "channel " << ch;
  }
}

// No folder or file is made first, so the save alone must produce them. The mirrors (ch + 1) % 4
// are 1, 2, 3, 0, 1, and the file holds each key in the order the save writes it.
TEST_F(ConfigTest, SaveThenLoad) {
  tViewerConfig saved;
  saved.brightness = -4;
  saved.volume = 77;
  for (int ch = 0; ch < 5; ++ch) saved.mirror[ch] = (ch + 1) % 4;
  SaveViewerConfigFile(saved);
  tViewerConfig got = LoadViewerConfigFile();
  EXPECT_EQ(-4, got.brightness);
  EXPECT_EQ(77, got.volume);
  for (int ch = 0; ch < 5; ++ch) EXPECT_EQ(saved.mirror[ch], got.mirror[ch]);
  EXPECT_EQ("[config]\nbrightness=-4\nvolume=77\nvideo_flip0=1\nvideo_flip1=2\nvideo_flip2=3\n"
            "video_flip3=0\nvideo_flip4=1\n",
            ReadAll(file_));
}

// The existing volume line is rewritten in place under its section, and both the comment line and
// the other section survive.
TEST_F(ConfigTest, SaveKeepsOtherLines) {
  fs::create_directories(folder_);
  WriteAll(file_, "; note\n[config]\nvolume=3\n[keep]\na=b\n");
  SaveViewerConfigFile(tViewerConfig{});
  std::string text = ReadAll(file_);
  EXPECT_NE(std::string::npos, text.find("; note\n[config]\nvolume=50\n")) << text;
  EXPECT_NE(std::string::npos, text.find("[keep]\na=b\n")) << text;
}

// Two saves give the same three lines twice, because the mirror values are never traced.
TEST_F(ConfigTest, SaveTracesOnStandardOutput) {
  tViewerConfig c;
  c.brightness = -5;
  c.volume = 0;
  testing::internal::CaptureStdout();
  SaveViewerConfigFile(c);
  SaveViewerConfigFile(c);
  EXPECT_EQ("SaveConfig\nBrightness => -5\nVolume => 0\nSaveConfig\nBrightness => -5\nVolume => 0\n",
            testing::internal::GetCapturedStdout());
}

// Both ways of splitting the same path, and a load, leave an existing file's text untouched.
TEST_F(ConfigTest, ExistingFileIsNeverTruncated) {
  fs::create_directories(folder_);
  WriteAll(file_, "[config]\nbrightness=-2\n");
  EnsureFileExists("", file_.c_str());
  EnsureFileExists(folder_.c_str(), "/config.cfg");
  EXPECT_EQ("[config]\nbrightness=-2\n", ReadAll(file_));
  EXPECT_EQ(-2, LoadViewerConfigFile().brightness);
  EXPECT_EQ("[config]\nbrightness=-2\n", ReadAll(file_));
  // Folder and name are joined as they stand.
  EnsureFileExists(folder_.c_str(), "/new.cfg");
  EXPECT_TRUE(fs::is_regular_file(folder_ + "/new.cfg"));
  // A name whose parent folder is missing creates nothing, not even that folder.
  EnsureFileExists(home_.c_str(), "/missing/x.cfg");
  EXPECT_FALSE(fs::exists(home_ + "/missing"));
}

// With a folder at the file's path, loading reads defaults and the save fails without replacing
// the folder.
TEST_F(ConfigTest, AFolderInTheFilesPlaceGivesDefaults) {
  fs::create_directories(file_);
  ExpectDefaults(LoadViewerConfigFile());
  tViewerConfig c;
  c.brightness = 3;
  SaveViewerConfigFile(c);
  EXPECT_TRUE(fs::is_directory(file_));
  ExpectDefaults(LoadViewerConfigFile());
  // No temporary files left behind by the failed writes.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
}

// With a plain file where the folder belongs, loading falls back to defaults and the save leaves
// that file's text as it was.
TEST_F(ConfigTest, AFileInTheFoldersPlaceGivesDefaults) {
  WriteAll(folder_, "not a folder");
  ExpectDefaults(LoadViewerConfigFile());
  tViewerConfig c;
  c.volume = 9;
  SaveViewerConfigFile(c);
  EXPECT_EQ("not a folder", ReadAll(folder_));
}

// The folder opens for reading on glibc, yet the regular-file check makes FileExists return false
// for it.
TEST_F(ConfigTest, FileExistsOnlyForRegularFiles) {
  fs::create_directories(folder_);
  WriteAll(file_, "x");
  EXPECT_TRUE(FileExists(file_.c_str()));
  EXPECT_FALSE(FileExists(folder_.c_str()));
  EXPECT_FALSE(FileExists((folder_ + "/absent").c_str()));
  EXPECT_FALSE(FileExists(nullptr));
}

}  // namespace
