// The main window's map page: which page its map window loads and when.
#include "vistreldlg.h"

#include "mapconnect.h"
#include "langstrings.h"

void CVistrelDlg::ConnectMap() { ConnectMapWindow(*m_webBrowser, &m_bMapConnected, &g_wUiLanguage); }

wxString CVistrelDlg::LoadHtmlResource(UINT id) { return LoadMapHtmlResource(id); }
