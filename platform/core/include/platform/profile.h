// INI ("profile") files with the Windows functions' behaviour: section and key
// names match case-insensitively (first match wins), values are trimmed and
// lose one pair of surrounding quotes, the first NUL byte ends the text, and
// writes keep every other line in order, going through a temporary file and
// a rename.
#pragma once

#include <string>

#include "platform/win32.h"

// Copies the value (or the default) into buf, cut to size - 1 characters, and
// returns the number of characters copied. With section null: every section
// name; with key null: every key of the section; each NUL-terminated, with a
// final extra NUL.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buf, DWORD size, const char* fileName);
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName);
// Sets key=value in section, creating the file and the section as needed. A
// null value deletes the key, a null key deletes the whole section.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

// The application profile (section "Info" and the like) in the viewer's own
// settings folder.
std::string GetAppProfileString(const char* section, const char* key, const char* defaultValue);
bool WriteAppProfileString(const char* section, const char* key, const char* value);
