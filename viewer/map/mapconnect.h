// The main dialog's map connection: which page goes into its map window and
// when. The dialog's ConnectMap and LoadHtmlResource forward here with their
// own members, so this runs and is tested without the dialog.
#pragma once

#include <wx/string.h>

#include "platform/win32.h"

class CWebBrowser;

// The page text of a map page id (195, 358) with its service address and key
// from the profile; empty when there is no such page.
wxString LoadMapHtmlResource(UINT id);

// Once online and while *mapConnected is 0: sets it to 1, sets *uiLanguage to
// the primary language of the user interface, and hands the page for it to
// the map window (about:blank when the page text is empty); a window not yet
// ready loads the page once it is. Offline nothing
// is loaded and the next call tries again. In every case the map window goes
// to (629, 91) with size 0 (the view layout gives it its real size).
void ConnectMapWindow(CWebBrowser& browser, BYTE* mapConnected, WORD* uiLanguage);
