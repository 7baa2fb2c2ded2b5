/*
 * Hosts a wxWebView in a child window and starts it in queued steps. CreateAsync or Create makes
 * the host, InitializeWebView checks for the engine and queues OnCreateEnvironmentCompleted; that
 * queues the view, whose first empty page load leads through OnFirstPageLoaded to
 * OnCreateControllerCompleted, where the view is bound, sized and handed to the creation callback
 * and any page held back by NavigateToStringWhenReady. Each queued step carries the generation
 * current when it was queued and stops if a later start has raised m_nGeneration. Callbacks live
 * in m_callbacks under CreationCompleted, NavigationCompleted and TitleChanged and run through
 * RunAsync. Views closed while script results are outstanding are parked in a hidden frame until
 * those results arrive.
 */
#include "webbrowser/webbrowser.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/webview.h>

#include <map>

#include "webbrowser/browserutil.h"

// Lets wx's class information create a CWebBrowser by name, which needs the default constructor
// below.
wxIMPLEMENT_DYNAMIC_CLASS(CWebBrowser, wxWindow);

// The texts RecordFailure stores in m_strLastError, which callers such as the pixels test poll to
// learn that start-up failed.
const char* const CWebBrowser::kNoComponentText = "Cannot found the MapView component.";
const char* const CWebBrowser::kNoEnvironmentText = "Cannot create the MapView environment.";
const char* const CWebBrowser::kNoWebViewText = "Cannot create webview environment.";
const char* const CWebBrowser::kNoPostText = "POST navigation is not supported";

namespace {

// The two message codes HandleWindowMessage handles: RunAsync sends the first with its callback,
// OnSize the second; any other code returns false.
constexpr UINT kMessageRunCallable = 0;  // WM_NULL
constexpr UINT kMessageSize = 5;         // WM_SIZE
// Each use blocks the window thread for this long: InitializeWebView, RegisterEventHandlers,
// Navigate and NavigateToString each pause once.
constexpr DWORD kFixedWaitMs = 100;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): what a missing engine reports.
constexpr HRESULT kEngineNotFound = static_cast<HRESULT>(0x80070002u);

// Page scripts may call alert, confirm and prompt; a modal dialog would stop
// the script and the window thread, so they become no-ops in every page.
const char kNoScriptDialogs[] =
    "window.alert = function() {};"
    "window.confirm = function() { return false; };"
    "window.prompt = function() { return null; };";

// Null in normal runs; the ForTest setters replace engine start-up and view creation, and they
// stay in force until reset with nullptr, as the pixels test's TearDown does.
CWebBrowser::EnvironmentStarter g_environmentStarter = nullptr;
CWebBrowser::ViewFactory g_viewFactory = nullptr;

// A view's script results arrive through the engine after RunScriptAsync and
// are delivered to that view: destroyed before they arrive, it would be used
// after its end. So a view closed with results outstanding is moved to a
// hidden frame and destroyed once the last one has come in.
// The hidden frame that holds them never keeps the program from ending.
class CParkingFrame : public wxFrame {
 public:
  // A top-level frame with no parent that is never shown, so parked views stay off screen.
  CParkingFrame() : wxFrame(nullptr, wxID_ANY, wxString()) {}
  bool ShouldPreventAppExit() const override { return false; }
};

// A view gets its outstanding entry at 0 from TrackScriptResults; only CloseView adds to parked,
// and the frame is made on the first park and destroyed with the last parked view.
struct ClosingViews {
  std::map<wxWebView*, int> outstanding;  // script results not yet delivered
  std::map<wxWebView*, bool> parked;      // closed, waiting for those results
  wxFrame* frame = nullptr;
};
ClosingViews g_closing;

// Both map entries go before the view is destroyed, so a result that arrives later finds no entry
// and is ignored.
void DestroyParked(wxWebView* view) {
  g_closing.parked.erase(view);
  g_closing.outstanding.erase(view);
  view->Destroy();
  if (g_closing.parked.empty() && g_closing.frame) {
    g_closing.frame->Destroy();
    g_closing.frame = nullptr;
  }
}

