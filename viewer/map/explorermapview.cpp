/*
 * Hosts a web view in a child window and calls the loaded page's global script functions, either
 * from call text or from typed arguments. Create builds the view and installs a start-of-document
 * script that silences alert, confirm and prompt. OnLoaded marks the document ready; until then
 * GetDocument is null, so CallScript returns empty and CallScriptTyped returns 1. Both call paths
 * turn their arguments into script expressions with the scriptcall helpers, wrap the call with
 * BuildGuardedCall and read the answer's "ok:" prefix. CMapView writes page text into the view and
 * keeps it so Refresh can write it again, and it forgets that text once the view navigates
 * elsewhere. UpdatePosition maps a playback position to a GPS record through StepMapPosition and
 * moves the marker.
 */
#include "explorermapview.h"

#include <cmath>
#include <cstdio>

#include <wx/webview.h>

#include "mapgps.h"
#include "platform/trace.h"
#include "scriptcall.h"
#include "webbrowser/browserutil.h"
#include "webbrowser/mappages.h"

// The base window gets dynamic class info so the toolkit can create it by name; CMapView only
// registers its class.
wxIMPLEMENT_DYNAMIC_CLASS(CExplorerMapViewWnd, wxWindow);
wxIMPLEMENT_CLASS(CMapView, CExplorerMapViewWnd);

namespace {

// The calls wait for the page's answer in a nested loop: a modal script
// dialog there would hold the window thread, so the page gets none.
const char kNoScriptDialogs[] =
    "window.alert = function() {};"
    "window.confirm = function() { return false; };"
    "window.prompt = function() { return null; };";

}  // namespace

CExplorerMapViewWnd::CExplorerMapViewWnd() {}

CExplorerMapViewWnd::~CExplorerMapViewWnd() {}

bool CExplorerMapViewWnd::Create(const char* className, const char* windowName, DWORD style,
                                 const RECT& rect, wxWindow* parent, UINT id) {
  // Refuses a missing parent, and refuses a second Create on a window that already has a handle.
  if (!parent || GetHandle()) return false;
  // A rectangle whose right edge lies left of its left edge gives a negative width, which is
  // clamped to 0 below; e.g. left 100 and right 40 give width -60 and size 0.
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (!wxWindow::Create(parent, static_cast<wxWindowID>(id), wxPoint(rect.left, rect.top),
                        wxSize(width > 0 ? width : 0, height > 0 ? height : 0), wxBORDER_NONE,
                        windowName ? windowName : "CExplorerMapViewWnd"))
    return false;
  m_pBrowser = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(0, 0), GetClientSize(),
                              wxWebViewBackendWebKit, wxBORDER_NONE);
  if (!m_pBrowser) return false;
  // Injected at document start, so it runs before the page's own scripts on each load.
  m_pBrowser->AddUserScript(kNoScriptDialogs, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
  // Only after this event does GetDocument hand out the view; calls made before it are refused.
  m_pBrowser->Bind(wxEVT_WEBVIEW_LOADED, &CExplorerMapViewWnd::OnLoaded, this);
  m_pBrowser->Bind(wxEVT_WEBVIEW_NAVIGATING, &CExplorerMapViewWnd::OnNavigatingEvent, this);
  Bind(wxEVT_SIZE, &CExplorerMapViewWnd::OnSize, this);
  // An empty web view cannot be laid out: the window shows once it has a size.
  Show(width > 0 && height > 0);
  return true;
}

void CExplorerMapViewWnd::OnSize(wxSizeEvent& event) {
  wxSize size = GetClientSize();
  // A zero-sized client area is skipped, so the view keeps its last usable size.
  if (m_pBrowser && size.x > 0 && size.y > 0) m_pBrowser->SetSize(0, 0, size.x, size.y);
  event.Skip();
}

void CExplorerMapViewWnd::OnLoaded(wxWebViewEvent& event) {
  // Set on the first load and never cleared here, so later navigations still count as a document.
  m_bDocument = true;
  event.Skip();
}

void CExplorerMapViewWnd::OnNavigatingEvent(wxWebViewEvent& event) {
  // Skipping first lets the navigation go on; OnNavigating only observes the URL and cannot cancel
  // it.
  event.Skip();
  OnNavigating(event.GetURL());
}

wxWebView* CExplorerMapViewWnd::GetDocument() const { return m_bDocument ? m_pBrowser : nullptr; }

bool CExplorerMapViewWnd::RunGuarded(const std::string& script, wxString* answer) const {
  wxWebView* document = GetDocument();
  // BuildGuardedCall returns an empty script for a bad name, so that case is refused here as well.
  if (!document || script.empty()) return false;
  return document->RunScript(wxString::FromUTF8(script), answer);
}

