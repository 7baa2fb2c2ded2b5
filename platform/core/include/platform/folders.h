// Where the viewer keeps its files on Linux. Folders are created on first use.
#pragma once

#include <string>

#include "platform/win32.h"

// $XDG_CONFIG_HOME/vantel (default ~/.config/vantel): the viewer configuration,
// the application profile and the settings editor's working copies.
std::string VantelConfigDir();
// The viewer configuration file (brightness, volume, flips).
std::string VantelConfigFile();
// The application profile file (section "Info").
std::string VantelProfileFile();
// $XDG_CACHE_HOME/vantel (default ~/.cache/vantel).
std::string VantelCacheDir();
// $XDG_DATA_HOME (default ~/.local/share): local application data.
std::string LocalAppDataDir();
// Creates a new private (mode 0700) folder under $TMPDIR (default /tmp)
// whose name starts with prefix; empty on failure.
std::string MakePrivateTempDir(const char* prefix);
// Creates path and its parents; true when it exists afterwards.
bool MakeDirs(const std::string& path);

typedef WORD LANGID;
// The user interface language from LC_ALL, LC_MESSAGES or LANG, as a Windows
// language id (0x0412 Korean, 0x0409 English, 0x0411 Japanese, 0x0804
// Chinese (PRC), 0x0404 Chinese (Taiwan), 0x0C04 Chinese (Hong Kong), which
// Cantonese "yue*" also gives). C, POSIX, unset and the rest: English.
LANGID GetUserDefaultUILanguage();
// The user's language; the same mapping (Linux has one language setting).
LANGID GetUserDefaultLangID();
