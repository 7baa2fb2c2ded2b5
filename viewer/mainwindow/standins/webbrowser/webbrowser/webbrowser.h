// Stand-in for the map window until it is built: an empty child window with
// the operations the main dialog calls. Browser operations do nothing.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <functional>

#include "platform/win32.h"

class CWebBrowser : public wxWindow {
 public:
  typedef std::function<void()> CallbackFunc;
  CWebBrowser() = default;

  BOOL CreateInParent(wxWindow* parent, UINT id) {
    if (!wxWindow::Create(parent, (wxWindowID)id, wxPoint(0, 0), wxSize(0, 0))) return FALSE;
    SetBackgroundColour(wxColour(60, 80, 60));
    Hide();
    return TRUE;
  }
  void Navigate(const wxString&, CallbackFunc = CallbackFunc()) {}
  void NavigateToString(const wxString&) {}
  void ExecuteScript(const wxString&) {}
  void DrawCurrent(double, double) {}
  bool IsReady() const { return false; }
  // A size of 0 (either side) hides it; a real size shows it again.
  void MoveWindow(int x, int y, int width, int height, BOOL = TRUE) {
    if (!GetHandle()) return;
    const bool empty = width <= 0 || height <= 0;
    if (empty) Hide();
    SetSize(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height, wxSIZE_ALLOW_MINUS_ONE);
    if (!empty) Show();
  }
};