// Marks the results of this window's own scripts.
char g_scriptTag;

// Example: two scripts run and the view is closed, so it is parked with a count of 2; the first
// result takes it to 1 and the second to 0, which queues its destruction.
void TrackScriptResults(wxWebView* view) {
  g_closing.outstanding[view] = 0;
  view->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, [view](wxWebViewEvent& event) {
    // Skipped first so the browser's own OnScriptCompleted handler still sees every result,
    // whatever happens below.
    event.Skip();
    if (event.GetClientData() != &g_scriptTag) return;
    auto it = g_closing.outstanding.find(view);
    if (it == g_closing.outstanding.end()) return;
    if (it->second > 0) --it->second;
    // Not destroyed here, while the view is still dispatching this event; the call is queued on
    // the app, which outlives the browser, and rechecks parked because a result arriving at a
    // count already at 0 queues a second call, which then finds the view gone.
    if (it->second == 0 && g_closing.parked.count(view))
      wxTheApp->CallAfter([view] {
        if (g_closing.parked.count(view)) DestroyParked(view);
      });
  });
}

// operator[] makes a missing entry at 0 before counting; the count is raised before RunScriptAsync
// so it already covers a result, whenever that arrives.
void CountScript(wxWebView* view) { ++g_closing.outstanding[view]; }

// A view with no entry or a count of 0 is destroyed at once; otherwise it is hidden and moved into
// the parking frame so the host can go while the view waits for its results.
void CloseView(wxWebView* view) {
  auto it = g_closing.outstanding.find(view);
  if (it == g_closing.outstanding.end() || it->second == 0) {
    g_closing.outstanding.erase(view);
    view->Destroy();
    return;
  }
  if (!g_closing.frame) g_closing.frame = new CParkingFrame();
  view->Hide();
  view->Reparent(g_closing.frame);
  g_closing.parked[view] = true;
}

// Without the test hook nothing is started: the result only reports whether the WebKit backend is
// available, kEngineNotFound when it is not.
HRESULT StartEnvironment() {
  if (g_environmentStarter) return g_environmentStarter();
  return wxWebView::IsBackendAvailable(wxWebViewBackendWebKit) ? S_OK : kEngineNotFound;
}

// The real view covers the host's current client area from (0,0); a test factory may return
// nullptr, which OnCreateEnvironmentCompleted reports as a failed view.
wxWebView* MakeView(wxWindow* host) {
  if (g_viewFactory) return g_viewFactory(host);
  wxSize size = host->GetClientSize();
  return wxWebView::New(host, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(0, 0), size,
                        wxWebViewBackendWebKit, wxBORDER_NONE);
}

}  // namespace

void CWebBrowser::SetEnvironmentStarterForTest(EnvironmentStarter starter) {
  g_environmentStarter = starter;
}

void CWebBrowser::SetViewFactoryForTest(ViewFactory factory) { g_viewFactory = factory; }

CWebBrowser::CWebBrowser() {
  m_callbacks[CreationCompleted] = CallbackFunc();
  m_callbacks[NavigationCompleted] = CallbackFunc();
}

CWebBrowser::~CWebBrowser() {
  CloseWebView();
  m_bHasEnvironment = false;
}

// Refuses a null parent or a host that already has a window; negative widths and heights become 0,
// so rect {10,20,5,40} makes a 0x20 window at (10,20), which stays hidden because both sides must
// be above 0 for it to show.
bool CWebBrowser::CreateHostWindow(const wxString& name, DWORD style, const RECT& rect,
                                   wxWindow* parent, UINT id) {
  if (!parent || GetHandle()) return false;
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  if (!wxWindow::Create(parent, static_cast<wxWindowID>(id), wxPoint(rect.left, rect.top),
                        wxSize(width > 0 ? width : 0, height > 0 ? height : 0), wxBORDER_NONE,
                        name))
    return false;
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  Bind(wxEVT_SIZE, &CWebBrowser::OnSize, this);
  Show((style & WS_VISIBLE) != 0 && width > 0 && height > 0);
  return true;
}

