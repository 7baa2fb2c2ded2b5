// Stand-ins for the playback tick, the card watch and the key filter until
// the recordings list and playback are built.
#include "vistreldlg.h"

void CVistrelDlg::UpdatePlayback() {}

void CVistrelDlg::WatchCard() {}

bool CVistrelDlg::PreTranslateKey(wxKeyEvent& event) {
  if (g_bBusy) return true;
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (m_nScreenMode == SCREEN_WINDOW)
        OnBnClickedButtonMainFullScreen();
      else
        OnBnClickedButtonMainRestoreSize();
      return true;
    case WXK_F3:
      OnBnClickedButtonMainSetting();
      return true;
    case WXK_ESCAPE:
      return true;
    default:
      return false;
  }
}
