// The older map windows: a child window holding a web view whose page's
// script functions it calls by name (CExplorerMapViewWnd), and the map view
// built on it that writes a map page and moves its marker (CMapView). The
// viewer does not use them; the main dialog's map is CWebBrowser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/window.h>

#include "platform/win32.h"
#include "textdata.h"

class wxWebView;
class wxWebViewEvent;
class wxSizeEvent;

#ifndef DISP_E_UNKNOWNNAME
#define DISP_E_UNKNOWNNAME ((int32_t)0x80020006u)
#endif
#ifndef DISP_E_EXCEPTION
#define DISP_E_EXCEPTION ((int32_t)0x80020009u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((int32_t)0x80070057u)
#endif

class CExplorerMapViewWnd : public wxWindow {
 public:
  CExplorerMapViewWnd();
  ~CExplorerMapViewWnd() override;

  // Makes the window and its web view (the class name is ignored).
  virtual bool Create(const char* className, const char* windowName, DWORD style,
                      const RECT& rect, wxWindow* parent, UINT id);
  using wxWindow::Create;

  // The view once it shows a loaded page, else null.
  wxWebView* GetDocument() const;
  // Runs the function named in text ("javascript:Name('a', 'b')" or
  // "Name(a, b)") with its arguments as strings, in the text's order; the
  // result as text, empty when there is no page, no such function, or it
  // fails. Waits for the page's answer.
  wxString CallScript(const wxString& text);
  // Runs name with the arguments converted by their type codes (3 integer,
  // 5 double, 8 string); the first argument given reaches the function as its
  // last parameter. 1 without a page, DISP_E_UNKNOWNNAME for a missing
  // function, DISP_E_EXCEPTION when it throws, E_INVALIDARG for other codes
  // or lengths that differ; 0 with the result as text.
  int32_t CallScriptTyped(const wxString& name, const std::vector<wxString>& args,
                          const std::vector<int>& typeCodes, wxString* result);

 protected:
  wxWebView* m_pBrowser = nullptr;
  // Called when the view starts loading url.
  virtual void OnNavigating(const wxString& url) {}

 private:
  void OnSize(wxSizeEvent& event);
  void OnLoaded(wxWebViewEvent& event);
  void OnNavigatingEvent(wxWebViewEvent& event);
  // The script's answer: "missing", "ok:<text>", or false when it threw.
  bool RunGuarded(const std::string& script, wxString* answer) const;

  bool m_bDocument = false;

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CExplorerMapViewWnd);
};

class CMapView : public CExplorerMapViewWnd {
 public:
  CMapView();
  ~CMapView() override;

  // Writes the map page of that id into the view and reloads; nothing for
  // an id that is no page.
  void WriteHtmlResource(UINT id);
  // The same for page bytes at hand: the text up to the first NUL byte;
  // nothing for an empty text.
  void WriteHtmlBytes(const std::string& bytes);
  // Reloads the view (a written page is written again).
  void Refresh();
  // Draws the GPS record that belongs to position within length (one unit);
  // the index chosen, -1 without a main window, GPS records, a length above
  // 0 or with a negative position.
  int UpdatePosition(int64_t length, int64_t position);
  // Moves the marker to a valid record.
  void DrawCurrent(const CGPSData& record);
  void ResetPosition() { m_nLastIndex = 0; }

  std::string m_strTempFile;  // removed with the view when set
  int m_nLastIndex = 0;

 protected:
  void OnNavigating(const wxString& url) override;

 private:
  wxString m_strWritten;  // the page last written, which Refresh writes again

  wxDECLARE_CLASS(CMapView);
};