// The empty rect leaves the host hidden until MoveWindow gives it a size; OnWebViewReady becomes
// the creation callback.
BOOL CWebBrowser::CreateInParent(wxWindow* parent, UINT id) {
  RECT empty = {0, 0, 0, 0};
  return CreateAsync(WS_CHILD | WS_VISIBLE, empty, parent, id, [this] { OnWebViewReady(); });
}

BOOL CWebBrowser::CreateAsync(DWORD style, const RECT& rect, wxWindow* parent, UINT id,
                              CallbackFunc onCreated) {
  m_pParentWnd = parent;
  if (!CreateHostWindow("EdgeBrowserHost", style, rect, parent, id)) return FALSE;
  m_callbacks[CreationCompleted] = std::move(onCreated);
  return InitializeWebView();
}

// Unlike CreateAsync, this keeps whatever creation callback m_callbacks already holds, empty
// unless an earlier CreateAsync set one.
BOOL CWebBrowser::Create(const char* className, const char* windowName, DWORD style,
                         const RECT& rect, wxWindow* parent, UINT id, void* context) {
  m_pParentWnd = parent;
  if (!CreateHostWindow(className && *className ? className : "EdgeBrowserHost", style, rect,
                        parent, id))
    return FALSE;
  if (windowName) SetLabel(windowName);
  return InitializeWebView();
}

BOOL CWebBrowser::InitializeWebView() {
  // Any earlier view, ready or pending, is closed first so a restart leaves a single view.
  CloseWebView();
  // Called for their effects: the runtime folder is scanned once and cached, and the user data
  // folder is made on disk before the engine starts.
  GetRuntimeFolder();
  GetUserDataFolder();
  // Steps queued by an earlier start find a newer generation and stop.
  unsigned generation = ++m_nGeneration;
  HRESULT result = StartEnvironment();
  if (result == S_OK) {
    // Queued, not called, so this returns TRUE before any view exists; callers wait for IsReady.
    CallAfter([this, generation] {
      if (generation == m_nGeneration) OnCreateEnvironmentCompleted(S_OK);
    });
  }
  Sleep(kFixedWaitMs);
  if (result != S_OK) {
    // A missing engine records kNoComponentText; any other failure records kNoEnvironmentText, and
    // nothing was queued, so no view follows.
    RecordFailure(result, result == kEngineNotFound ? kNoComponentText : kNoEnvironmentText);
    m_bEnvironmentStarted = false;
    return FALSE;
  }
  m_bEnvironmentStarted = true;
  return TRUE;
}

// Both flags follow the result; on success the view is made one queue turn later, under the
// generation current now.
HRESULT CWebBrowser::OnCreateEnvironmentCompleted(HRESULT result) {
  m_bEnvironmentCompleted = (result == S_OK);
  m_bHasEnvironment = (result == S_OK);
  if (!m_bHasEnvironment) return E_FAIL;
  unsigned generation = m_nGeneration;
  CallAfter([this, generation] {
    if (generation != m_nGeneration) return;
    wxWebView* view = MakeView(this);
    if (!view) {
      OnCreateControllerCompleted(E_FAIL, nullptr);
      return;
    }
    // A new view opens an empty page of its own; the view counts as made once
    // that has loaded, so its completion is never taken for a caller's.
    m_pPendingView = view;
    view->Bind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnFirstPageLoaded, this);
  });
  return S_OK;
}

// The view comes from m_pPendingView rather than the event; unbinding right away keeps later loads
// from coming here again.
void CWebBrowser::OnFirstPageLoaded(wxWebViewEvent& event) {
  wxWebView* view = m_pPendingView;
  if (!view) return;
  view->Unbind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnFirstPageLoaded, this);
  unsigned generation = m_nGeneration;
  CallAfter([this, generation, view] {
    // CloseWebView or a restart clears or replaces m_pPendingView, and then this queued completion
    // drops out.
    if (generation != m_nGeneration || view != m_pPendingView) return;
    m_pPendingView = nullptr;
    OnCreateControllerCompleted(S_OK, view);
  });
}

