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
// left out), or a flat fill (the full-screen bars). Mouse-transparent.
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

// A two-state check box drawn by the widget layer in the desktop theme's
// look, over what lies beneath it and clipped to its rectangle, whatever
// its size: the toolkit's own check button asks for more room than the
// window gives it. A click toggles it and sends wxEVT_CHECKBOX.
class CCheckBoxCtl : public CButtonBase {
 public:
  CCheckBoxCtl(wxWindow* parent, int id);
  bool GetValue() const { return m_bChecked; }
  void SetValue(bool checked);

 protected:
  void DrawItem(DRAWITEMSTRUCT* dis) override;

 private:
  void OnClick(wxCommandEvent& event);
  bool m_bChecked = false;
};

void ApplyBitmapButtonSkin(CBitmapButtonTransCtl* button, const tBitmapButtonSkin& skin);
void ApplySkinButtonSkin(CxSkinButtonCtl* button, const tSkinButtonSkin& skin);
void ApplySliderSkin(CBitmapSliderCtl* slider, const tSliderSkin& skin);
