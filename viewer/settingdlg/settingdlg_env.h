// What the settings dialog takes from the rest of the program: the language
// module's texts and its bitmaps.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

#include "platform/win32.h"


typedef void* HMODULE;

// The language module's text, or the program's own when the module lacks it.
wxString SettingLangString(HMODULE module, UINT id);
// A bitmap resource of the dialog (the storage bars 209 to 212).
wxBitmap SettingBitmap(int id);