// A failed view records kNoWebViewText and still returns S_OK; the view is tracked before the flag
// check so CloseWebView can close it even when it never becomes ready.
HRESULT CWebBrowser::OnCreateControllerCompleted(HRESULT result, wxWebView* view) {
  if (result != S_OK) {
    RecordFailure(result, kNoWebViewText);
    return S_OK;
  }
  if (!view) return E_FAIL;
  m_pWebView = view;
  TrackScriptResults(view);
  if (!m_bEnvironmentStarted || !m_bEnvironmentCompleted) return E_FAIL;
  RegisterEventHandlers();
  ResizeToClientArea();
  const CallbackFunc& created = m_callbacks[CreationCompleted];
  // RunAsync takes its own copy, so a later change to m_callbacks does not alter the queued call;
  // both queued calls run in queue order, the creation callback first.
  if (created) RunAsync(created);
  // After the creation callback, whose settings the page must find in place.
  if (!m_strPendingPage.empty()) {
    RunAsync([this] {
      wxString page;
      // Swapped out so the held page is sent only once, and a page passed again in the meantime
      // replaces it.
      page.swap(m_strPendingPage);
      if (!page.empty()) NavigateToString(page);
    });
  }
  return S_OK;
}

void CWebBrowser::RegisterEventHandlers() {
  // One registration covers both ends of a navigation: a failed load reports
  // the error and then finishes like any other.
  m_pWebView->Bind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnNavigationCompleted, this);
  m_pWebView->Bind(wxEVT_WEBVIEW_ERROR, &CWebBrowser::OnNavigationFailed, this);
  // A token above 0 tells CloseWebView which handlers to unbind; m_nLastToken only grows, so each
  // registration gets a new value.
  m_navigationCompletedToken = ++m_nLastToken;
  Sleep(kFixedWaitMs);
  m_pWebView->Bind(wxEVT_WEBVIEW_NAVIGATING, &CWebBrowser::OnNavigationStarting, this);
  m_navigationStartingToken = ++m_nLastToken;
  m_pWebView->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &CWebBrowser::OnDocumentTitleChanged, this);
  m_documentTitleChangedToken = ++m_nLastToken;
  // Bound without a token and unbound in every case by CloseWebView.
  m_pWebView->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, &CWebBrowser::OnScriptCompleted, this);
}

void CWebBrowser::ResizeToClientArea() {
  if (!m_pWebView) return;
  wxSize size = GetClientSize();
  // Example: a host of 300x0 leaves the view at its last size.
  if (size.x <= 0 || size.y <= 0) return;  // an empty web view cannot be laid out
  m_pWebView->SetSize(0, 0, size.x, size.y);
}

// Runs as the creation callback of CreateInParent, before any held page is shown, and from then on
// every title change sets the host's label.
void CWebBrowser::OnWebViewReady() {
  m_pParentWnd = GetParent();
  DisableDefaultScriptDialogs();
  m_callbacks[TitleChanged] = [this] { SyncWindowTitle(); };
}

