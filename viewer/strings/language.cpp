#include <sys/stat.h>

#include <cstring>

#include "langstrings.h"
#include "platform/profile.h"

namespace {

const wchar_t* ModuleForUiLanguage(WORD primary) {
  switch (primary) {
    case 18: return L"qvt_lang.so";
    case 4: return L"qvt_lang_zh.so";
    case 17: return L"qvt_lang_jp.so";
    default: return L"qvt_lang_en.so";
  }
}

const wchar_t* ModuleForSetting(const char* language) {
  if (std::strcmp(language, "kr") == 0) return L"qvt_lang.so";
  if (std::strcmp(language, "jp") == 0) return L"qvt_lang_jp.so";
  if (std::strcmp(language, "yue") == 0) return L"qvt_lang_yue.so";
  if (std::strcmp(language, "zh") == 0) return L"qvt_lang_zh.so";
  return L"qvt_lang_en.so";
}

}  // namespace

void LoadLanguage() {
  g_wUiLanguage = static_cast<WORD>(GetUserDefaultUILanguage() & 0x3FF);
  g_hLangModule = LoadLibraryW(ModuleForUiLanguage(g_wUiLanguage));

  // The setting file wins when present; a folder of that name counts too, as
  // the file finder finds folders (no key can be read from it: "yue").
  static const char kSettingFile[] = "./setting.cfg";
  struct stat st;
  if (stat(kSettingFile, &st) != 0) return;
  char language[1024];
  GetPrivateProfileStringA("setting", "language", "yue", language, sizeof language, kSettingFile);
  if (g_hLangModule) FreeLibrary(g_hLangModule);
  g_hLangModule = LoadLibraryW(ModuleForSetting(language));
}
