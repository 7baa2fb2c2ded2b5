// Shared pieces of the web view tests: a wx application with a running event
// loop around the tests, bounded waits, and a throw-away home folder.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

class wxWebView;

// Processes window events until pred holds or timeout passes; pred's value.
// Both limits here are scaled by the test time factor (platform/testtime.h).
bool PumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
// Processes window events for a while (to let something that must not happen
// have its chance).
void PumpFor(std::chrono::milliseconds span);
// Runs a script in the view and returns its result as text (empty on error).
wxString EvalScript(wxWebView* view, const wxString& script);
// Warnings and errors the toolkit's log received since the last call (the
// program fails at its end when any are left).
std::vector<wxString> TakeLoggedProblems();
// The temporary home (HOME and the XDG folders point into it).
const std::string& TestHome();
