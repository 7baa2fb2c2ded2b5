/*
 * Gives Win32-style figure windows on top of wxWidgets. CBaseWindow builds a wxFrame with a
 * CFramePane and turns wx motion, left-click, size and destroy events into HandleMessage calls,
 * reaching the object through a shared link that it clears before it goes away. CFigureWindow
 * keeps its own image copy, paints it later on the window thread, shows the mouse position in a
 * status bar, and collects a wanted number of clicks. A file-local registry, behind its own lock,
 * owns the figures and finds them by the title their frame shows. Exports first make sure a GUI
 * application exists; calls from other threads are queued to the window thread with copies of
 * their arguments, and GInput must run on the window thread itself.
 */
#include "OrbFigure.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "orblib/orbassert.h"
#include "platform/framepane.h"
#include "platform/ui.h"

namespace {

// Titles and class names keep at most 255 characters plus a terminator, matching the 256-byte
// fields of the window.
constexpr int kTitleChars = 255;
constexpr int kStatusBarId = 100;

// Titles compare on their first 255 characters, as the title field holds.
bool SameTitle(const char* a, const char* b) { return std::strncmp(a, b, kTitleChars) == 0; }

// Clears all 256 bytes first, so a text of 255 or more characters still ends in a terminator,
// which strncpy would not write. Null text leaves the field empty.
void CopyBounded(char* field, const char* text) {
  std::memset(field, 0, kTitleChars + 1);
  if (text) std::strncpy(field, text, kTitleChars);
}

// Built on first use, so the set exists whenever a window registers, whatever order static objects
// start in.
std::set<std::string>& RegisteredClasses() {
  static std::set<std::string> classes;
  return classes;
}

// A program without a wx application gets a GUI one, set up on the calling
// thread, which is then the window thread (wxInitialize would make a console
// application, whose toolkit never opens its display). False, reported once,
// when no window can be made: no display, or the program runs a console
// application of its own.
bool HaveGuiApp() {
  // These last for the whole run: a failed start is never tried again, and the failure is asserted
  // only once.
  static bool s_bReported = false, s_bStartFailed = false;
  bool ok = false;
  if (wxTheApp) {
    ok = wxTheApp->IsGUI();
  } else if (!s_bStartFailed) {
    SetDefaultGdkBackend();
    // Static, so the arguments handed to the application outlive this call.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    wxApp::SetInstance(new wxApp);
    // On failure wx deletes the application again.
    ok = wxEntryStart(argc, argv);
    s_bStartFailed = !ok;
  }
  if (!ok && !s_bReported) {
    s_bReported = true;
    ORB_ASSERT(ok, "OrbWndTools", "No window can be made: no display, or a console application");
  }
  return ok;
}

// kOtherThread means a GUI application exists but the caller is not its main thread, so window
// work must be queued.
enum EWindowThread { kNoWindows, kWindowThread, kOtherThread };

// Exports that need a window make sure a GUI application exists first.
EWindowThread WindowThread() {
  if (!HaveGuiApp()) return kNoWindows;
  return wxThread::IsMain() ? kWindowThread : kOtherThread;
}

bool OnWindowThread() { return WindowThread() == kWindowThread; }

// Holds the figures in order and owns them: Remove and DeleteAll delete them. Lookups compare the
// title each frame shows, so a figure without a frame reads as an empty title. Lock and Unlock let
// a caller hold the registry across several calls, as CRegistryLock does.
class CFigureRegistry {
 public:
  virtual ~CFigureRegistry() { DeleteAll(); }

