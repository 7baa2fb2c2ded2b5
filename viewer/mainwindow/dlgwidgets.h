// The skinned controls as the main dialog and the fifth-channel window use
// them, and the skin tables applied to them.
#pragma once

#include <wx/control.h>

#include "bitmapbuttontrans.h"
#include "bitmapslider.h"
#include "graphstatic.h"
#include "platform/uiwidget.h"
#include "skintables.h"
#include "xskinbutton.h"
#include "zoomdlg.h"

typedef CBitmapButtonTrans CBitmapButtonTransCtl;
typedef CxSkinButton CxSkinButtonCtl;
typedef CBitmapSlider CBitmapSliderCtl;
typedef CGraphStatic CGraphStaticCtl;
typedef CZoomDlg CZoomDlgWnd;

// A static picture: a skin bitmap drawn over what lies beneath it (its key
// left out), or a flat fill (the full-screen bars).
class CPictureCtl : public wxControl {
 public:
  CPictureCtl(wxWindow* parent, int id, COLORREF fill);
  // Shows the bitmap; 0 shows the fill.
  void SetBitmapId(UINT id);
  UINT GetBitmapId() const { return m_nBitmap; }

 private:
  void OnPaint(wxPaintEvent& event);
  COLORREF m_fill;
  UINT m_nBitmap = 0;
  CBitmap m_bitmap;
};

void ApplyBitmapButtonSkin(CBitmapButtonTransCtl* button, const tBitmapButtonSkin& skin);
void ApplySkinButtonSkin(CxSkinButtonCtl* button, const tSkinButtonSkin& skin);
void ApplySliderSkin(CBitmapSliderCtl* slider, const tSliderSkin& skin);