void CWebBrowser::DisableDefaultScriptDialogs() {
  // Injected at document start, the script reaches every page loaded after this, including the
  // page held back by NavigateToStringWhenReady.
  if (IsReady()) m_pWebView->AddUserScript(kNoScriptDialogs, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
}

void CWebBrowser::SyncWindowTitle() { SetLabel(m_strTitle); }

void CWebBrowser::RunAsync(CallbackFunc callback) {
  // Queued on the host: wx drops the call when the host is destroyed first.
  CallAfter([this, callback] { HandleWindowMessage(kMessageRunCallable, &callback); });
}

// Returns true when the message was handled; kMessageRunCallable with a null or empty callable is
// still counted as handled.
bool CWebBrowser::HandleWindowMessage(UINT message, const CallbackFunc* callable) {
  if (message == kMessageRunCallable) {
    if (callable && *callable) (*callable)();
    return true;
  }
  if (message == kMessageSize) {
    ResizeToClientArea();
    return true;
  }
  return false;
}

void CWebBrowser::OnSize(wxSizeEvent& event) {
  // Only a size with a side above 0 resizes the view; Skip lets wx's own size handling run as
  // well.
  if (event.GetSize().x > 0 || event.GetSize().y > 0) HandleWindowMessage(kMessageSize, nullptr);
  event.Skip();
}

void CWebBrowser::OnNavigationStarting(wxWebViewEvent& event) {
  m_bNavigating = true;
  event.Skip();
}

void CWebBrowser::OnNavigationFailed(wxWebViewEvent& event) {
  m_bNavigating = false;
  // The view's error code is kept; the completed handler that follows clears nothing here.
  m_nLastNavigationError = event.GetInt();
}

void CWebBrowser::OnNavigationCompleted(wxWebViewEvent& event) {
  m_bNavigating = false;
  // The stored callback is not cleared, so it runs on every later completed load, reloads
  // included, until the next Navigate or NavigatePost replaces it.
  const CallbackFunc& completed = m_callbacks[NavigationCompleted];
  if (completed) RunAsync(completed);
}

void CWebBrowser::OnDocumentTitleChanged(wxWebViewEvent& event) {
  // Stored before the callback is queued, so SyncWindowTitle reads the new title.
  m_strTitle = event.GetString();
  const CallbackFunc& changed = m_callbacks[TitleChanged];
  if (changed) RunAsync(changed);
}

void CWebBrowser::OnScriptCompleted(wxWebViewEvent& event) { event.Skip(); }

void CWebBrowser::CloseWebView() {
  // A pending view never had scripts run on it, so it is destroyed directly; the active view goes
  // through CloseView and may be parked.
  if (m_pPendingView) {
    wxWebView* view = m_pPendingView;
    m_pPendingView = nullptr;
    view->Unbind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnFirstPageLoaded, this);
    view->Destroy();
  }
  if (m_pWebView) {
    if (m_navigationCompletedToken) {
      m_pWebView->Unbind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnNavigationCompleted, this);
      m_pWebView->Unbind(wxEVT_WEBVIEW_ERROR, &CWebBrowser::OnNavigationFailed, this);
    }
    if (m_navigationStartingToken)
      m_pWebView->Unbind(wxEVT_WEBVIEW_NAVIGATING, &CWebBrowser::OnNavigationStarting, this);
    if (m_documentTitleChangedToken)
      m_pWebView->Unbind(wxEVT_WEBVIEW_TITLE_CHANGED, &CWebBrowser::OnDocumentTitleChanged, this);
    m_pWebView->Unbind(wxEVT_WEBVIEW_SCRIPT_RESULT, &CWebBrowser::OnScriptCompleted, this);
    // A view that was never ready is dropped too, so a restart leaves one view.
    wxWebView* view = m_pWebView;
    m_pWebView = nullptr;
    CloseView(view);
  }
  m_navigationCompletedToken = m_navigationStartingToken = m_documentTitleChangedToken = 0;
  // m_bEnvironmentStarted and m_bEnvironmentCompleted stay as they were; IsReady is still false
  // because m_pWebView is now null.
  m_bHasEnvironment = false;
}

bool CWebBrowser::IsReady() const {
  return m_pWebView && m_bEnvironmentStarted && m_bEnvironmentCompleted;
}

// Each failure overwrites m_strLastError, so only the latest message is kept.
void CWebBrowser::RecordFailure(HRESULT result, const wxString& message) {
  wxString detail = wxString::Format("%s (0x%08X)", message, static_cast<unsigned>(result));
  (void)detail;  // the message alone is kept; nothing shows either
  m_strLastError = message;
}

void CWebBrowser::Navigate(const wxString& url, CallbackFunc onComplete) {
  if (!IsReady()) return;
  m_callbacks[NavigationCompleted] = std::move(onComplete);
  m_pWebView->LoadURL(NormalizeUrl(url));
  Sleep(kFixedWaitMs);
}

