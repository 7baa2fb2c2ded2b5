/*
 * Returns each text as "#" followed by its id, and each bitmap as a 1×13 column shaded by id.
 */
#include "settingdlg_env.h"

#include <wx/image.h>

wxString SettingLangString(HMODULE, UINT id) { return wxString::Format("#%u", id); }

wxBitmap SettingBitmap(int id) {
  wxImage image(1, 13);
  unsigned char shade = static_cast<unsigned char>(40 * (id - 208));
  image.SetRGB(wxRect(0, 0, 1, 13), 0, shade, 255 - shade);
  return wxBitmap(image);
}
