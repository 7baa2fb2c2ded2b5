// Choosing the language module: the UI language, ./setting.cfg, and modules
// that do not load.
#include <gtest/gtest.h>

#include "langstrings.h"
#include "testenv.h"

namespace {

// kFolder makes setting.cfg a directory, which LoadLanguage's stat still accepts, so the profile
// read falls back to its default.
enum Setting { kNoFile, kFile, kFolder };

// One run of LoadLanguage: the locale environment, the state of ./setting.cfg, and the module and
// UI language id it must end with.
struct LanguageCase {
  const char* var;        // LANG or LC_ALL, null: none set
  const char* locale;
  Setting setting;
  std::string fileText;   // setting.cfg's bytes when kFile
  const wchar_t* module;  // expected module file name
  WORD uiLanguage;
};

// Builds the trace label. Only the first 40 bytes of the setting file are shown, which keeps the
// 5000-byte case short.
std::string Describe(const LanguageCase& c) {
  std::string text = std::string(c.var ? c.var : "(none)") + "=" + (c.locale ? c.locale : "");
  if (c.setting == kFolder) text += ", setting.cfg is a folder";
  if (c.setting == kFile) text += ", setting.cfg \"" + c.fileText.substr(0, 40) + "\"";
  return text;
}

// The smallest file that sets the language key in the setting section.
std::string Setting_(const std::string& value) { return "[setting]\nlanguage=" + value + "\n"; }

class LanguageTest : public ::testing::Test {
 protected:
  // Frees the module and restores the default module folder and locale, so a failing assertion
  // cannot carry state into the next test.
  void TearDown() override {
    if (g_hLangModule) FreeLibrary(g_hLangModule);
    g_hLangModule = nullptr;
    SetLangModuleFolder("");
    SetLocale(nullptr, nullptr);
  }
};

TEST_F(LanguageTest, ModuleByLocaleAndSettingFile) {
  // Without a file, the UI language id (18, 17, 4 or 9) picks the module, and a file without the
  // key reads the default "yue". Values are compared exactly, so "KR" and "" fall to English. The
  // 5000 k's are cut by the 1024-byte buffer to 1023 k's, which also gives English. Section and
  // key names match whatever their case, and a CR before the line end is no bar. Text after a NUL
  // is not read.
  const LanguageCase cases[] = {
      // No setting file: the UI language decides; nothing picks Cantonese.
      {"LANG", "ko_KR.UTF-8", kNoFile, "", L"qvt_lang.so", 18},
      {"LANG", "ja_JP.UTF-8", kNoFile, "", L"qvt_lang_jp.so", 17},
      {"LANG", "zh_CN.UTF-8", kNoFile, "", L"qvt_lang_zh.so", 4},
      {"LANG", "zh_TW.UTF-8", kNoFile, "", L"qvt_lang_zh.so", 4},
      {"LANG", "yue_HK.UTF-8", kNoFile, "", L"qvt_lang_zh.so", 4},
      {"LANG", "en_US.UTF-8", kNoFile, "", L"qvt_lang_en.so", 9},
      {"LANG", "C", kNoFile, "", L"qvt_lang_en.so", 9},
      {nullptr, nullptr, kNoFile, "", L"qvt_lang_en.so", 9},
      {"LC_ALL", "ja_JP.UTF-8", kNoFile, "", L"qvt_lang_jp.so", 17},
      // Without the key or the section: Cantonese whatever the locale.
      {"LANG", "ko_KR.UTF-8", kFile, "[setting]\n", L"qvt_lang_yue.so", 18},
      {"LANG", "ja_JP.UTF-8", kFile, "[other]\nlanguage=kr\n", L"qvt_lang_yue.so", 17},
      {"LANG", "en_US.UTF-8", kFile, "language=kr\n", L"qvt_lang_yue.so", 9},
      {"LANG", "en_US.UTF-8", kFile, "", L"qvt_lang_yue.so", 9},
      {"LANG", "ko_KR.UTF-8", kFolder, "", L"qvt_lang_yue.so", 18},
      // The value, case-sensitively.
      {"LANG", "en_US.UTF-8", kFile, Setting_("kr"), L"qvt_lang.so", 9},
      {"LANG", "ko_KR.UTF-8", kFile, Setting_("KR"), L"qvt_lang_en.so", 18},
      {"LANG", "ko_KR.UTF-8", kFile, Setting_(""), L"qvt_lang_en.so", 18},
      {"LANG", "ko_KR.UTF-8", kFile, Setting_("jp"), L"qvt_lang_jp.so", 18},
      {"LANG", "ko_KR.UTF-8", kFile, Setting_("zh"), L"qvt_lang_zh.so", 18},
      {"LC_ALL", "ja_JP.UTF-8", kFile, Setting_("yue"), L"qvt_lang_yue.so", 17},
      {"LANG", "ko_KR.UTF-8", kFile, Setting_(std::string(5000, 'k')), L"qvt_lang_en.so", 18},
      {"LANG", "ko_KR.UTF-8", kFile, "[SETTING]\r\nLanguage=jp\r\n", L"qvt_lang_jp.so", 18},
      // The first NUL ends the text.
      {"LANG", "ko_KR.UTF-8", kFile, std::string("[setting]\nlanguage=zh\n\0language=jp\n", 35),
       L"qvt_lang_zh.so", 18},
      {"LANG", "ko_KR.UTF-8", kFile, std::string("\0[setting]\nlanguage=zh\n", 23), L"qvt_lang_yue.so", 18},
      {"LANG", "ko_KR.UTF-8", kFile, std::string("\x7f" "ELF\x02\x01\x01\0\0\xff\xfe[\n=\x80\x81", 16),
       L"qvt_lang_yue.so", 18},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    TempWorkDir work;
    // The locale is set before LoadLanguage, whose UI language follows these variables, as the
    // expected ids show.
    SetLocale(c.var, c.locale);
    if (c.setting == kFile) WriteFile("setting.cfg", c.fileText);
    if (c.setting == kFolder) fs::create_directory("setting.cfg");

    LoadLanguage();
    EXPECT_EQ(c.uiLanguage, g_wUiLanguage);
    // ASSERT stops the test at the first case that loads no module, because the handle comparison
    // below needs one.
    ASSERT_NE(nullptr, g_hLangModule);
    // The same file loaded again gives the same handle.
    HMODULE expected = LoadLibraryW(c.module);
    EXPECT_EQ(expected, g_hLangModule);
    // Both loads are freed: one FreeLibrary for each LoadLibraryW.
    FreeLibrary(expected);
    FreeLibrary(g_hLangModule);
    g_hLangModule = nullptr;
  }
}

// "xx" matches no known value, so it gets the English module; the title tells the five modules
// apart.
TEST_F(LanguageTest, EachModuleSpeaksItsLanguage) {
  const struct {
    const char* value;
    const char* title;  // 1107, the settings dialog's title
  } cases[] = {{"kr", "블랙박스 설정"}, {"xx", "Dashcam settings"}, {"jp", "ドライブレコーダー設定"},
               {"zh", "行车记录仪设置"}, {"yue", "車Cam設定"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TempWorkDir work;
    SetLocale("LANG", "ko_KR.UTF-8");
    WriteFile("setting.cfg", Setting_(c.value));
    LoadLanguage();
    EXPECT_EQ(wxString::FromUTF8(c.title), LoadLangString(g_hLangModule, IDS_SETTINGS_TITLE));
    FreeLibrary(g_hLangModule);
    g_hLangModule = nullptr;
  }
}

// Copies a built module into folder under name.
void CopyModule(const char* builtName, const std::string& folder, const char* name) {
  // Copies from LangModuleFolder(), the folder of the built modules, replacing any file of that
  // name.
  fs::copy_file(LangModuleFolder() + "/" + builtName, folder + "/" + name,
                fs::copy_options::overwrite_existing);
}

// Each case leaves the English module broken or missing under an en_US locale. The load must then
// give a null handle, while texts still come from the own Korean table.
TEST_F(LanguageTest, ModulesThatDoNotLoadLeaveKoreanTexts) {
  const std::string builtFolder = LangModuleFolder();
  struct Case {
    const char* what;
    void (*make)(const std::string& folder);
  } cases[] = {
      {"absent", [](const std::string&) {}},
      {"not ELF", [](const std::string& f) { WriteFile(f + "/qvt_lang_en.so", "not a shared object\n"); }},
      {"empty file", [](const std::string& f) { WriteFile(f + "/qvt_lang_en.so", ""); }},
      {"no text function",
       [](const std::string& f) {
         // Built from nofunc.c: a valid shared object whose only export is not the text function.
         fs::copy_file(std::string(FIXTURE_NOFUNC_DIR) + "/qvt_lang_en.so", f + "/qvt_lang_en.so");
       }},
      {"a folder", [](const std::string& f) { fs::create_directory(f + "/qvt_lang_en.so"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkDir work;
    std::string modules = work.path() + "/modules";
    fs::create_directory(modules);
    c.make(modules);
    SetLangModuleFolder(modules);
    SetLocale("LANG", "en_US.UTF-8");
    LoadLanguage();
    EXPECT_EQ(nullptr, g_hLangModule);
    EXPECT_EQ(wxString::FromUTF8("블랙박스 설정"), LoadLangString(g_hLangModule, IDS_SETTINGS_TITLE));
    // Restored inside the loop, before this case's folder is deleted.
    SetLangModuleFolder("");
  }
  // Damaged copies of a real module: cut short, or made for another machine.
  std::string bytes;
  {
    std::ifstream in(builtFolder + "/qvt_lang_en.so", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The module is over 4000 bytes, so the 1500-byte cut and both patched offsets lie inside the
  // file.
  ASSERT_GT(bytes.size(), 4000u);
  auto patched = [&](size_t offset, char value) {
    std::string b = bytes;
    b[offset] = value;
    return b;
  };
  // Offset 4 is the ELF class byte and offset 18 the start of the e_machine field. Each patch
  // keeps a well-formed file, and the loader must still reject it.
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"cut in the ELF header", bytes.substr(0, 40)},
      {"cut after the ELF header", bytes.substr(0, 64)},
      {"cut inside the segments", bytes.substr(0, 1500)},
      {"cut in half", bytes.substr(0, bytes.size() / 2)},
      {"32-bit class", patched(4, 1)},
      {"another machine", patched(18, static_cast<char>(183))},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    TempWorkDir work;
    WriteFile(work.path() + "/qvt_lang_en.so", d.bytes);
    SetLangModuleFolder(work.path());
    SetLocale("LANG", "en_US.UTF-8");
    LoadLanguage();
    EXPECT_EQ(nullptr, g_hLangModule);
    EXPECT_EQ(wxString::FromUTF8("블랙박스 설정"), LoadLangString(g_hLangModule, IDS_SETTINGS_TITLE));
  }
}

// A setting that names an absent module does not fall back. LoadLanguage drops the UI-language
// module and the second load leaves the handle null, while g_wUiLanguage keeps 18.
TEST_F(LanguageTest, SettingFileNamingAMissingModuleLeavesNone) {
  TempWorkDir work;
  std::string modules = work.path() + "/modules";
  fs::create_directory(modules);
  CopyModule("qvt_lang.so", modules, "qvt_lang.so");
  SetLangModuleFolder(modules);
  SetLocale("LANG", "ko_KR.UTF-8");

  LoadLanguage();
  ASSERT_NE(nullptr, g_hLangModule) << "the UI language's module is there";
  // The handle is freed here because the next LoadLanguage overwrites g_hLangModule.
  FreeLibrary(g_hLangModule);

  WriteFile("setting.cfg", Setting_("jp"));
  LoadLanguage();
  EXPECT_EQ(nullptr, g_hLangModule);
  EXPECT_EQ(18, g_wUiLanguage);
}

TEST_F(LanguageTest, ModulesLoadFromTheProgramFolderOnly) {
  TempWorkDir work;
  // A module planted in the current directory is never loaded.
  WriteFile("qvt_lang_en.so", "planted");
  // This folder path does not exist, so no module can load, and the planted file in the current
  // directory is not tried.
  SetLangModuleFolder(work.path() + "/empty");
  EXPECT_EQ(nullptr, LoadLibraryW(L"qvt_lang_en.so"));
  SetLangModuleFolder("");
  char exe[4096];
  // readlink writes no terminating NUL, hence the size - 1 and the string built from n bytes.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // With the folder reset, modules are looked up beside the running executable.
  EXPECT_EQ(fs::path(std::string(exe, n)).parent_path().string(), LangModuleFolder());
  // Bare names only.
  EXPECT_EQ(nullptr, LoadLibraryW((L"../" + fs::path(LangModuleFolder()).filename().wstring() +
                                   L"/qvt_lang_en.so").c_str()));
  // Empty and null names load nothing, and freeing a null handle fails.
  EXPECT_EQ(nullptr, LoadLibraryW(L""));
  EXPECT_EQ(nullptr, LoadLibraryW(nullptr));
  EXPECT_EQ(FALSE, FreeLibrary(nullptr));
}

}  // namespace
