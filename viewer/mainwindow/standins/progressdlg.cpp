/*
 * Builds a fixed-size captioned dialog with one text line and one button, and lets the caller
 * change their labels. Both pointers start null, so the setters do nothing until Create has
 * succeeded.
 */
#include "progressdlg.h"

#include <wx/button.h>

CProgressDlg::CProgressDlg() = default;

bool CProgressDlg::Create(wxWindow* parent) {
  // On failure this returns before any child exists.
  if (!wxDialog::Create(parent, wxID_ANY, "File Download", wxDefaultPosition, wxSize(360, 120),
                        wxCAPTION))
    return false;
  m_pInfo = new wxStaticText(this, 398, wxEmptyString, wxPoint(10, 10), wxSize(340, 20));
  m_pButton = new wxButton(this, 382, wxEmptyString, wxPoint(260, 60), wxSize(90, 28));
  return true;
}

void CProgressDlg::SetInfoText(const wxString& text) {
  if (m_pInfo) m_pInfo->SetLabel(text);
}

void CProgressDlg::SetButtonText(const wxString& text) {
  if (m_pButton) m_pButton->SetLabel(text);
}
