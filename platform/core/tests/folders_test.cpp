/*
 * Checks the folder helpers: config and cache paths follow XDG_CONFIG_HOME and XDG_CACHE_HOME and
 * their folders get created, MakePrivateTempDir gives an owner-only folder, and the UI language ID
 * comes from the locale variables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"

TEST(Folders, FollowXdgVariablesAndCreateFolders) {
  std::string root = std::string(VANTEL_TEST_WORKDIR) + "/xdg";
  // Removed first, so the directory checks only pass if the calls themselves create the folders.
  std::filesystem::remove_all(root);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  EXPECT_EQ(root + "/config/vantel/config.cfg", VantelConfigFile());
  EXPECT_EQ(root + "/config/vantel/vantel.ini", VantelProfileFile());
  EXPECT_TRUE(std::filesystem::is_directory(root + "/config/vantel"));
  EXPECT_EQ(root + "/cache/vantel", VantelCacheDir());
  EXPECT_TRUE(std::filesystem::is_directory(root + "/cache/vantel"));
}

TEST(Folders, PrivateTempDirIsOwnerOnly) {
  std::string dir = MakePrivateTempDir("vantel-test-");
  ASSERT_FALSE(dir.empty());
  struct stat st;
  ASSERT_EQ(0, stat(dir.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  rmdir(dir.c_str());
}

TEST(Folders, UiLanguageFromLocale) {
  struct Case {
    const char* lang;
    LANGID id;
  } cases[] = {{"ko_KR.UTF-8", 0x0412}, {"en_US.UTF-8", 0x0409}, {"ja_JP.UTF-8", 0x0411},
               {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"zh_HK.UTF-8", 0x0C04},
               {"yue_HK.UTF-8", 0x0C04}, {"C", 0x0409}, {"POSIX", 0x0409}};
  // Cleared so that LANG alone decides each case.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(c.id, GetUserDefaultUILanguage()) << c.lang;
    EXPECT_EQ(c.id, GetUserDefaultLangID()) << c.lang;
  }
  // LC_ALL set to Korean must win over the LANG value left by the last case.
  setenv("LC_ALL", "ko_KR.UTF-8", 1);
  EXPECT_EQ(0x0412, GetUserDefaultUILanguage()) << "LC_ALL comes first";
  unsetenv("LC_ALL");
}
