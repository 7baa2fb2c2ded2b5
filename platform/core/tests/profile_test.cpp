/*
 * Tests the private-profile functions on files written byte for byte into the test work folder.
 * The read tests cover name matching, quoting, defaults, buffer cutting and name lists. The write
 * tests compare the whole file afterwards, so any change in line order, spacing or line ends
 * fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/profile.h"

namespace {

std::string WorkFile(const std::string& name) {
  std::filesystem::create_directories(VANTEL_TEST_WORKDIR);
  return std::string(VANTEL_TEST_WORKDIR) + "/" + name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Get(const std::string& file, const char* section, const char* key, const char* def,
                DWORD size = 256, DWORD* count = nullptr) {
  // The size argument must not exceed 256, the length of this buffer.
  char buf[256];
  memset(buf, 'x', sizeof buf);
  DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, file.c_str());
  if (count) *count = n;
  // Keeps exactly the reported bytes, so list results keep their embedded NULs.
  return std::string(buf, n);
}

// Holds the cases the read tests need: a leading comment line, a padded "3 ", a later lower-case
// duplicate key, quoted values, an empty value, and a second header [BBOX] that differs only in
// case.
const std::string kIni =
    "; camera settings\n"
    "[bbox]\n"
    "Volume = 3 \n"
    "name=\"My Car\"\n"
    "quoted='x'\n"
    "half=\"open\n"
    "empty=\n"
    "volume=9\n"
    "\n"
    "[BBOX]\n"
    "other=1\n"
    "[info]\n"
    "TargetFolder=/home/me/videos\n";

struct ReadCase {
  const char* what;
  const char* section;
  const char* key;
  const char* def;
  const char* expected;
};

TEST(Profile, ReadsValuesAsWindowsDoes) {
  std::string file = WorkFile("read.ini");
  WriteBytes(file, kIni);
  const ReadCase cases[] = {
      {"plain key, blanks trimmed", "bbox", "Volume", "d", "3"},
      {"names are case-insensitive", "BBox", "VOLUME", "d", "3"},
      {"first key wins", "bbox", "volume", "d", "3"},
      {"double quotes stripped", "bbox", "name", "d", "My Car"},
      {"single quotes stripped", "bbox", "quoted", "d", "x"},
      {"unpaired quote kept", "bbox", "half", "d", "\"open"},
      {"empty value is not the default", "bbox", "empty", "d", ""},
      {"first section wins", "bbox", "other", "none", "none"},
      {"missing key gives default", "bbox", "nothing", "dflt", "dflt"},
      {"missing section gives default", "cfg", "Volume", "dflt", "dflt"},
      {"default loses trailing blanks", "cfg", "Volume", "dflt  ", "dflt"},
      {"null default is empty", "cfg", "Volume", nullptr, ""},
      {"later section", "Info", "targetfolder", "", "/home/me/videos"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(c.expected, Get(file, c.section, c.key, c.def)) << c.what;
}

TEST(Profile, MissingFileGivesDefault) {
  EXPECT_EQ("abc", Get(WorkFile("does-not-exist.ini"), "bbox", "x", "abc"));
  EXPECT_EQ(7u, GetPrivateProfileIntA("bbox", "x", 7, WorkFile("does-not-exist.ini").c_str()));
}

TEST(Profile, ValueIsCutToTheBuffer) {
  std::string file = WorkFile("cut.ini");
  WriteBytes(file, "[s]\nk=abcdefgh\n");
  DWORD n = 0;
  // Size 5 leaves room for four characters plus the NUL, and the count is 4.
  EXPECT_EQ("abcd", Get(file, "s", "k", "", 5, &n));
  EXPECT_EQ(4u, n);
  char buf[5];
  GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, file.c_str());
  EXPECT_EQ('\0', buf[4]);
  // A zero size writes nothing and returns 0.
  EXPECT_EQ(0u, GetPrivateProfileStringA("s", "k", "", buf, 0, file.c_str()));
}

TEST(Profile, ListsSectionsAndKeys) {
  std::string file = WorkFile("list.ini");
  WriteBytes(file, kIni);
  // The three names, each ending in NUL, make 15 bytes; the final extra NUL is outside the count.
  EXPECT_EQ(std::string("bbox\0BBOX\0info\0", 15), Get(file, nullptr, nullptr, ""));
  // TargetFolder is the only key in [info].
  EXPECT_EQ(std::string("TargetFolder\0", 13), Get(file, "info", nullptr, ""));
}

TEST(Profile, ReadsIntegers) {
  std::string file = WorkFile("int.ini");
  WriteBytes(file, "[s]\na=42\nb=-3\nc=12abc\nd=\n");
  EXPECT_EQ(42u, GetPrivateProfileIntA("s", "a", 0, file.c_str()));
  // The -3 parsed by strtol comes back converted to UINT.
  EXPECT_EQ(static_cast<UINT>(-3), GetPrivateProfileIntA("s", "b", 0, file.c_str()));
  EXPECT_EQ(12u, GetPrivateProfileIntA("s", "c", 0, file.c_str()));
  // An empty value gives the default, like a missing key.
  EXPECT_EQ(5u, GetPrivateProfileIntA("s", "d", 5, file.c_str()));
}

TEST(Profile, NulPaddedCrlfFile) {
  // As copied off a card: CRLF lines, then the rest of the block as NULs,
  // with stale text behind the first NUL that must not be seen.
  std::string file = WorkFile("card.cfg");
  std::string text = "[bbox]\r\nwifi_ssid=car\r\nvolume=2\r\n";
  // Forty NUL bytes, then text that a reader stopping at the first NUL must never see.
  std::string bytes = text + std::string(40, '\0') + "stale=1\r\n" + std::string(20, '\0');
  WriteBytes(file, bytes);
  EXPECT_EQ("car", Get(file, "bbox", "wifi_ssid", ""));
  EXPECT_EQ("2", Get(file, "bbox", "volume", ""));
  EXPECT_EQ("-", Get(file, "bbox", "stale", "-"));

  ASSERT_TRUE(WritePrivateProfileStringA("bbox", "language", "en", file.c_str()));
  // The rewritten file keeps CRLF on every line and loses the NUL tail, since only the text before
  // the first NUL was read.
  EXPECT_EQ("[bbox]\r\nwifi_ssid=car\r\nvolume=2\r\nlanguage=en\r\n", ReadBytes(file));
}

struct WriteCase {
  const char* what;
  const char* before;  // null: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST(Profile, WritesKeepOtherLinesInOrder) {
  const WriteCase cases[] = {
      {"new file", nullptr, "Info", "TargetFolder", "/v", "[Info]\nTargetFolder=/v\n"},
      {"replace in place", "# top\n[a]\nx=1\ny = 2\nz=3\n[b]\ny=9\n", "A", "Y", "5",
       "# top\n[a]\nx=1\nY=5\nz=3\n[b]\ny=9\n"},
      {"append at the section's end", "[a]\nx=1\n\n[b]\ny=9\n", "a", "new", "v",
       "[a]\nx=1\nnew=v\n\n[b]\ny=9\n"},
      {"new section at the end", "[a]\nx=1\n", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
      {"last line without newline", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
      {"delete a key", "[a]\nx=1\ny=2\n[b]\nx=3\n", "a", "x", nullptr, "[a]\ny=2\n[b]\nx=3\n"},
      {"delete a section", "[a]\nx=1\n[b]\ny=2\n[c]\nz=3\n", "b", nullptr, nullptr, "[a]\nx=1\n[c]\nz=3\n"},
      {"empty value", "[a]\nx=1\n", "a", "x", "", "[a]\nx=\n"},
      {"unrelated text kept", "junk line\n[a]\n;comment\nx=1\n", "a", "x", "2",
       "junk line\n[a]\n;comment\nx=2\n"},
  };
  int n = 0;
  for (const WriteCase& c : cases) {
    std::string file = WorkFile("write" + std::to_string(n++) + ".ini");
    // Removed so that a null before really means no file.
    std::filesystem::remove(file);
    if (c.before) WriteBytes(file, c.before);
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str())) << c.what;
    EXPECT_EQ(c.after, ReadBytes(file)) << c.what;
  }
}

TEST(Profile, WriteLeavesNoTemporaryFiles) {
  std::string dir = WorkFile("atomic");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string file = dir + "/s.ini";
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", std::to_string(i).c_str(), file.c_str()));
  int files = 0;
  // Only the profile may remain; a leftover temporary file would raise the count.
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(1, files);
  EXPECT_EQ("4", Get(file, "s", "k", ""));
}

TEST(Profile, AFolderIsNoProfile) {
  std::string dir = WorkFile("folder.ini");
  std::filesystem::create_directories(dir);
  EXPECT_EQ("def", Get(dir, "s", "k", "def"));
  // The temporary file is made next to the folder, but a file cannot be renamed over a folder, so
  // the call fails and the folder stays.
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", dir.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(Profile, WriteIntoMissingFolderFails) {
  // mkstemp cannot create its file in a folder that does not exist.
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", WorkFile("no/such/dir/x.ini").c_str()));
}

}  // namespace
