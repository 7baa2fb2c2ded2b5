// The fifth-channel window: a borderless top-level window that shows the
// fifth camera channel beside the main window, docked to its left edge until
// the user drags it away.
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "dlgwidgets.h"
#include "platform/framepane.h"
#include "platform/frameslot.h"

class CCHExtDlg : public wxDialog, public ITransparentParent {
 public:
  // owner: the main dialog, told of the enlarge button; not the wx parent.
  explicit CCHExtDlg(wxWindow* owner);
  ~CCHExtDlg() override;

  // Creates the window (hidden, no parent), sized to its background.
  BOOL Create();

  // The engine's handle of the video pane; null before creation.
  HWND GetVideoWnd() const;
  CFramePane* GetVideoPane() const { return m_pVideo; }
  bool Show(bool show = true) override;
  // Shows (pane placed first) or hides the window; 0 before creation.
  BOOL ShowVideo(int show);
  void InvalidateVideo();
  // The video area of a large client (kept for the trace; nothing calls it).
  void ComputeVideoLayout();

  bool IsMovedByUser() const { return m_nMovedByUser != 0; }
  // Told when the user hides the window (its close button or a close request).
  void SetCloseHandler(std::function<void()> handler) { m_onClosed = std::move(handler); }
  // Its keys, handed on before its own handling; true when taken.
  void SetKeyHandler(std::function<bool(wxKeyEvent&)> handler) { m_onKey = std::move(handler); }
  // Its buttons show the background (927) through their key.
  void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) override;
  bool IsFullScreenRequested() const { return m_nFullScreenRequested != 0; }
  // Full screen has ended, or did not come: presses drag the window again.
  void EndFullScreenRequest() { m_nFullScreenRequested = 0; }

 private:
  void OnInitDialog();
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnShowWindow(wxShowEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnBnClickedClose(wxCommandEvent& event);
  void OnBnClickedEnlarge(wxCommandEvent& event);
  void PlaceVideo();
  void HideByUser();

  CBitmap m_bmpBackground;
  CBitmap m_bmpUnused1, m_bmpUnused2;
  wxWindow* m_pOwner;
  int m_nMovedByUser = 0;
  int m_nLayoutWidth = 0, m_nLayoutHeight = 0, m_nLayoutX = 0, m_nLayoutY = 0;
  int m_nVideoWidth = 0, m_nVideoHeight = 0;
  RECT m_rcVideo = {0, 0, 0, 0};
  int m_nFullScreenRequested = 0;
  CFramePane* m_pVideo = nullptr;
  CBitmapButtonTransCtl* m_pEnlarge = nullptr;
  CBitmapButtonTransCtl* m_pClose = nullptr;
  std::function<void()> m_onClosed;
  std::function<bool(wxKeyEvent&)> m_onKey;
};
