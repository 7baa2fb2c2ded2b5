// The export's progress dialog, as the main dialog creates and drives it.
// A plain window with the text and the button until the export builds it.
#pragma once

#include <wx/dialog.h>
#include <wx/stattext.h>

class CProgressDlg : public wxDialog {
 public:
  CProgressDlg();
  // Modeless, hidden, with parent as its owner.
  bool Create(wxWindow* parent);
  void SetInfoText(const wxString& text);
  void SetButtonText(const wxString& text);

 private:
  wxStaticText* m_pInfo = nullptr;
  wxWindow* m_pButton = nullptr;
};
