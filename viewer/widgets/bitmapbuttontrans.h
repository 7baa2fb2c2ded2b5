// A bitmap button that leaves one colour of its bitmap out, so the window
// beneath shows through, and the transparent blit it draws with.
#pragma once

#include "platform/uiwidget.h"

// Draws the whole bitmap with its top-left corner at (x, y), leaving out the
// pixels of exactly the transparent colour (the three-pass mask blit).
// Nothing happens when either pointer is null or the bitmap is not loaded.
void DrawTransparentBitmap(CDC* target, CBitmap* bitmap, int x, int y, COLORREF transparent);

class CBitmapButtonTrans : public CBitmapButton {
 public:
  CBitmapButtonTrans(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
  ~CBitmapButtonTrans() override;

  // Stores the transparent colour (default magenta); nothing is redrawn.
  virtual void SetTransColor(COLORREF colour);
  // Id 0 keeps whatever hover bitmap is loaded and returns TRUE; otherwise
  // the bitmap is replaced and the result says whether it loaded.
  virtual BOOL SetHoverBitmap(UINT id);

  COLORREF GetTransColor() const { return m_crTrans; }
  bool IsHovering() const { return m_nHover != 0; }

 protected:
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void OnMouseMove(const wxPoint& pt) override;
  void OnMouseLeave() override;

 private:
  COLORREF m_crTrans = RGB(255, 0, 255);
  int m_nHover = 0;
  UINT m_nHoverID = 0;
  CBitmap m_bmpHover;
};

// A static picture drawn with one colour (black) left out. The viewer
// never makes one.
class TransBitmap : public wxControl {
 public:
  TransBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  // The static control's picture, by resource id; FALSE when it does not load.
  BOOL SetBitmap(UINT id);

 private:
  void OnPaint(wxPaintEvent& event);

  COLORREF m_crTrans = 0;
  CBitmap m_bitmap;
};
