// The viewer program: its application object and start-up.
#pragma once

#include <wx/app.h>

#include "platform/win32.h"

// The application object. wx makes it in its entry point (theApp names it);
// its run step is InitInstance, after which the program ends with status 0.
class CVistrelApp : public wxApp {
 public:
  CVistrelApp();

  // Title, single-instance check, then the main dialog run until it closes.
  // Always FALSE: the program ends once it returns.
  virtual BOOL InitInstance();

 private:
  bool OnInit() override;
  int OnRun() override;
};

wxDECLARE_APP(CVistrelApp);
#define theApp (wxGetApp())

// Builds the main dialog with no parent, runs it until its close path ends it
// and destroys it (InitInstance steps 4 and 5).
void RunMainDialog();
