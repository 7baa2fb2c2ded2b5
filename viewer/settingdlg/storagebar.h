// One bar of the storage shares: a bitmap static whose 1-pixel-wide picture
// is stretched over the width the shares give it.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>

class CStorageBar : public wxWindow {
 public:
  // The bar starts at the bitmap's own size.
  CStorageBar(wxWindow* parent, int id, const wxPoint& pos, int bitmapId);

 private:
  void OnPaint(wxPaintEvent& event);
  wxImage m_picture;  // empty when the bitmap resource is missing: nothing drawn
};