wxString CExplorerMapViewWnd::CallScript(const wxString& text) {
  tScriptCall call;
  // Parsing fails only for empty text; text without '(' gives the whole text as the name and no
  // arguments.
  if (!ParseScriptCall(text.utf8_string(), &call)) return wxString();
  if (!GetDocument()) return wxString();
  std::vector<std::string> literals;
  // Every parsed argument becomes a quoted string, so "Name(1, 2)" passes the strings "1" and "2",
  // not numbers.
  for (const std::string& arg : call.args) literals.push_back(ScriptStringLiteral(arg));
  wxString answer;
  if (!RunGuarded(BuildGuardedCall(call.name, literals), &answer)) return wxString();
  // The answers missing and threw lack the prefix and come back empty, which is the same result as
  // a function that returned undefined or null.
  return answer.StartsWith("ok:") ? answer.Mid(3) : wxString();
}

int32_t CExplorerMapViewWnd::CallScriptTyped(const wxString& name, const std::vector<wxString>& args,
                                             const std::vector<int>& typeCodes, wxString* result) {
  if (!GetDocument()) return 1;  // S_FALSE
  if (!IsScriptIdentifier(name.utf8_string())) return DISP_E_UNKNOWNNAME;
  // One type code is needed per argument; a length mismatch is rejected before anything runs.
  if (args.size() != typeCodes.size()) return E_INVALIDARG;
  // The parameter array reaches the script last element first.
  std::vector<std::string> expressions;
  // i-- > 0 visits indexes args.size()-1 down to 0, so args {a, b} become the call name(b, a).
  for (size_t i = args.size(); i-- > 0;) {
    std::string expression;
    if (!TypedArgumentExpression(args[i].utf8_string(), typeCodes[i], &expression))
      return E_INVALIDARG;
    expressions.push_back(expression);
  }
  wxString answer;
  // A failed RunGuarded and the threw answer both map to DISP_E_EXCEPTION; missing falls through
  // to the next check.
  if (!RunGuarded(BuildGuardedCall(name.utf8_string(), expressions), &answer) || answer == "threw")
    return DISP_E_EXCEPTION;
  if (!answer.StartsWith("ok:")) return DISP_E_UNKNOWNNAME;
  // result may be null when the caller wants only the status.
  if (result) *result = answer.Mid(3);
  return 0;
}

CMapView::CMapView() {}

CMapView::~CMapView() {
  // std::remove's result is not checked.
  if (!m_strTempFile.empty()) std::remove(m_strTempFile.c_str());
}

void CMapView::WriteHtmlResource(UINT id) {
  std::string page = LoadMapPage(static_cast<int>(id));
  if (page.empty()) return;
  WriteHtmlBytes(page);
}

void CMapView::WriteHtmlBytes(const std::string& bytes) {
  // Constructing from c_str() cuts the text at the first NUL, so the bytes "ab\0cd" give "ab".
  std::string text(bytes.c_str());  // up to the first NUL byte
  if (text.empty()) return;
  // Without a loaded document the text is not stored, yet Refresh still runs and reloads whatever
  // the view shows.
  if (wxWebView* document = GetDocument()) {
    m_strWritten = wxString::FromUTF8(text);
    document->SetPage(m_strWritten, wxString());
  }
  Refresh();
}

void CMapView::Refresh() {
  if (!m_pBrowser) return;
  // A written page has no address to load again (the engine's reload would
  // bring an empty page): it is written anew instead.
  if (!m_strWritten.empty())
    m_pBrowser->SetPage(m_strWritten, wxString());
  else
    m_pBrowser->Reload();
}

void CMapView::OnNavigating(const wxString& url) {
  // Navigating to about:blank keeps the written page; any other address drops it, so later Refresh
  // calls reload that address.
  if (url != "about:blank") m_strWritten.clear();
}

void CMapView::DrawCurrent(const CGPSData& record) {
  if (!record.IsValid()) return;
  CallScript(wxString::FromUTF8(FormatDrawCurrentScript(record.GetLatitude(), record.GetLongitude())));
}

int CMapView::UpdatePosition(int64_t length, int64_t position) {
  CTextData* store = GetMapGpsSource();
  // No registered store means no main window, which gives -1.
  if (!store) return -1;
  std::vector<CGPSData> list = store->GetGpsList();
  // Only forward moves are drawn, so after seeking backward ResetPosition must run before earlier
  // records draw again.
  return StepMapPosition(length, position, list, &m_nLastIndex, [this](const CGPSData& record) {
    double latitude = record.GetLatitude(), longitude = record.GetLongitude();
    float speed = record.GetSpeed();
    // The cast happens only for a finite speed below 2e9 in magnitude, keeping it in int range; a
    // NaN or 3e9 speed is traced as 0.
    int wholeSpeed = std::isfinite(speed) && std::fabs(speed) < 2e9f ? static_cast<int>(speed) : 0;
    TRACE("Gps Data lat => %lf, lan => %lf Speed => %d \r\n", latitude, longitude, wholeSpeed);
    CallScript(wxString::FromUTF8(FormatDrawCurrentScript(latitude, longitude)));
  });
}
