// A horizontal slider drawn from bitmaps (a channel and a thumb, each with
// an optional active bitmap and transparency), reporting moves to its parent
// with WM_SLIDER_MOVING and WM_SLIDER_MOVED; and the off-screen surface it
// paints through.
#pragma once

#include "platform/uiwidget.h"

// An off-screen copy of a rectangle of a drawing context: starts as the
// target's pixels (copyBackground) or its background colour, and is copied
// back in one piece when it goes.
class CQVT_MemDC : public CDC {
 public:
  CQVT_MemDC(CDC* target, const RECT* rect = nullptr, bool copyBackground = false);
  ~CQVT_MemDC();

 private:
  CDC* m_target;
  RECT m_rect;
  CBitmap m_bitmap;
  CBitmap* m_oldBitmap;
};

class CBitmapSlider : public wxControl {
 public:
  CBitmapSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
  ~CBitmapSlider() override;

  // Transparent colour 0xFF000000 takes the colour of the pixel at (x, y).
  BOOL SetBitmapChannel(UINT nChannelID, UINT nActiveID = 0, BOOL bTransparent = FALSE,
                        COLORREF clrpTransColor = 0xFF000000, int iTransPixelX = 0,
                        int iTransPixelY = 0);
  BOOL SetBitmapThumb(UINT nThumbID, UINT nActiveID = 0, BOOL bTransparent = FALSE,
                      COLORREF clrpTransColor = 0xFF000000, int iTransPixelX = 0,
                      int iTransPixelY = 0);

  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
  void SetPos(int nPos);
  int GetPos() const { return m_nPos; }
  int GetRangeMax() const { return m_nMax; }
  int GetRangeMin() const { return m_nMin; }
  int SetPageSize(int nSize);
  void DrawFocusRect(BOOL bDraw = TRUE, BOOL bRedraw = FALSE);
  void SetMargin(int nLeft, int nTop, int nRight, int nBottom);
  bool Enable(bool bEnable = true) override;
  bool IsSliderEnabled() const { return m_bEnable; }
  bool IsDragging() const { return m_bLButtonDown; }

  int PositionToPixel(int nPos) const;
  int PixelToPosition(int nPixel) const;

  // The finished picture of the control as a paint would draw it (tests, bench).
  void RenderTo(CDC& target);

 private:
  BOOL LoadSet(UINT id, UINT activeId, BOOL transparent, COLORREF key, int px, int py,
               CBitmap& bitmap, CBitmap& mask, CBitmap& active, CBitmap& activeMask,
               BOOL& hasActive);
  void PrepareMask(CBitmap& source, CBitmap& mask, COLORREF key, int px, int py);
  void DrawPart(CDC& target, int x, int y, int w, int h, CBitmap& source, int sx, int sy,
                CBitmap& mask, BOOL transparent);
  void PostToParent(UINT msg);
  void ReadClientRect();
  void EndDrag(bool release);

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnFocus(wxFocusEvent& event);
  void OnSize(wxSizeEvent& event);

  int m_nMax = 100;
  int m_nMin = 0;
  int m_nPos = 0;
  int m_nPage = 20;
  RECT m_rect{0, 0, 0, 0};
  int m_nWidth = 0, m_nHeight = 0;
  int m_nThumbWidth = 0, m_nThumbHeight = 0;
  int m_nMarginLeft = 0, m_nMarginRight = 0, m_nMarginTop = 0, m_nMarginBottom = 0;
  int m_nThumbBgX = -1, m_nThumbBgY = -1;
  int m_nMouseOffset = 0;
  BOOL m_bChannelActive = FALSE;
  BOOL m_bThumbActive = FALSE;
  BOOL m_bTransparentChannel = FALSE;
  BOOL m_bTransparentThumb = FALSE;
  BOOL m_bThumb = FALSE;
  BOOL m_bChannel = FALSE;
  BOOL m_bLButtonDown = FALSE;
  BOOL m_bFocus = FALSE;
  BOOL m_bFocusRect = FALSE;
  BOOL m_bDrawFocusRect = TRUE;
  BOOL m_bEnable = TRUE;
  CBitmap m_bmChannel, m_bmChannelMask, m_bmChannelActive, m_bmChannelActiveMask;
  CBitmap m_bmThumb, m_bmThumbMask, m_bmThumbActive, m_bmThumbActiveMask;
};