  CFigureWindow* Find(const char* title) {
    CSyncLock lock(m_sync);
    const int i = IndexOf(title);
    return i < 0 ? nullptr : m_figures[i];
  }
  // Linear scan in which the first match wins, so of two figures with the same title only the
  // earlier is found. With titles "a" and "b", looking up "b" gives 1. Null or no match gives -1.
  int IndexOf(const char* title) {
    if (!title) return -1;
    CSyncLock lock(m_sync);
    char text[kTitleChars + 1];
    for (int i = 0; i < m_figures.GetSize(); ++i) {
      m_figures[i]->GetWindowText(text, sizeof text);
      if (SameTitle(text, title)) return i;
    }
    return -1;
  }
  void Add(CFigureWindow* figure) {
    CSyncLock lock(m_sync);
    m_figures.Add(figure);
  }
  // Deletes the figure itself. A pointer that is not in the list is left alone.
  void Remove(CFigureWindow* figure) {
    CSyncLock lock(m_sync);
    for (int i = 0; i < m_figures.GetSize(); ++i)
      if (m_figures[i] == figure) {
        m_figures.RemoveAt(i, 1);
        delete figure;
        return;
      }
  }
  void DeleteAll() {
    CSyncLock lock(m_sync);
    for (int i = 0; i < m_figures.GetSize(); ++i) delete m_figures[i];
    m_figures.RemoveAll();
  }
  int Count() {
    CSyncLock lock(m_sync);
    return m_figures.GetSize();
  }
  CFigureWindow* At(int i) {
    CSyncLock lock(m_sync);
    return i >= 0 && i < m_figures.GetSize() ? m_figures[i] : nullptr;
  }
  void Lock() { m_sync.Lock(); }
  void Unlock() { m_sync.Unlock(); }

 private:
  COrbArrBase<CFigureWindow*> m_figures;
  CSync m_sync{"none"};
};

// Owns every figure that ImShow creates.
CFigureRegistry g_registry;
// Each new figure opens 10 pixels further right and down than the one before, starting at (10,
// 10). Both values only grow.
int g_nCascadeX = 10;
int g_nCascadeY = 10;
// Numbers the figures shown without a title: "image 0", "image 1" and so on.
int g_nUntitled = 0;

}  // namespace

// ---------------------------------------------------------------------------
// CBaseWindow

CBaseWindow::CBaseWindow(HINSTANCE module) : m_hInstance(module) {}

// Destroys the frame and cuts off its handlers, so no event reaches this object once it is gone.
CBaseWindow::~CBaseWindow() { ReleaseFrame(true); }

// Clears the stored name first, so a rejected class leaves it empty. Names are cut to 255
// characters, so two names that differ only past that count as the same. FALSE when the name is
// already in the set.
BOOL CBaseWindow::RegisterClass(const WNDCLASSA* windowClass) {
  std::memset(m_szClassName, 0, sizeof m_szClassName);
  if (!windowClass || !windowClass->lpszClassName) return FALSE;
  CopyBounded(m_szClassName, windowClass->lpszClassName);
  return RegisteredClasses().insert(m_szClassName).second ? TRUE : FALSE;
}

BOOL CBaseWindow::RegisterClass(UINT style, HICON icon, HCURSOR cursor, HBRUSH background,
                                LPCSTR menuName, LPCSTR className, int) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.hInstance = m_hInstance;
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszMenuName = menuName;
  wc.lpszClassName = className;
  return RegisterClass(&wc);
}

BOOL CBaseWindow::RegisterDefaultClass() {
  // From the second call on this returns FALSE, because "BaseWindow" is already registered. Show
  // ignores the result.
  return RegisterClass(0x0003 /* CS_VREDRAW | CS_HREDRAW */, nullptr, nullptr, nullptr, nullptr,
                       "BaseWindow", 0);
}

