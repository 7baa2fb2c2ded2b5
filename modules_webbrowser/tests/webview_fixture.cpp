#include "webview_fixture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/webview.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {
std::string g_home;
}

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds span) {
  PumpUntil([] { return false; }, span);
}

wxString EvalScript(wxWebView* view, const wxString& script) {
  wxString out;
  if (!view || !view->RunScript(script, &out)) return wxString();
  return out;
}

const std::string& TestHome() { return g_home; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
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
  int result;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    result = RUN_ALL_TESTS();
  }
  wxEntryCleanup();
  std::error_code ignored;
  std::filesystem::remove_all(g_home, ignored);
  return result;
}
