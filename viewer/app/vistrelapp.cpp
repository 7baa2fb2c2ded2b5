#include "vistrelapp.h"

#include <wx/dialog.h>

#include "dialogloop.h"
#include "findwindow.h"
#include "langstrings.h"

wxIMPLEMENT_APP_NO_MAIN(CVistrelApp);

CVistrelApp::CVistrelApp() = default;

bool CVistrelApp::OnInit() { return true; }

// InitInstance is the run step; its FALSE means "end the program", which is a
// normal end: status 0.
int CVistrelApp::OnRun() {
  InitInstance();
  return 0;
}

BOOL CVistrelApp::InitInstance() {
  // Always the program's own text, never the language module's.
  wxString title = FormatResString(IDS_APP_TITLE);
  // One copy runs: another top-level window of this title ends the start.
  if (FindWindowW(nullptr, title.wc_str())) return FALSE;
  // The control container and 3-D controls have no counterpart here.
  RunMainDialog();
  return FALSE;
}

namespace {

// Stands in for the main dialog: titled and run as the main dialog is, holding
// the language module for its lifetime as the main dialog does.
class CStandInMainDlg : public wxDialog {
 public:
  CStandInMainDlg()
      : wxDialog(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(480, 320),
                 wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX) {
    LoadLanguage();
    SetTitle(FormatResString(IDS_APP_TITLE));
  }
  ~CStandInMainDlg() override {
    if (g_hLangModule) FreeLibrary(g_hLangModule);
    g_hLangModule = nullptr;
  }
};

}  // namespace

void RunMainDialog() {
  CStandInMainDlg dlg;
  theApp.SetTopWindow(&dlg);
  RunDialogLoop(dlg);
}