// Refuses a null rectangle, a second creation while a frame exists, and any thread but the window
// thread. An overlapped style gets the default frame decoration, and any other style gets a
// borderless frame. The size is right-left by bottom-top, so {10, 10, 620, 510} gives a 610 by 500
// frame at (10, 10).
BOOL CBaseWindow::Create(const RECT* rect, DWORD style) {
  if (!rect || m_pFrame || !OnWindowThread()) return FALSE;
  const long frameStyle = (style & ORB_WS_OVERLAPPEDWINDOW) ? wxDEFAULT_FRAME_STYLE : wxBORDER_NONE;
  m_pFrame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(m_szTitle),
                         wxPoint(rect->left, rect->top),
                         wxSize(rect->right - rect->left, rect->bottom - rect->top), frameStyle);
  m_pPane = new CFramePane(m_pFrame, wxID_ANY);
  m_hWnd = m_pPane->GetSlot();
  m_bDestroyed = 0;
  // The frame's handlers reach this object through the link, which the
  // object clears before it goes away.
  m_link = std::make_shared<CBaseWindow*>(this);
  // Each handler holds its own copy of the link, so the copy stays valid after m_link is reset.
  // Setting the pointed-to value to null is what cuts the handlers off.
  std::shared_ptr<CBaseWindow*> link = m_link;
  // Sent before any handler is bound and before the frame is shown. For a figure, this creates the
  // status bar.
  HandleMessage(m_hWnd, WM_CREATE, 0, 0);
  auto lParam = [](const wxMouseEvent& e) {
    // Packs x into the low 16 bits and y into the high 16 bits: (5, 7) gives 0x00070005.
    return (LPARAM)((e.GetX() & 0xFFFF) | ((e.GetY() & 0xFFFF) << 16));
  };
  m_pPane->Bind(wxEVT_MOTION, [link, lParam](wxMouseEvent& e) {
    // Lets wx go on with its own handling after this one.
    e.Skip();
    if (CBaseWindow* self = *link) self->HandleMessage(self->m_hWnd, WM_MOUSEMOVE, 0, lParam(e));
  });
  m_pPane->Bind(wxEVT_LEFT_DOWN, [link, lParam](wxMouseEvent& e) {
    e.Skip();
    if (CBaseWindow* self = *link) self->HandleMessage(self->m_hWnd, WM_LBUTTONDOWN, 0, lParam(e));
  });
  m_pFrame->Bind(wxEVT_SIZE, [link](wxSizeEvent& e) {
    e.Skip();
    if (CBaseWindow* self = *link) self->HandleMessage(self->m_hWnd, WM_SIZE, 0, 0);
  });
  m_pFrame->Bind(wxEVT_DESTROY, [link](wxWindowDestroyEvent& e) {
    e.Skip();
    CBaseWindow* self = *link;
    // Ignores destroy events once the object has let go, and those whose object is not this frame.
    if (!self || e.GetEventObject() != self->m_pFrame) return;
    // Closed by hand or by wx at exit: the object forgets its window.
    self->HandleMessage(self->m_hWnd, WM_DESTROY, 0, 0);
    self->m_pFrame = nullptr;
    self->m_pPane = nullptr;
    *link = nullptr;
  });
  if (style & ORB_WS_VISIBLE) m_pFrame->Show();
  return TRUE;
}

BOOL CBaseWindow::Create() {
  // The default window: 600 by 400 at the origin, visible, with a full frame.
  const RECT rect = {0, 0, 600, 400};
  return Create(&rect, ORB_WS_VISIBLE | ORB_WS_OVERLAPPEDWINDOW);
}

// Clears the link before anything else, so neither queued paints nor the destroy handler call
// back. This means a frame destroyed here sends no WM_DESTROY. The frame is destroyed only when
// asked and while a wx application exists.
void CBaseWindow::ReleaseFrame(bool destroy) {
  if (m_link) *m_link = nullptr;
  m_link.reset();
  wxFrame* frame = m_pFrame;
  m_pFrame = nullptr;
  m_pPane = nullptr;
  if (destroy && frame && wxTheApp) frame->Destroy();
}

// ---------------------------------------------------------------------------
// CFigureWindow

CFigureWindow::CFigureWindow() : CBaseWindow(nullptr) { SetTitle("Derived Window"); }

// Releases the frame while the object is still a CFigureWindow, so no event reaches its
// HandleMessage during destruction. The base destructor then finds nothing left to release.
CFigureWindow::~CFigureWindow() { ReleaseFrame(true); }

// Create uses the stored title; once a frame exists, the frame is renamed too.
void CFigureWindow::SetTitle(const char* text) {
  CopyBounded(m_szTitle, text);
  if (m_pFrame) m_pFrame->SetTitle(wxString::FromUTF8(m_szTitle));
}

// The frame's title in UTF-8, cut by snprintf to size-1 bytes. The registry compares this text,
// not m_szTitle.
void CFigureWindow::GetWindowText(char* text, int size) const {
  if (!text || size <= 0) return;
  text[0] = 0;
  if (!m_pFrame) return;
  std::snprintf(text, (size_t)size, "%s", m_pFrame->GetTitle().utf8_str().data());
}

wxWindow* CFigureWindow::GetStatusBar() const { return m_pFrame ? m_pFrame->GetStatusBar() : nullptr; }

