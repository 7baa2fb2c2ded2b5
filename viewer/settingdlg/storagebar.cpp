#include "storagebar.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include "settingdlg_env.h"

CStorageBar::CStorageBar(wxWindow* parent, int id, const wxPoint& pos, int bitmapId)
    : m_bitmap(SettingBitmap(bitmapId)) {
  wxSize size = m_bitmap.IsOk() ? m_bitmap.GetSize() : wxSize(1, 13);
  Create(parent, id, pos, size, wxBORDER_NONE);
  Bind(wxEVT_PAINT, &CStorageBar::OnPaint, this);
}

void CStorageBar::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxSize size = GetClientSize();
  if (!m_bitmap.IsOk() || size.x <= 0 || size.y <= 0) return;
  wxImage image = m_bitmap.ConvertToImage();
  dc.DrawBitmap(wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_NEAREST)), 0, 0);
}
