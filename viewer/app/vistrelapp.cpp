#include "vistrelapp.h"

#include "findwindow.h"
#include "langstrings.h"
#include "vistreldlg.h"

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
  // One copy runs: another top-level window of this title, or the running
  // viewer's marked window whatever its title shows now, ends the start.
  if (FindWindowW(nullptr, title.wc_str()) || !FindMarkedViewerWindows().empty()) return FALSE;
  // The control container and 3-D controls have no counterpart here.
  RunMainDialog();
  return FALSE;
}

void RunMainDialog() {
  CVistrelDlg dlg;
  if (!dlg.Create()) return;
  theApp.SetTopWindow(&dlg);
  // Marked once its window is on the display, while it still has the title.
  const std::string title = FormatResString(IDS_APP_TITLE).utf8_string();
  dlg.CallAfter([title] { MarkOwnViewerWindows(title); });
  dlg.DoModal();
  theApp.SetTopWindow(nullptr);
}
