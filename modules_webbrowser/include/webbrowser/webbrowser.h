// The map pane: a child window named "EdgeBrowserHost" that holds one web
// view. The view is made asynchronously (two queued steps after Create), so
// every browser operation first checks IsReady() and does nothing before
// that; nothing is replayed later, except the one page handed over with
// NavigateToStringWhenReady. Failures are kept in the object and never
// shown: the pane then stays an empty window in the window background colour.
// Everything runs on the window thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <wx/string.h>
#include <wx/window.h>

#include "platform/win32.h"

class wxWebView;
class wxWebViewEvent;
class wxSizeEvent;

typedef LONG HRESULT;
#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001u)
#endif
#ifndef WS_CHILD
#define WS_CHILD 0x40000000u
#endif
#ifndef WS_VISIBLE
#define WS_VISIBLE 0x10000000u
#endif

class CWebBrowser : public wxWindow {
 public:
  enum CallbackType { CreationCompleted = 0, NavigationCompleted = 1, TitleChanged = 2 };
  typedef std::function<void()> CallbackFunc;

  // Failure texts kept as the last error.
  static const char* const kNoComponentText;      // no web engine
  static const char* const kNoEnvironmentText;    // the engine refused to start
  static const char* const kNoWebViewText;        // the view could not be made
  static const char* const kNoPostText;           // NavigatePost

  CWebBrowser();
  ~CWebBrowser() override;

  // --- Creation -----------------------------------------------------------
  // CreateAsync with WS_CHILD | WS_VISIBLE, an empty rectangle and
  // OnWebViewReady as the creation callback.
  BOOL CreateInParent(wxWindow* parent, UINT id);
  // Creates the host window and starts the view; the callback runs (queued)
  // once the view exists. FALSE when the window cannot be created or the
  // engine cannot start.
  BOOL CreateAsync(DWORD style, const RECT& rect, wxWindow* parent, UINT id,
                   CallbackFunc onCreated);
  // The plain window creation: class name (null: "EdgeBrowserHost") becomes
  // the window's name, window name its label; then InitializeWebView.
  BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
              wxWindow* parent, UINT id, void* context = nullptr);
  using wxWindow::Create;

  // Drops any earlier view and starts making a new one. TRUE when started.
  BOOL InitializeWebView();
  // Removes the event handlers and the view (when ready).
  void CloseWebView();

  // --- Browser operations (each does nothing before IsReady()) ------------
  void Navigate(const wxString& url, CallbackFunc onComplete = CallbackFunc());
  using wxWindow::Navigate;  // keyboard focus navigation stays as it is
  // A view here cannot carry a POST body: stores the callback, records
  // kNoPostText as the last error and navigates nowhere.
  void NavigatePost(const wxString& url, const wxString& body, const wxString& headers,
                    CallbackFunc onComplete = CallbackFunc());
  void NavigateToString(const wxString& html);
  // As NavigateToString once ready; before that the page is kept (the last
  // one given) and loaded as soon as the view is ready. Other calls made
  // before ready are still dropped.
  void NavigateToStringWhenReady(const wxString& html);
  // Runs the script; its result is ignored.
  void ExecuteScript(const wxString& script);
  // Runs "javascript:DrawCurrent('<lat>', '<lon>')" (six decimals, C locale).
  void DrawCurrent(double latitude, double longitude);
  void PrintDocument();
  void Reload();
  void Stop();
  void GoBack();
  void GoForward();
  // The current URL; "about:blank" is reported as empty.
  wxString GetLocationURL() const;
  // The view's rectangle in the host (all zero without a view).
  RECT GetBounds() const;

  // The last document title; the last failure text.
  wxString GetTitle() const { return m_strTitle; }
  wxString GetLastErrorText() const { return m_strLastError; }

  // Places the host in its parent. A size of 0 (either side) hides it, as a
  // web view cannot be laid out empty; a real size shows it again.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);

  // The ready test: a view exists and the engine has started and completed.
  bool IsReady() const;
  wxWebView* GetWebView() const { return m_pWebView; }
  wxWindow* GetParentWnd() const { return m_pParentWnd; }

  // --- Helpers ------------------------------------------------------------
  // "a://b" as it is; "about:..." as it is; "/path" and "C:..." get
  // "file://"; anything else "http://".
  static wxString NormalizeUrl(const wxString& url);
  // The engine's runtime folder, worked out once per process (empty: the
  // system's own engine is used).
  static std::string GetRuntimeFolder();
  // The browser's user-data folder ($XDG_DATA_HOME/Korvane/KorvaneData),
  // created on the way.
  static std::string GetUserDataFolder();

  // --- Test seams -----------------------------------------------------------
  // Replaces the engine start (S_OK = available) and the view maker (null =
  // failure); null restores the real ones.
  typedef HRESULT (*EnvironmentStarter)();
  typedef wxWebView* (*ViewFactory)(wxWindow* host);
  static void SetEnvironmentStarterForTest(EnvironmentStarter starter);
  static void SetViewFactoryForTest(ViewFactory factory);

 protected:
  // Creation steps, run as queued calls on the window thread.
  HRESULT OnCreateEnvironmentCompleted(HRESULT result);
  HRESULT OnCreateControllerCompleted(HRESULT result, wxWebView* view);
  void RegisterEventHandlers();
  void ResizeToClientArea();
  // The creation callback CreateInParent installs.
  void OnWebViewReady();
  void DisableDefaultScriptDialogs();
  // The host window's label := the document title.
  void SyncWindowTitle();
  // Runs the callable later on the window thread (dropped if the host goes).
  void RunAsync(CallbackFunc callback);
  // Message 0 runs the callable; WM_SIZE with a real size resizes the view.
  bool HandleWindowMessage(UINT message, const CallbackFunc* callable);
  void RecordFailure(HRESULT result, const wxString& message);

 private:
  bool CreateHostWindow(const wxString& name, DWORD style, const RECT& rect, wxWindow* parent,
                        UINT id);
  void OnSize(wxSizeEvent& event);
  void OnNavigationStarting(wxWebViewEvent& event);
  void OnNavigationCompleted(wxWebViewEvent& event);
  void OnNavigationFailed(wxWebViewEvent& event);
  void OnFirstPageLoaded(wxWebViewEvent& event);
  void OnDocumentTitleChanged(wxWebViewEvent& event);
  void OnScriptCompleted(wxWebViewEvent& event);

  wxWebView* m_pWebView = nullptr;  // child of the host; owned through wx
  wxWebView* m_pPendingView = nullptr;  // made, its first empty page still loading
  bool m_bHasEnvironment = false;
  std::map<CallbackType, CallbackFunc> m_callbacks;
  uint64_t m_navigationCompletedToken = 0;
  uint64_t m_navigationStartingToken = 0;
  uint64_t m_documentTitleChangedToken = 0;
  bool m_bEnvironmentCompleted = false;
  bool m_bEnvironmentStarted = false;
  bool m_bNavigating = false;
  wxWindow* m_pParentWnd = nullptr;
  wxString m_strTitle;
  wxString m_strLastError;
  wxString m_strPendingPage;  // NavigateToStringWhenReady before ready
  unsigned m_nGeneration = 0;   // which start the queued creation steps belong to
  uint64_t m_nLastToken = 0;
  int m_nLastNavigationError = 0;  // read, not acted on

  wxDECLARE_DYNAMIC_CLASS_NO_COPY(CWebBrowser);
};