// Each call moves the cascade on by 10, even when Create refuses because a frame already exists. A
// 320 by 240 image at (10, 10) asks for {10, 10, 340, 350}, and Fit then sets the client area to
// exactly 320 by 240.
void CFigureWindow::Show(const COrbImgTempl<unsigned char, 8>& image) {
  RegisterDefaultClass();
  m_image.AssignCopy(image);
  const int w = (int)(m_image.GetXSize() * m_fZoom), h = (int)(m_image.GetYSize() * m_fZoom);
  const RECT rect = {g_nCascadeX, g_nCascadeY, g_nCascadeX + w + 10, g_nCascadeY + h + 100};
  g_nCascadeX += 10;
  g_nCascadeY += 10;
  Create(&rect, ORB_WS_VISIBLE | ORB_WS_OVERLAPPEDWINDOW);
  Fit(true);
}

void CFigureWindow::Fit(bool repaint) {
  if (!m_pFrame) return;
  // The zoomed size is truncated: 101 pixels at zoom 1.5 give 151.
  const int w = (int)(m_image.GetXSize() * m_fZoom), h = (int)(m_image.GetYSize() * m_fZoom);
  // The frame's client area is the pane: the status bar and the window
  // manager's frame come on top of it.
  m_pFrame->SetClientSize(w, h);
  if (repaint) Paint();
}

void CFigureWindow::SetImage(const COrbImgTempl<unsigned char, 8>& image) {
  m_image.AssignCopy(image);
  Paint();
}

void CFigureWindow::GetImage(COrbImgTempl<unsigned char, 8>& out) const { out.AssignCopy(m_image); }

// Starts a new wait: earlier clicks are dropped, and WM_LBUTTONDOWN stores clicks until count of
// them are in.
void CFigureWindow::BeginInput(int count) {
  CSyncLock lock(m_sync);
  m_nWanted = count;
  m_bInput = 1;
  m_points.RemoveAll();
}

// Succeeds only when exactly the wanted number of points is in; with a count of 0 it succeeds at
// once with no points. Afterwards wanted is 0, so further clicks are not stored.
bool CFigureWindow::TakePoints(Points& out) {
  CSyncLock lock(m_sync);
  if (m_points.GetSize() != m_nWanted) return false;
  out = m_points;
  out.GetData();  // a copy of its own
  m_points.RemoveAll();
  m_nWanted = 0;
  return true;
}

int CFigureWindow::Wanted() {
  CSyncLock lock(m_sync);
  return m_nWanted;
}

// Queues WM_PAINT to the window thread through the link, so the paint happens after pending events
// such as the pane's resize, and is dropped if the object lets go first.
void CFigureWindow::Paint() {
  // The pane's size reaches its slot in its own size handler: paint after it.
  if (!m_pFrame || !m_link) return;
  std::shared_ptr<CBaseWindow*> link = m_link;
  m_pFrame->CallAfter([link] {
    if (CBaseWindow* self = *link) self->HandleMessage(self->GetHandle(), WM_PAINT, 0, 0);
  });
}

