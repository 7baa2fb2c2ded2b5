#include "mapconnect.h"

#include "platform/folders.h"
#include "platform/internet.h"
#include "platform/trace.h"
#include "webbrowser/mappages.h"
#include "webbrowser/webbrowser.h"

wxString LoadMapHtmlResource(UINT id) {
  return wxString::FromUTF8(LoadMapPage(static_cast<int>(id)));
}

void ConnectMapWindow(CWebBrowser& browser, BYTE* mapConnected, WORD* uiLanguage) {
  TRACE("Connect MAP\n");
  if (InternetGetConnectedState(nullptr, 0) && *mapConnected == 0) {
    TRACE("Internet Connected\n");
    // The page is offered once per run: a window not yet ready keeps it and
    // loads it as soon as it is ready.
    *mapConnected = 1;
    *uiLanguage = GetUserDefaultUILanguage() & 0x3FF;
    wxString text = LoadMapHtmlResource(static_cast<UINT>(MapPageForLanguage(*uiLanguage)));
    if (text.empty())
      browser.Navigate("about:blank");
    else
      browser.NavigateToStringWhenReady(text);
  }
  browser.MoveWindow(629, 91, 0, 0, TRUE);
}
