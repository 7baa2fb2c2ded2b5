// The map pages: which one a language gets, how the profile's service
// address and key are checked and put in, and that no key lives in the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/folders.h"
#include "platform/profile.h"
#include "webbrowser/mappages.h"

namespace {

namespace fs = std::filesystem;

// The whole file into text, by its size; false when it cannot be read.
bool ReadWhole(const fs::path& path, std::string* text) {
  std::error_code error;
  // The error_code form reports a missing file as false instead of throwing.
  const uintmax_t size = fs::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return false;
  text->resize(size);
  const auto want = static_cast<std::streamsize>(size);
  // A file that shrinks between sizing and reading gives a short gcount and so false.
  return in.read(text->data(), want) && in.gcount() == want;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened yields an empty string, not an error.
  text << in.rdbuf();
  return text.str();
}

// The keys the demo set-up writes, read from that script (the only place
// they may appear).
std::map<std::string, std::string> ScriptEntries() {
  const std::string script = ReadFile(fs::path(VANTEL_SOURCE_DIR) / "scripts" / "map-profile");
  std::map<std::string, std::string> entries;
  for (size_t at = script.find("\"Page"); at != std::string::npos; at = script.find("\"Page", at + 1)) {
    size_t equals = script.find('=', at);
    size_t close = script.find('"', at + 1);
    if (equals == std::string::npos || close == std::string::npos || equals > close) continue;
    entries[script.substr(at + 1, equals - at - 1)] = script.substr(equals + 1, close - equals - 1);
  }
  return entries;
}

class MapProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with a fresh, empty config folder that XDG_CONFIG_HOME points at.
    config_ = fs::path(VANTEL_TEST_WORKDIR) / "config";
    fs::remove_all(config_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  fs::path config_;
};

TEST(MapPages, PageByLanguageVariable) {
  const struct {
    const char* lang;
    int page;
  } cases[] = {
      {"zh_CN.UTF-8", 358}, {"zh_TW.UTF-8", 358}, {"zh_HK.UTF-8", 358}, {"ko_KR.UTF-8", 195},
      {"en_US.UTF-8", 195}, {"ja_JP.UTF-8", 195}, {"C", 195},
  };
  // With LC_ALL and LC_MESSAGES gone, LANG alone decides the UI language; the mask keeps the low
  // ten bits that MapPageForLanguage compares with 4.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(MapPageForLanguage(GetUserDefaultUILanguage() & 0x3FF), c.page) << c.lang;
  }
  unsetenv("LANG");
}

