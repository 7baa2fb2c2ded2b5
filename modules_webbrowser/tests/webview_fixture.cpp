/*
 * Runs the gtest suite inside a wx application with an active GUI event loop and a temporary home
 * that HOME and the XDG variables point into. Tests wait through PumpUntil and PumpFor, which
 * drive that loop for a bounded, scaled time. EvalScript tags each script with its own handler so
 * it can tell that script's result apart from others. ProblemLog replaces the wx log target, and
 * main fails the run if any warning or error is still held at the end.
 */
#include "webview_fixture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/webview.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/testtime.h"

namespace {
std::string g_home;
}

// The predicate is checked before each pump, so one that already holds returns at once without
// processing events. The 5 ms sleep keeps the loop from spinning.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + testtime::Scaled(timeout);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds span) {
  // The predicate never holds, so this always runs the whole scaled span, and the false result is
  // ignored.
  PumpUntil([] { return false; }, span);
}

namespace {

// Waits for the result of one script by its own tag. (The toolkit's
// synchronous call would take whichever script result arrives first.)
class ScriptResult : public wxEvtHandler {
 public:
  // A result tagged for another ScriptResult is skipped so that its own handler still sees it.
  void OnResult(wxWebViewEvent& event) {
    if (event.GetClientData() != this) {
      event.Skip();
      return;
    }
    done = true;
    ok = !event.IsError();
    text = event.GetString();
  }
  bool done = false;
  bool ok = false;
  wxString text;
};

// Warnings and errors sent to the toolkit's log: a GUI program shows them
// as message boxes, so none may come from the map code.
class ProblemLog : public wxLog {
 public:
  std::vector<wxString> problems;

 protected:
  // wx log levels count down with severity, so this keeps warnings, errors and fatal errors.
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Warning) problems.push_back(msg);
  }
};

ProblemLog* g_log = nullptr;

}  // namespace

// Binding happens before the script runs so the result cannot be missed. A result that never
// arrives ends with the default timeout and an empty string. The handler is unbound before result
// goes out of scope.
wxString EvalScript(wxWebView* view, const wxString& script) {
  if (!view) return wxString();
  ScriptResult result;
  view->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, &ScriptResult::OnResult, &result);
  view->RunScriptAsync(script, &result);
  PumpUntil([&] { return result.done; });
  view->Unbind(wxEVT_WEBVIEW_SCRIPT_RESULT, &ScriptResult::OnResult, &result);
  return result.ok ? result.text : wxString();
}

std::vector<wxString> TakeLoggedProblems() {
  std::vector<wxString> taken;
  if (g_log) taken.swap(g_log->problems);
  return taken;
}

const std::string& TestHome() { return g_home; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // mkdtemp fills in the XXXXXX in place. The environment is set before wx starts so the code
  // under test writes only inside the temporary home.
  char pattern[] = "/tmp/vantel-webview-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_home = pattern;
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_home + "/cache").c_str(), 1);
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 1;
  wxTheApp->CallOnInit();
  g_log = new ProblemLog();
  // SetActiveTarget returns the previous target, which is deleted here.
  delete wxLog::SetActiveTarget(g_log);
  int result;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    result = RUN_ALL_TESTS();
  }
  // Messages still buffered are flushed first, so late problems are caught. Any problem left is
  // printed and fails the run.
  wxLog::FlushActive();
  for (const wxString& problem : TakeLoggedProblems()) {
    fprintf(stderr, "logged: %s\n", static_cast<const char*>(problem.utf8_str()));
    result = 1;
  }
  wxEntryCleanup();
  std::error_code ignored;
  std::filesystem::remove_all(g_home, ignored);
  return result;
}