// Nothing is loaded and body and headers go nowhere; the callback stays stored and runs on the
// next load completed by other means.
void CWebBrowser::NavigatePost(const wxString& url, const wxString& body,
                               const wxString& headers, CallbackFunc onComplete) {
  if (!IsReady()) return;
  m_callbacks[NavigationCompleted] = std::move(onComplete);
  RecordFailure(E_NOTIMPL, kNoPostText);
}

// The page gets an empty base URL; when not ready it is dropped, and NavigateToStringWhenReady
// keeps it instead.
void CWebBrowser::NavigateToString(const wxString& html) {
  if (!IsReady()) return;
  m_pWebView->SetPage(html, wxString());
  Sleep(kFixedWaitMs);
}

void CWebBrowser::NavigateToStringWhenReady(const wxString& html) {
  if (IsReady()) {
    m_strPendingPage.clear();
    NavigateToString(html);
    return;
  }
  // Only the latest held page is kept; OnCreateControllerCompleted sends it once the view is
  // ready.
  m_strPendingPage = html;
}

void CWebBrowser::ExecuteScript(const wxString& script) {
  if (!IsReady()) return;
  CountScript(m_pWebView);
  m_pWebView->RunScriptAsync(script, &g_scriptTag);
}

// The coordinates become six-decimal text whatever the user's locale, so (37.5660483, 126.9779299)
// becomes DrawCurrent('37.566048', '126.977930').
void CWebBrowser::DrawCurrent(double latitude, double longitude) {
  if (!IsReady()) return;
  ExecuteScript(wxString::FromUTF8(FormatDrawCurrentScript(latitude, longitude)));
}

void CWebBrowser::PrintDocument() {
  if (!IsReady()) return;
  ExecuteScript("window.print();");
}

void CWebBrowser::Reload() {
  if (IsReady()) m_pWebView->Reload();
}

void CWebBrowser::Stop() {
  if (IsReady()) m_pWebView->Stop();
}

void CWebBrowser::GoBack() {
  if (IsReady() && m_pWebView->CanGoBack()) m_pWebView->GoBack();
}

void CWebBrowser::GoForward() {
  if (IsReady() && m_pWebView->CanGoForward()) m_pWebView->GoForward();
}

wxString CWebBrowser::GetLocationURL() const {
  if (!IsReady()) return wxString();
  wxString url = m_pWebView->GetCurrentURL();
  // The empty page every new view opens first reads as no location.
  return url == "about:blank" ? wxString() : url;
}

// The view's rectangle inside the host; a 300x200 host gives {0, 0, 300, 200}, and no view gives
// all zeros.
RECT CWebBrowser::GetBounds() const {
  RECT bounds = {0, 0, 0, 0};
  if (!m_pWebView) return bounds;
  wxRect r = m_pWebView->GetRect();
  bounds.left = r.x;
  bounds.top = r.y;
  bounds.right = r.x + r.width;
  bounds.bottom = r.y + r.height;
  return bounds;
}

void CWebBrowser::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  if (!GetHandle()) return;
  bool visible = width > 0 && height > 0;
  // Hidden before the resize so a 0-sized pane shows nothing; wxSIZE_ALLOW_MINUS_ONE makes an x or
  // y of -1 a real coordinate, not "keep current".
  if (!visible) Hide();
  SetSize(x, y, width > 0 ? width : 0, height > 0 ? height : 0, wxSIZE_ALLOW_MINUS_ONE);
  if (visible) {
    Show();
    if (repaint) Refresh();
  }
}

wxString CWebBrowser::NormalizeUrl(const wxString& url) {
  return wxString::FromUTF8(NormalizeBrowserUrl(url.utf8_string()));
}

std::string CWebBrowser::GetRuntimeFolder() {
  // Scanned once on first use and cached for the life of the program; the tests show it is empty
  // when no runtime is found.
  static const std::string folder = FindWebViewRuntimeFolder();
  return folder;
}

std::string CWebBrowser::GetUserDataFolder() { return WebViewUserDataFolder(); }
