/*
 * Draws the skinned controls and applies skin tables to them. A picture control blits its skin
 * bitmap, or draws it with its key colour left out, into an off-screen buffer over the background
 * beneath, then copies that buffer to the window. A check box has the native theme draw its box
 * into the pixels it is handed, then writes them back. The three free helpers load one skin table
 * entry into a button or a slider.
 */
#include "dlgwidgets.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>

#include <algorithm>

#include "platform/ui.h"
#include "skintable.h"

CPictureCtl::CPictureCtl(wxWindow* parent, int id, COLORREF fill)
    : wxControl(parent, id, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE), m_fill(fill) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPictureCtl::OnPaint, this);
  // A picture takes no clicks: they reach the control lying on it (a bar's
  // buttons) or the window itself (a press on the logo drags the window).
  SetMouseTransparent(this);
}

void CPictureCtl::SetBitmapId(UINT id) {
  m_nBitmap = id;
  // The old bitmap is dropped first, so id 0 leaves none loaded and OnPaint falls back to the flat
  // fill.
  m_bitmap.DeleteObject();
  if (id) m_bitmap.LoadBitmap(id);
  Refresh(false);
}

void CPictureCtl::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  // A client area with no width or height paints nothing.
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  if (!m_bitmap.IsLoaded()) {
    buffer.DC().FillSolidRect(0, 0, size.x, size.y, m_fill);
  } else {
    PaintBackgroundBeneath(this, buffer.DC());
    const SkinEntry* entry = FindSkinEntry(m_nBitmap);
    // A bitmap with no skin table entry counts as opaque and is copied whole.
    const int key = entry ? entry->key : SKIN_OPAQUE;
    if (key == SKIN_OPAQUE) {
      CDC src;
      src.SelectObject(&m_bitmap);
      buffer.DC().BitBlt(0, 0, m_bitmap.Width(), m_bitmap.Height(), &src, 0, 0, SRCCOPY);
    } else {
      // Black is the key for SKIN_BLACK and SKIN_BOTH; any other key leaves out magenta.
      const COLORREF colour =
          (key == SKIN_BLACK || key == SKIN_BOTH) ? RGB(0, 0, 0) : RGB(255, 0, 255);
      DrawTransparentBitmap(&buffer.DC(), &m_bitmap, 0, 0, colour);
    }
  }
  DrawRaster(paint, buffer.View());
}

CCheckBoxCtl::CCheckBoxCtl(wxWindow* parent, int id)
    : CButtonBase(parent, id, wxDefaultPosition, wxSize(1, 1)) {
  Bind(wxEVT_BUTTON, &CCheckBoxCtl::OnClick, this, id);
}

void CCheckBoxCtl::SetValue(bool checked) {
  // An unchanged value returns early, with no repaint; only a click sends wxEVT_CHECKBOX.
  if (m_bChecked == checked) return;
  m_bChecked = checked;
  Refresh(false);
}

void CCheckBoxCtl::OnClick(wxCommandEvent&) {
  m_bChecked = !m_bChecked;
  Refresh(false);
  // Sent after the toggle, with the new state as its int (1 when checked).
  wxCommandEvent changed(wxEVT_CHECKBOX, GetId());
  changed.SetEventObject(this);
  changed.SetInt(m_bChecked ? 1 : 0);
  ProcessWindowEvent(changed);
}

void CCheckBoxCtl::DrawItem(DRAWITEMSTRUCT* dis) {
  const RasterView& surface = dis->hDC->Surface();
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return;
  // The theme draws the box over the pixels beneath it; the picture then
  // goes back into the buffer, cut at the control's edges.
  wxBitmap picture(RasterToImage(surface));
  {
    wxMemoryDC dc(picture);
    const wxSize box = wxRendererNative::Get().GetCheckBoxSize(this);
    // The box sits at the left edge, centred vertically: a surface 20 high and a box 13 high put
    // it at y 3.
    const wxRect at(0, (surface.height - box.y) / 2, box.x, box.y);
    int flags = 0;
    if (m_bChecked) flags |= wxCONTROL_CHECKED;
    if (dis->itemState & ODS_SELECTED) flags |= wxCONTROL_PRESSED;
    if (dis->itemState & ODS_DISABLED) flags |= wxCONTROL_DISABLED;
    wxRendererNative::Get().DrawCheckBox(this, dc, at, flags);
  }
  const wxImage image = picture.ConvertToImage();
  // Only the overlap of the surface and the image is copied, so no pixel is written outside the
  // control.
  const int w = std::min(surface.width, image.GetWidth()), h = std::min(surface.height, image.GetHeight());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      dis->hDC->SetPixel(x, y, RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
}

void ApplyBitmapButtonSkin(CBitmapButtonTransCtl* button, const tBitmapButtonSkin& skin) {
  if (!button) return;
  button->LoadBitmaps(skin.normal, skin.selected, skin.focus);
  // Sized to its bitmaps here, so a caller's later SetSize overrides this, as the fifth-channel
  // window's does.
  button->SizeToContent();
  // The black key is set only when the skin asks for it; otherwise no transparent colour is set
  // here.
  if (skin.bBlackKey) button->SetTransColor(0);
  button->Refresh(false);
}

void ApplySkinButtonSkin(CxSkinButtonCtl* button, const tSkinButtonSkin& skin) {
  if (!button) return;
  // Draw mode 0, no mask, margin 0, as every skin button of the window.
  button->SetSkin(skin.normal, skin.down, skin.over, skin.disabled, skin.focus, 0, 0,
                  (short)skin.border, 0);
}

void ApplySliderSkin(CBitmapSliderCtl* slider, const tSliderSkin& skin) {
  if (!slider) return;
  slider->SetBitmapChannel(skin.channel, skin.activeChannel, TRUE, 0xFF000000u, 0, 0);
  slider->SetBitmapThumb(skin.thumb, skin.activeThumb, TRUE, 0xFF000000u, 0, 0);
  slider->DrawFocusRect(skin.bFocusRect ? TRUE : FALSE, TRUE);
}
