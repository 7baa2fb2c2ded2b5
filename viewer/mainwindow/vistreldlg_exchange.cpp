// The main window's side of the export and of the card's settings: the
// dialog answers the export driver and the settings exchange as their host
// and forwards its buttons to them.
#include "vistreldlg.h"

#include "controlids.h"
#include "headerscan.h"
#include "langstrings.h"

bool CVistrelDlg::OpenSettings(bool* pMessageShown) { return m_exchange.OpenSettings(pMessageShown); }

int CVistrelDlg::ReadCardChannelCount() { return m_exchange.ReadCardChannelCount(); }

void CVistrelDlg::SetDownloadChannel(int n) { m_export.SetDownloadChannel(n); }

void CVistrelDlg::ShowMessage(int textId, int captionId, unsigned style) {
  MessageBox(this, LoadLangString(g_hLangModule, static_cast<UINT>(textId)),
             captionId ? LoadLangString(g_hLangModule, static_cast<UINT>(captionId)) : wxString(), style);
}

void CVistrelDlg::PostExportEvent(const tExportEvent& event) {
  // The progress dialog lives from initialisation until the worker has stopped.
  if (m_pProgressDlg) m_pProgressDlg->PostExportEvent(event);
}

void CVistrelDlg::SetChannelCount(int count) { ::SetChannelCount(count); }

std::string CVistrelDlg::BrowseFolder(int titleId) {
  return BrowseFolderDialog(this, LoadLangString(g_hLangModule, static_cast<UINT>(titleId)));
}

void CVistrelDlg::SetDownloadButtonBitmaps(int normal, int pressed) {
  if (auto* button = dynamic_cast<CBitmapButtonTransCtl*>(GetControl(IDC_BUTTON_DOWNCH)))
    button->LoadBitmaps(static_cast<UINT>(normal), static_cast<UINT>(pressed), static_cast<UINT>(normal));
}
