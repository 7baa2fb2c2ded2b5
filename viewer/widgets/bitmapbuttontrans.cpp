/*
 * Draws bitmaps with one colour keyed out, for two controls: a button that can show a hover bitmap
 * while the pointer is over it, and a static picture. DrawTransparentBitmap makes a monochrome
 * mask from the key colour and combines image and mask in three blits. The button redraws only
 * when its hover state changes, and TransBitmap paints the background beneath into a buffer before
 * the picture.
 */
#include "bitmapbuttontrans.h"

#include <wx/dcclient.h>

void DrawTransparentBitmap(CDC* target, CBitmap* bitmap, int x, int y, COLORREF transparent) {
  if (!target || !bitmap || !bitmap->IsLoaded()) return;
  const int w = bitmap->Width(), h = bitmap->Height();
  CDC image;
  image.SelectObject(bitmap);
  // White background and black text turn the mask's 1 bits white and its 0 bits black when it is
  // blitted onto colour.
  const COLORREF oldBk = target->SetBkColor(RGB(255, 255, 255));
  const COLORREF oldText = target->SetTextColor(RGB(0, 0, 0));
  // The mask is 1 where the bitmap has the transparent colour.
  CBitmap mask;
  mask.CreateBitmap(w, h, true);
  CDC maskDC;
  maskDC.SelectObject(&mask);
  // In the copy to mono, image pixels equal to this colour become 1 and all others become 0.
  image.SetBkColor(transparent);
  maskDC.BitBlt(0, 0, w, h, &image, 0, 0, SRCCOPY);
  target->BitBlt(x, y, w, h, &image, 0, 0, SRCINVERT);
  target->BitBlt(x, y, w, h, &maskDC, 0, 0, SRCAND);
  // XOR, AND, XOR: under a white mask pixel the two XORs cancel and the target stays; under a
  // black one the AND zeroes it and the second XOR leaves the image pixel.
  target->BitBlt(x, y, w, h, &image, 0, 0, SRCINVERT);
  target->SetBkColor(oldBk);
  target->SetTextColor(oldText);
}

CBitmapButtonTrans::CBitmapButtonTrans(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : CBitmapButton(parent, id, pos, size) {}

CBitmapButtonTrans::~CBitmapButtonTrans() { m_bmpHover.DeleteObject(); }

void CBitmapButtonTrans::SetTransColor(COLORREF colour) { m_crTrans = colour; }

BOOL CBitmapButtonTrans::SetHoverBitmap(UINT id) {
  m_nHoverID = id;
  // Id 0 still clears m_nHoverID but keeps m_bmpHover loaded, and DrawItem keeps using it.
  if (id == 0) return TRUE;
  m_bmpHover.DeleteObject();
  return m_bmpHover.LoadBitmap(id);
}

void CBitmapButtonTrans::OnMouseMove(const wxPoint& pt) {
  if (m_nHover == 0) {
    m_nHover = 1;
    Refresh(false);
  }
  CBitmapButton::OnMouseMove(pt);
}

void CBitmapButtonTrans::OnMouseLeave() {
  // The pointer left: the hover look ends with it.
  if (m_nHover != 0) {
    m_nHover = 0;
    Refresh(false);
  }
  CBitmapButton::OnMouseLeave();
}

void CBitmapButtonTrans::DrawItem(DRAWITEMSTRUCT* dis) {
  // Without its normal bitmap the button has nothing to draw.
  if (!dis || !m_bitmap.IsLoaded()) return;
  CBitmap* bitmap = StateBitmap(dis->itemState);
  // A loaded hover bitmap takes the place of every state bitmap, the pressed one included, while
  // hovering.
  if (m_nHover == 1 && m_bmpHover.IsLoaded()) bitmap = &m_bmpHover;
  DrawTransparentBitmap(dis->hDC, bitmap, dis->rcItem.left, dis->rcItem.top, m_crTrans);
}

TransBitmap::TransBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &TransBitmap::OnPaint, this);
}

BOOL TransBitmap::SetBitmap(UINT id) {
  const BOOL ok = m_bitmap.LoadBitmap(id);
  Refresh(false);
  return ok;
}

void TransBitmap::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  PaintBackgroundBeneath(this, buffer.DC());
  DrawTransparentBitmap(&buffer.DC(), &m_bitmap, 0, 0, m_crTrans);
  DrawRaster(paint, buffer.View());
}