LRESULT CFigureWindow::HandleMessage(const HWND& window, UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      if (m_pFrame && !m_pFrame->CreateStatusBar(1, wxSTB_DEFAULT_STYLE, kStatusBarId))
        MessageBox(nullptr, "Status Bar not created!", "", MB_OK);
      return 0;
    case WM_SIZE:
      Paint();
      return 0;
    case WM_PAINT: {
      // An empty image draws nothing (its header would report on every paint).
      if (m_image.IsEmpty() || !window) return 0;
      HDC dc = GetDC(window);
      const int w = m_image.GetXSize(), h = m_image.GetYSize();
      // Draws the whole image from (0, 0), stretched to the zoomed size.
      DrawIplImage(dc, m_image.GetIplImageConst(), 0, 0, w, h, 0, 0, (int)(w * m_fZoom),
                   (int)(h * m_fZoom));
      ReleaseDC(window, dc);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_pFrame) {
        char text[64];
        // Unpacks the coordinates as Create packed them: 0x00070005 shows "Mouse position: 5, 7".
        std::snprintf(text, sizeof text, "Mouse position: %d, %d", (int)(lParam & 0xFFFF),
                      (int)((lParam >> 16) & 0xFFFF));
        m_pFrame->SetStatusText(text, 0);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      // Shares the lock with BeginInput and TakePoints. Clicks beyond the wanted number are
      // dropped. Each 16-bit half is read as signed, so 0xFFFF becomes -1.
      CSyncLock lock(m_sync);
      if (m_points.GetSize() < m_nWanted)
        m_points.Add(Tmpl2DPoint<float>((float)(int16_t)(lParam & 0xFFFF), (float)(int16_t)((lParam >> 16) & 0xFFFF)));
      return 0;
    }
    case WM_DESTROY:
      m_bDestroyed = 1;
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Exports

namespace {

// Called off the window thread: the work is queued to it with copies of the
// arguments, and the caller goes on. Without windows there is nothing to do.
template <class F>
bool QueuedToWindowThread(F work) {
  // False only on the window thread, where the caller then does the work itself. True when the
  // work was queued, or when there are no windows and nothing to do.
  switch (WindowThread()) {
    case kWindowThread:
      return false;
    case kOtherThread:
      wxTheApp->CallAfter(work);
      return true;
    default:
      return true;
  }
}

// Holds the registry's lock for a whole export, across both the lookup and the use of the figure
// it finds.
class CRegistryLock {
 public:
  CRegistryLock() { g_registry.Lock(); }
  ~CRegistryLock() { g_registry.Unlock(); }
};

}  // namespace

// Off the window thread, queues itself with a copy of the image. A null title is carried as a
// separate flag, because the copied string cannot hold null. A figure that already has the title
// gets the new image; otherwise a new figure is created, named "image N" when untitled, shown and
// registered.
void ImShow(const COrbImgTempl<unsigned char, 8>& image, const char* title) {
  const EWindowThread thread = WindowThread();
  if (thread == kNoWindows) return;
  if (thread == kOtherThread) {
    COrbImgTempl<unsigned char, 8> copy;
    copy.AssignCopy(image);
    const bool untitled = !title;
    const std::string name = title ? title : "";
    wxTheApp->CallAfter([copy, name, untitled] { ImShow(copy, untitled ? nullptr : name.c_str()); });
    return;
  }
  CRegistryLock lock;
  // Find gives null for a null title, so each untitled call makes a new figure.
  if (CFigureWindow* figure = g_registry.Find(title)) {
    figure->SetImage(image);
    return;
  }
  char untitled[32];
  if (!title) {
    std::snprintf(untitled, sizeof untitled, "image %d", g_nUntitled++);
    title = untitled;
  }
  CFigureWindow* figure = new CFigureWindow;
  figure->SetTitle(title);
  figure->Show(image);
  g_registry.Add(figure);
}

// Blocks the window thread until the figure has count clicks. It disables every other figure, then
// loops: it keeps focus on the figure, yields to wx so clicks arrive, and sleeps 1 ms. The loop
// ends when the points are taken, or when the figure at that index is gone or no longer shows the
// title; then all figures are enabled again. In those last cases, and when the title is not found,
// the result is empty.
CFigureWindow::Points GInput(const char* title, int count) {
  CFigureWindow::Points result;
  const EWindowThread thread = WindowThread();
  if (thread != kWindowThread) {
    if (thread == kOtherThread) ORB_ASSERT(false, "GInput", "called off the window thread");
    return result;
  }
  // A negative count could never be reached.
  if (!title || count < 0) return result;
  int i;
  {
    CRegistryLock lock;
    i = g_registry.IndexOf(title);
    if (i < 0) return result;
    g_registry.At(i)->BeginInput(count);
  }
  // Called on the window thread, so DisableWindow runs at once rather than being queued.
  DisableWindow(i);
  for (;;) {
    CRegistryLock lock;
    CFigureWindow* figure = g_registry.At(i);
    char text[kTitleChars + 1];
    if (figure) figure->GetWindowText(text, sizeof text);
    if (!figure || !SameTitle(text, title) || figure->TakePoints(result)) break;
    wxFrame* frame = figure->GetFrame();
    const wxWindow* focus = wxWindow::FindFocus();
    // Brings focus back to the figure when no window has it or when it sits in another top-level
    // window.
    if (frame && (!focus || wxGetTopLevelParent(const_cast<wxWindow*>(focus)) != frame)) frame->SetFocus();
    wxTheApp->Yield(true);
    wxMilliSleep(1);
  }
  EnableAllWindow();
  return result;
}

// The message falls into HandleMessage's default case. Removing the figure from the registry
// deletes it, and its destructor destroys the frame.
void CloseFigure(const char* title) {
  const std::string name = title ? title : "";
  if (QueuedToWindowThread([name] { CloseFigure(name.c_str()); })) return;
  CRegistryLock lock;
  CFigureWindow* figure = g_registry.Find(title);
  if (!figure) return;
  figure->HandleMessage(figure->GetHandle(), WM_CLOSE, 0, 0);
  g_registry.Remove(figure);  // deletes it, and its window with it
}

// Takes no thread check: it only copies the stored image. The image is empty when no figure has
// the title.
COrbImgTempl<unsigned char, 8> GetImgFromFigureName(const char* title) {
  COrbImgTempl<unsigned char, 8> image;
  CRegistryLock lock;
  if (CFigureWindow* figure = g_registry.Find(title)) figure->GetImage(image);
  return image;
}

// Like ImShow, but only updates an existing figure; it never creates one.
void SetImgFromFigureName(const char* title, const COrbImgTempl<unsigned char, 8>& image) {
  const EWindowThread thread = WindowThread();
  if (thread == kNoWindows) return;
  if (thread == kOtherThread) {
    COrbImgTempl<unsigned char, 8> copy;
    copy.AssignCopy(image);
    const std::string name = title ? title : "";
    wxTheApp->CallAfter([copy, name] { SetImgFromFigureName(name.c_str(), copy); });
    return;
  }
  CRegistryLock lock;
  if (CFigureWindow* figure = g_registry.Find(title)) figure->SetImage(image);
}

// Registry index of the first figure with the title, or -1. GInput and DisableWindow work with
// such indexes.
int GetImShowPosFromName(const char* title) { return g_registry.IndexOf(title); }

void EnableAllWindow() {
  if (QueuedToWindowThread([] { EnableAllWindow(); })) return;
  CRegistryLock lock;
  for (int i = 0; i < g_registry.Count(); ++i)
    if (wxFrame* frame = g_registry.At(i)->GetFrame()) frame->Enable(true);
}

// Enables only the frame at index and disables the rest, then focuses it. An index outside the
// list disables every figure.
void DisableWindow(int index) {
  if (QueuedToWindowThread([index] { DisableWindow(index); })) return;
  CRegistryLock lock;
  for (int i = 0; i < g_registry.Count(); ++i)
    if (wxFrame* frame = g_registry.At(i)->GetFrame()) frame->Enable(i == index);
  if (CFigureWindow* figure = g_registry.At(index))
    if (wxFrame* frame = figure->GetFrame()) frame->SetFocus();
}

bool SetFigureMouseCallBack(const char* title, OrbFigureMouseCallback, void*) {
  return g_registry.Find(title) != nullptr;
}

// Empties path first, so each false return leaves an empty string. Needs the window thread. A
// chosen path of 259 UTF-8 bytes still fits with its terminator; 260 or more is refused.
bool OpenImageFile(char* path) {
  if (!path) return false;
  path[0] = 0;
  if (!OnWindowThread()) return false;
  FileDialogRequest request;
  request.kind = FILEDLG_OPEN;
  request.mustExist = true;
  request.filter =
      "All Image Files (*.bmp;*.jpg;*.jpeg;*.pgm)|*.bmp;*.jpg;*.jpeg;*.pgm|"
      "Windows or OS/2 Bitmap (*.bmp)|*.bmp|"
      "JPEG - JFIF Compliant (*.jpg,*.jpeg)|*.jpg;*.jpeg|"
      "Portable Greymap (*.pgm)|*.pgm|"
      "All Files (*.*)|*.*";
  wxString chosen;
  if (!ShowFileDialog(nullptr, request, &chosen)) return false;
  const wxScopedCharBuffer utf8 = chosen.utf8_str();
  // The caller's buffer holds 260 characters: a longer path is refused, never cut.
  if (utf8.length() >= 260) return false;
  std::memcpy(path, utf8.data(), utf8.length() + 1);
  return true;
}

COrbImgTempl<unsigned char, 8> LoadImageFromFileDialog() {
  COrbImgTempl<unsigned char, 8> image;
  char path[260] = {};
  if (OpenImageFile(path)) image.LoadImage("%s", path);
  return image;
}

CFigureWindow* GetFigureAt(int index) { return g_registry.At(index); }
