// The viewer's texts: the language module and the two string loaders.
//
// Every user-visible text is fetched by its string id (stringids.h) through
// LoadLangString(g_hLangModule, id): the loaded language module's entry, or the
// program's own Korean entry when the module has none. The module is chosen and
// loaded once by LoadLanguage and freed by the main dialog when it closes.
// Display-free: only wx's string type is used.
#pragma once

#include <wx/string.h>

#include <string>

#include "platform/folders.h"
#include "platform/win32.h"
#include "stringids.h"

// A loaded language module ("qvt_lang*.so"); null when none.
struct HMODULE__;
typedef HMODULE__* HMODULE;

// The loaded language module, or null. Written by LoadLanguage.
extern HMODULE g_hLangModule;
// GetUserDefaultUILanguage() & 0x3FF: 18 Korean, 4 Chinese, 17 Japanese.
// Written by LoadLanguage; picks the skin and the map page.
extern WORD g_wUiLanguage;

// Loads the language module fileName ("qvt_lang_en.so") from the program's own
// folder only (never the current directory). A file that is not a shared
// object or lacks the text function is not loaded: null.
HMODULE LoadLibraryW(const wchar_t* fileName);
BOOL FreeLibrary(HMODULE module);
// Tests: the folder LoadLibraryW looks in instead of the program's own
// (empty restores the program's folder).
void SetLangModuleFolder(const std::string& folder);
// The folder LoadLibraryW looks in now.
std::string LangModuleFolder();

// The module's text for id when not empty, else the own table's text as it
// stands, else empty. A copy: it stays valid after FreeLibrary. Never use the
// result as a printf format (1001 and 1121 hold '%').
wxString LoadLangString(HMODULE module, UINT id);
// The own table's text for id (UTF-8), or null when it has none.
const char* OwnLangText(UINT id);

// The own table's text for id; with arguments, formatted with them (printf
// rules). Without arguments the text is returned as it stands.
wxString FormatResString(UINT id);
template <typename... Args>
wxString FormatResString(UINT id, Args... args) {
  return wxString::Format(FormatResString(id), args...);
}

// GetUserDefaultLangID() & 0x3FF.
int GetUserPrimaryLangId();

// Chooses and loads the language module: by the UI language, or, when
// "./setting.cfg" exists, by its [setting] language ("kr", "jp", "yue", "zh",
// anything else English; default "yue"). Sets g_wUiLanguage and g_hLangModule
// (null when the chosen module does not load).
void LoadLanguage();
