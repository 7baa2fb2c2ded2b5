// Display-free pieces of the map window.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "webbrowser/browserutil.h"

namespace {

TEST(BrowserUrl, NormalizeTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"maps.html", "http://maps.html"},
      {"C:\\map.html", "file://C:\\map.html"},
      {"https://example.test/a?b", "https://example.test/a?b"},
      {"file:///tmp/x.html", "file:///tmp/x.html"},
      {"about:blank", "about:blank"},
      {"/tmp/map.html", "file:///tmp/map.html"},
      {"", "http://"},
      {"x", "http://x"},
      {"a:", "file://a:"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeBrowserUrl(c.in), c.out) << c.in;
}

// Six decimals, rounded: 126.9779299 becomes 126.977930, and a negative zero keeps its sign.
TEST(BrowserScript, DrawCurrentTextTable) {
  const struct {
    double lat, lon;
    const char* text;
  } cases[] = {
      {37.5660483, 126.9779299, "javascript:DrawCurrent('37.566048', '126.977930')"},
      {0.0, -0.0, "javascript:DrawCurrent('0.000000', '-0.000000')"},
      {-33.8688, 151.2093, "javascript:DrawCurrent('-33.868800', '151.209300')"},
      {90.0, -180.0, "javascript:DrawCurrent('90.000000', '-180.000000')"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDrawCurrentScript(c.lat, c.lon), c.text);
}

// A locale with a ',' decimal point (the install step makes it).
TEST(BrowserScript, DrawCurrentTextIgnoresTheUserLocale) {
  if (!setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps makes it)";
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Proves the ',' locale really took effect, so the check below is not passing only because of
  // the "C" locale.
  EXPECT_STREQ(probe, "1,5");  // the locale is really in force
  EXPECT_EQ(FormatDrawCurrentScript(37.5660483, 126.9779299),
            "javascript:DrawCurrent('37.566048', '126.977930')");
  // EXPECT failures do not return, so the "C" locale is restored even after one and later tests
  // see the usual decimal point.
  setlocale(LC_ALL, "C");
}

TEST(BrowserFolders, RuntimeScanTakesTheFirstFourNumberFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(VANTEL_TEST_WORKDIR) / "runtime";
  fs::remove_all(root);
  fs::create_directories(root / "Application");
  EXPECT_EQ(FindRuntimeFolderOnDisk((root / "missing").string()), "");
  EXPECT_EQ(FindRuntimeFolderOnDisk((root / "Application").string()), "");
  fs::create_directories(root / "Application" / "SetupMetrics");
  fs::create_directories(root / "Application" / "1.2.3");
  std::ofstream((root / "Application" / "9.9.9.9").string()) << "a file, not a folder";
  EXPECT_EQ(FindRuntimeFolderOnDisk((root / "Application").string()), "");
  fs::create_directories(root / "Application" / "120.0.2210.91");
  EXPECT_EQ(FindRuntimeFolderOnDisk((root / "Application").string()),
            (root / "Application" / "120.0.2210.91").string());
  EXPECT_EQ(FindRuntimeFolderOnDisk((root / "Application/").string()),
            (root / "Application" / "120.0.2210.91").string());
  EXPECT_EQ(FindWebViewRuntimeFolder(), "");
}

TEST(BrowserFolders, UserDataFolderIsMadeUnderTheDataHome) {
  const std::string home = std::string(VANTEL_TEST_WORKDIR) + "/xdg-data";
  std::filesystem::remove_all(home);
  // XDG_DATA_HOME stays set for the rest of the test program.
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  EXPECT_EQ(WebViewUserDataFolder(), home + "/Korvane/KorvaneData");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/Korvane/KorvaneData"));
}

}  // namespace
