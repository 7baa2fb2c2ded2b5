// The own table, the language modules' contents and LoadLangString's fallbacks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>

#include "langstrings.h"
#include "langtable.h"
#include "testenv.h"

namespace {

// Turns a UTF-8 literal into the wxString that LoadLangString returns, so non-ASCII texts compare
// as text.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// The five modules LoadLanguage can pick: Korean, English, Japanese, Chinese and Cantonese.
const wchar_t* const kModules[] = {L"qvt_lang.so", L"qvt_lang_en.so", L"qvt_lang_jp.so", L"qvt_lang_zh.so",
                                   L"qvt_lang_yue.so"};

TEST(OwnTable, TextsAsTheyStand) {
  const struct {
    UINT id;
    const char* text;
  } cases[] = {
      {IDS_APP_TITLE, "Vantel 3K"},
      {IDS_EXPORT_FAIL_CAPTION, "Vantel 3K"},
      {IDS_CANCEL, "취소"},
      {IDS_NO_SETTINGS_ON_PATH, "경로에 블랙박스 정보가 없습니다.\n확인 후 다시 한번 시도해 주세요."},
      {IDS_STORAGE_SUM, "저장 공간 설정을 확인해 주세요\r.\n저장공간의 합은 100%입니다."},
      {IDS_STORAGE_PERCENT, "저장 공간 (%)"},
      {IDS_CARD_REMOVED, "SD Card가 제거되었습니다.\nSD Card를 확인해 주세요."},
      {IDS_ZONE_FIRST, "GMT -12:00"},
      {IDS_ZONE_MINUS7, "GMT -07:00"},
      {IDS_ZONE_MINUS6, "GMT -06:00"},
      {IDS_ZONE_UTC, "GMT  00:00"},
      {1149, "GMT +01:00"},
      {IDS_ZONE_LAST, "GMT +12:00"},
      {IDS_PASSWORD_BAD_CHAR, "WIFI 암호의 문자 형식이 잘못 되었습니다."},
      {IDS_WIFI_NOTE_CHARS, "* 문자 형식은 영문, 숫자, 특수문자( !, -, _ )만 허용합니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(nullptr, OwnLangText(c.id));
    EXPECT_STREQ(c.text, OwnLangText(c.id));
    // A null module makes LoadLangString answer from the own table.
    EXPECT_EQ(U(c.text), LoadLangString(nullptr, c.id));
  }
  // Ids without a text are absent and load as empty, in every module too.
  for (UINT id : {1141u, 1110u, 1114u, 1123u, 1124u, 1126u, 1131u, 1161u, 1017u, 1000u, 1236u, 61440u}) {
    // Covers gaps in the ids, 1000 and 1236 just past both ends, and an id far beyond them.
    SCOPED_TRACE(id);
    EXPECT_EQ(nullptr, OwnLangText(id));
    EXPECT_TRUE(LoadLangString(nullptr, id).empty());
  }
}

TEST(OwnTable, TwentyFiveZonesWithout1141) {
  int zones = 0;
  // A bool adds as 0 or 1, so zones counts the ids in the range that have a text.
  for (UINT id = IDS_ZONE_FIRST; id <= IDS_ZONE_LAST; ++id) zones += OwnLangText(id) != nullptr;
  EXPECT_EQ(25, zones);
  EXPECT_EQ(nullptr, OwnLangText(1141));
}

TEST(OwnTable, FormatResStringTakesTheOwnText) {
  EXPECT_EQ("Vantel 3K", FormatResString(IDS_APP_TITLE));
  // No formatting pass without arguments: the '%' stays.
  EXPECT_EQ(U("저장 공간 (%)"), FormatResString(IDS_STORAGE_PERCENT));
  // An id with no text formats to an empty string.
  EXPECT_TRUE(FormatResString(1141).empty());
}

TEST(Modules, EveryOwnIdHasATextInEveryModule) {
  for (const wchar_t* name : kModules) {
    SCOPED_TRACE(wxString(name).utf8_string());
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(nullptr, module);
    // The module handle goes to dlsym as it is, so a module is a shared object that exports
    // LANG_TEXT_SYMBOL.
    auto text = reinterpret_cast<LangTextFunc>(dlsym(reinterpret_cast<void*>(module), LANG_TEXT_SYMBOL));
    ASSERT_NE(nullptr, text);
    for (unsigned i = 0; i < kOwnStringCount; ++i) {
      const tLangEntry& own = kOwnStrings[i];
      const char* t = text(own.id);
      ASSERT_NE(nullptr, t) << own.id;
      // An empty module text would make LoadLangString fall back to Korean, so each own id needs a
      // real text.
      EXPECT_STRNE("", t) << own.id;
      // The window title and its caption twin are the same in every language.
      if (own.id == IDS_APP_TITLE || own.id == IDS_EXPORT_FAIL_CAPTION) {
        EXPECT_STREQ("Vantel 3K", t);
      }
    }
    // Ids missing from the own table must be missing from every module too, and 0 is included.
    EXPECT_EQ(nullptr, text(1141));
    EXPECT_EQ(nullptr, text(0));
    FreeLibrary(module);
  }
}

TEST(Modules, KoreanModuleIsTheOwnTable) {
  HMODULE module = LoadLibraryW(L"qvt_lang.so");
  ASSERT_NE(nullptr, module);
  for (unsigned i = 0; i < kOwnStringCount; ++i)
    EXPECT_EQ(U(kOwnStrings[i].text), LoadLangString(module, kOwnStrings[i].id)) << kOwnStrings[i].id;
  FreeLibrary(module);
}

TEST(LoadLangString, FallsBackToTheOwnText) {
  // The folder is set only for this load and then reset, so the fixture serves this one handle.
  SetLangModuleFolder(FIXTURE_PARTIAL_DIR);
  HMODULE partial = LoadLibraryW(L"qvt_lang_en.so");
  SetLangModuleFolder("");
  ASSERT_NE(nullptr, partial);
  const struct {
    const char* what;
    UINT id;
    const char* expected;
  } cases[] = {
      {"the module's text", IDS_SETTINGS_TITLE, "Partial settings"},
      {"empty in the module", IDS_CANCEL, "취소"},
      {"missing in the module", IDS_APP_TITLE, "Vantel 3K"},
      {"missing, '%' kept", IDS_STORAGE_SUM, "저장 공간 설정을 확인해 주세요\r.\n저장공간의 합은 100%입니다."},
      {"in no table", 1141, ""},
      {"unknown id", 4000, ""},
  };
  // The fallbacks run in order: the module's non-empty text, then the own text, then empty. A '%'
  // passes through untouched.
  for (const auto& c : cases) EXPECT_EQ(U(c.expected), LoadLangString(partial, c.id)) << c.what;
  FreeLibrary(partial);
}

TEST(LoadLangString, TextOutlivesTheModule) {
  HMODULE en = LoadLibraryW(L"qvt_lang_en.so");
  ASSERT_NE(nullptr, en);
  wxString exit = LoadLangString(en, IDS_CONFIRM_EXIT);
  wxString sum = LoadLangString(en, IDS_STORAGE_SUM);
  // The texts were read before the module was freed and stay valid afterwards, so the returned
  // strings do not point into the module.
  EXPECT_EQ(TRUE, FreeLibrary(en));
  EXPECT_EQ("Do you want to exit?", exit);
  EXPECT_TRUE(sum.Contains("100%"));
}

}  // namespace
