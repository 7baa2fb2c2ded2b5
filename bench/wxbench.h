// Start and end of the toolkit for the benchmarks that run windows.
#pragma once

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/ui.h"

// The X11 backend, an application object, and logs to stderr: a log box
// would stop the run. False without a display.
inline bool StartBenchToolkit(int& argc, char** argv) {
  SetDefaultGdkBackend();
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return false;
  wxTheApp->CallOnInit();
  delete wxLog::SetActiveTarget(new wxLogStderr());
  return true;
}
