/*
 * Paints the bitmap resource stretched, by nearest-neighbour scaling, over whatever client size
 * the bar is given; a bar whose bitmap failed to load paints nothing.
 */
#include "storagebar.h"

#include <wx/dcclient.h>

#include "platform/raster.h"
#include "platform/uiwidget.h"

CStorageBar::CStorageBar(wxWindow* parent, int id, const wxPoint& pos, int bitmapId) {
  CBitmap bitmap;
  // The size used when the bitmap fails to load.
  wxSize size(1, 13);
  if (bitmap.LoadBitmap(bitmapId)) {
    m_picture = RasterToImage(bitmap.View());
    size = m_picture.GetSize();
  }
  Create(parent, id, pos, size, wxBORDER_NONE);
  Bind(wxEVT_PAINT, &CStorageBar::OnPaint, this);
}

void CStorageBar::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxSize size = GetClientSize();
  if (!m_picture.IsOk() || size.x <= 0 || size.y <= 0) return;
  dc.DrawBitmap(wxBitmap(m_picture.Scale(size.x, size.y, wxIMAGE_QUALITY_NEAREST)), 0, 0);
}
