// Figure windows: top-level windows found by their title, each showing its
// own copy of an 8-bit image, with the mouse position in a status bar and a
// wait for a number of clicks. The exports run on the window thread.
#pragma once

#include <cstdint>
#include <memory>

#include "OrbWndTools.h"
#include "orblib/orbarray.h"
#include "orblib/orbpoint.h"
#include "platform/threads.h"

class wxFrame;
class wxWindow;
class CFramePane;

// The window messages a figure handles.
#ifndef WM_CREATE
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#endif
#define ORB_WS_VISIBLE 0x10000000u
#define ORB_WS_OVERLAPPEDWINDOW 0x00CF0000u

typedef void* HINSTANCE;
typedef void* HICON;
typedef void* HCURSOR;
typedef void* HBRUSH;
typedef LRESULT (*WNDPROC)(const HWND& window, UINT msg, WPARAM wParam, LPARAM lParam);

// A window class as registered: only its name decides anything here.
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

class ORBWNDTOOLS_API CBaseWindow {
 public:
  explicit CBaseWindow(HINSTANCE module = nullptr);

  // A class name is accepted once; registering it again has no effect (false).
  virtual BOOL RegisterClass(const WNDCLASSA* windowClass);
  virtual BOOL RegisterClass(UINT style, HICON icon, HCURSOR cursor, HBRUSH background,
                             LPCSTR menuName, LPCSTR className, int ignored);
  virtual BOOL RegisterDefaultClass();
  // A top-level frame at the rectangle, shown when the style says so.
  virtual BOOL Create(const RECT* rect, DWORD style);
  virtual BOOL Create();
  virtual LRESULT HandleMessage(const HWND& window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

  const HWND& GetHandle() const { return m_hWnd; }
  wxFrame* GetFrame() const { return m_pFrame; }
  CFramePane* GetPane() const { return m_pPane; }

 protected:
  ~CBaseWindow();
  // Lets go of the frame: no event reaches this object afterwards.
  void ReleaseFrame(bool destroy);

  HWND m_hWnd;
  HINSTANCE m_hInstance;
  int m_bDestroyed = 0;
  char m_szClassName[256] = {};
  char m_szTitle[256] = {};
  wxFrame* m_pFrame = nullptr;
  CFramePane* m_pPane = nullptr;  // the client area; its slot is m_hWnd
  std::shared_ptr<CBaseWindow*> m_link;  // what the frame's handlers reach
};

class ORBWNDTOOLS_API CFigureWindow : public CBaseWindow {
 public:
  typedef COrbArrBase<Tmpl2DPoint<float>> Points;

  CFigureWindow();
  LRESULT HandleMessage(const HWND& window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual ~CFigureWindow();

  void SetTitle(const char* text);
  void Show(const COrbImgTempl<unsigned char, 8>& image);
  void Fit(bool repaint);
  void SetImage(const COrbImgTempl<unsigned char, 8>& image);
  void GetImage(COrbImgTempl<unsigned char, 8>& out) const;
  void BeginInput(int count);
  bool TakePoints(Points& out);
  // The title as the window shows it; empty once the window is gone.
  void GetWindowText(char* text, int size) const;
  wxWindow* GetStatusBar() const;
  int Wanted();

 private:
  void Paint();

  COrbImgTempl<unsigned char, 8> m_image;
  float m_fZoom = 1.0f;
  Points m_points;
  int m_nWanted = 0;
  int m_bInput = 0;
  CSync m_sync{"none"};
};

// Points of a mouse callback (stored by nothing).
struct tOrbIntPoint {
  int x, y;
};
typedef void (*OrbFigureMouseCallback)(void* user, unsigned int event, unsigned int flags,
                                       tOrbIntPoint point);

ORBWNDTOOLS_API void ImShow(const COrbImgTempl<unsigned char, 8>& image, const char* title);
ORBWNDTOOLS_API CFigureWindow::Points GInput(const char* title, int count);
ORBWNDTOOLS_API void CloseFigure(const char* title);
ORBWNDTOOLS_API COrbImgTempl<unsigned char, 8> GetImgFromFigureName(const char* title);
ORBWNDTOOLS_API void SetImgFromFigureName(const char* title,
                                          const COrbImgTempl<unsigned char, 8>& image);
ORBWNDTOOLS_API int GetImShowPosFromName(const char* title);
ORBWNDTOOLS_API void EnableAllWindow();
ORBWNDTOOLS_API void DisableWindow(int index);
// A stub kept for the library's users: it stores nothing and only says
// whether a figure of that title exists.
ORBWNDTOOLS_API bool SetFigureMouseCallBack(const char* title, OrbFigureMouseCallback callback,
                                            void* user);
// The open-file dialog for images; path holds 260 characters. False (and an
// empty path) when cancelled or when the chosen path does not fit.
ORBWNDTOOLS_API bool OpenImageFile(char* path);
ORBWNDTOOLS_API COrbImgTempl<unsigned char, 8> LoadImageFromFileDialog();
// The figure at a registry index (tests and tools); null outside the list.
ORBWNDTOOLS_API CFigureWindow* GetFigureAt(int index);