TEST(MapPages, KeyAndAddressChecks) {
  const struct {
    const char* key;
    bool usable;
  } keys[] = {
      {"abcXYZ019_-", true},  {"", false},          {"ab\"cd", false},  {"ab'cd", false},
      {"<script>", false},    {"a b", false},       {"a&b", false},     {"key\n", false},
      {"a/b", false},         {"\xC3\xA9t\xC3\xA9", false},
  };
  for (const auto& k : keys) EXPECT_EQ(IsUsableMapKey(k.key), k.usable) << k.key;
  const struct {
    const char* url;
    bool usable;
  } urls[] = {
      {"https://127.0.0.1:9", true},
      {"https://maps.example.test", true},
      {"http://maps.example.test", false},
      {"https://", false},
      {"", false},
      {"HTTPS://maps.example.test", false},
      {"https://a\"onload=\"x", false},
      {"https://a'b", false},
      {"https://a<b", false},
      {"https://a>b", false},
      {"https://a b", false},
      {"https://a\tb", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& u : urls) EXPECT_EQ(IsUsableMapUrl(u.url), u.usable) << u.url;
}

TEST(MapPages, FilledPagesKeepTheScriptElementInItsOrder) {
  bool withService = false;
  std::string page195 =
      FillMapPage(EmbeddedMapPage(195), "https://127.0.0.1:9", "Key_1-a", &withService);
  EXPECT_TRUE(withService);
  EXPECT_NE(page195.find("<script async defer src=\"https://127.0.0.1:9/maps/api/js?sensor=false"
                         "&amp;key=Key_1-a&amp;callback=initMap\"></script>"),
            std::string::npos);
  // No "{{" left means every placeholder was replaced, not only the two looked for above.
  EXPECT_EQ(page195.find("{{"), std::string::npos);
  std::string page358 = FillMapPage(EmbeddedMapPage(358), "https://127.0.0.1:9", "K2", &withService);
  EXPECT_TRUE(withService);
  EXPECT_NE(page358.find("src=\"https://127.0.0.1:9/api?v=2.0&amp;ak=K2\""), std::string::npos);
  EXPECT_EQ(page358.find("{{"), std::string::npos);
  // Ids beside the two pages have no page, and LoadMapPage turns that into an empty string.
  EXPECT_EQ(EmbeddedMapPage(196), nullptr);
  EXPECT_EQ(LoadMapPage(0), "");
}

TEST(MapPages, WithoutAUsableAddressOrKeyThePageHasNoServiceScript) {
  const struct {
    const char* url;
    const char* key;
  } cases[] = {
      {"", "Key1"},
      {"http://127.0.0.1:9", "Key1"},
      {"https://127.0.0.1:9\"><script>alert(1)</script>", "Key1"},
      {"https://127.0.0.1:9", ""},
      {"https://127.0.0.1:9", "Key1\"><script>alert(1)</script>"},
  };
  for (int id : {195, 358}) {
    for (const auto& c : cases) {
      // Set to true first, so the check proves FillMapPage wrote false.
      bool withService = true;
      std::string page = FillMapPage(EmbeddedMapPage(id), c.url, c.key, &withService);
      EXPECT_FALSE(withService);
      EXPECT_EQ(page.find("src="), std::string::npos) << id << " " << c.url << " " << c.key;
      EXPECT_EQ(page.find("{{"), std::string::npos);
      // The draw function and the map canvas lie outside the cut service block and survive the
      // cut.
      EXPECT_NE(page.find("function DrawCurrent(x, y)"), std::string::npos);
      EXPECT_NE(page.find("id=\"map-canvas\""), std::string::npos);
    }
  }
}

TEST_F(MapProfileTest, PagesAreFilledFromTheProfile) {
  ASSERT_TRUE(WriteAppProfileString("Map", "Page195Url", "https://127.0.0.1:9"));
  ASSERT_TRUE(WriteAppProfileString("Map", "Page195Key", "Abc-195_key"));
  ASSERT_TRUE(WriteAppProfileString("Map", "Page358Url", "http://127.0.0.1:9"));
  ASSERT_TRUE(WriteAppProfileString("Map", "Page358Key", "Abc358"));
  std::string page195 = LoadMapPage(195);
  EXPECT_NE(page195.find("key=Abc-195_key&amp;callback=initMap"), std::string::npos);
  std::string page358 = LoadMapPage(358);  // http is refused: no service script
  EXPECT_EQ(page358.find("src="), std::string::npos);
  // The refused page must not carry the key anywhere, not just leave out the script.
  EXPECT_EQ(page358.find("Abc358"), std::string::npos);
}

TEST_F(MapProfileTest, SetupScriptWritesOnlyMissingEntries) {
  const std::map<std::string, std::string> entries = ScriptEntries();
  ASSERT_EQ(entries.size(), 4u);
  // Only the lengths are checked, so the key values stay out of this test's messages.
  EXPECT_EQ(entries.at("Page195Key").size(), 39u);
  EXPECT_EQ(entries.at("Page358Key").size(), 32u);
  ASSERT_TRUE(WriteAppProfileString("Info", "TargetFolder", "/media/out"));
  // Written in lower case: the lookup below finds it as Page358Key, and the script must leave it
  // alone.
  ASSERT_TRUE(WriteAppProfileString("map", "page358key", "OwnKey"));
  const std::string cmd = std::string(VANTEL_SOURCE_DIR) + "/scripts/map-profile '" +
                          VantelProfileFile() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The second run proves the script only adds entries that are missing: Page195Key is counted
  // once below.
  ASSERT_EQ(std::system(cmd.c_str()), 0);  // a second run changes nothing
  EXPECT_EQ(GetAppProfileString("Info", "TargetFolder", ""), "/media/out");
  EXPECT_EQ(GetAppProfileString("Map", "Page358Key", ""), "OwnKey");
  for (const char* name : {"Page195Url", "Page195Key", "Page358Url"})
    EXPECT_EQ(GetAppProfileString("Map", name, ""), entries.at(name)) << name;
  const std::string text = ReadFile(VantelProfileFile());
  EXPECT_EQ(text.find(entries.at("Page358Key")), std::string::npos);
  size_t count = 0;
  for (size_t at = text.find("Page195Key"); at != std::string::npos; at = text.find("Page195Key", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  EXPECT_NE(LoadMapPage(195).find("key=" + entries.at("Page195Key") + "&amp;"), std::string::npos);
}

// The keys live in the profile only: no source, page or built file of the
// map, the viewer or the platform layer carries them.
TEST(MapPages, NoKeyInTheSourcesOrTheBuild) {
  const std::map<std::string, std::string> entries = ScriptEntries();
  ASSERT_EQ(entries.size(), 4u);
  const char* const names[] = {"Page195Key", "Page358Key"};
  const std::string keys[] = {entries.at(names[0]), entries.at(names[1])};
  std::vector<fs::path> files;
  for (const char* dir : {"modules_webbrowser", "viewer", "platform"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VANTEL_SOURCE_DIR) / dir))
      if (e.is_regular_file()) files.push_back(e.path());
  // VANTEL_BUILT_FILES expands to a list of built file paths.
  for (const char* built : {VANTEL_BUILT_FILES}) files.push_back(built);
#ifdef VANTEL_PROGRAM_FILE
  files.push_back(VANTEL_PROGRAM_FILE);  // the viewer program, which loads the pages
#endif
  // Guards against an empty or tiny list passing the search trivially.
  EXPECT_GT(files.size(), 10u);
  // The built files are large: each is read in one go and searched by a
  // skipping search, which touches a fraction of its bytes.
  const std::boyer_moore_horspool_searcher<std::string::const_iterator> searchers[] = {
      {keys[0].begin(), keys[0].end()}, {keys[1].begin(), keys[1].end()}};
  std::string text;
  for (const fs::path& file : files) {
    // One text buffer is reused for every file; ASSERT stops the test at the first file that
    // cannot be read.
    ASSERT_TRUE(ReadWhole(file, &text)) << file;
    for (size_t k = 0; k < 2; ++k)
      EXPECT_TRUE(std::search(text.cbegin(), text.cend(), searchers[k]) == text.cend())
          << file << " holds " << names[k];
  }
}

TEST(MapPages, ResourceUrlNamesTheProgram) {
  EXPECT_EQ(MakeResourceUrl("/opt/vantel/bin/vantel", 195), "res:///opt/vantel/bin/vantel/195");
  std::string url = GetResourceUrl(358);
  EXPECT_EQ(url.rfind("res:///", 0), 0u);
  // The running test program's own path ends in webbrowser_util_test, so the id follows it.
  EXPECT_NE(url.find("webbrowser_util_test/358"), std::string::npos);
}

}  // namespace
