/*
 * Implements a skinned, owner-drawn button that acts as a push button, check box or radio button
 * according to its template style. SetSkin loads the state bitmaps and an optional mask, which
 * becomes the button's shape for painting and hit testing. The mouse and key handlers keep three
 * flags: checked, hovering and held. DrawItem reads these flags to choose a bitmap. Checking a
 * radio button posts WM_SKINBUTTON_UNCHECK to the other members of its group, and OnUncheck clears
 * each of them. Until SetSkin has run, every state is painted as a plain button-face fill.
 */
#include "xskinbutton.h"

#include <algorithm>

CxSkinButton::CxSkinButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, UINT templateStyle)
    : CButtonBase(parent, id, pos, size) {
  // This is the default caption colour; SetTextColor replaces it and returns the previous one.
  m_TextColor = GetSysColor(COLOR_BTNTEXT);
  // Both low bits (auto check box, and every owner-drawn style) make a check
  // box, so the viewer's view buttons latch.
  if ((templateStyle & 3) == 3) {
    // The modes are 2 for a check box, 4 for a radio button and 0 for a push button.
    // BS_AUTORADIOBUTTON (9) gives 9&3=1 and 9&9=9, so it becomes a radio button, while
    // BS_CHECKBOX (2) gives 2&3=2 and ends up as a push button.
    m_button_type = 2;
  } else if ((templateStyle & 9) == 9) {
    m_button_type = 4;
  } else {
    m_button_type = 0;
  }
  // PostUncheckToGroup reads this flag on sibling buttons to find where each group starts and
  // ends.
  m_bGroupStart = (templateStyle & WS_GROUP) != 0;
  // The uncheck messages posted by checked radio siblings arrive here.
  Bind(wxEVT_WIN_MESSAGE, &CxSkinButton::OnUncheck, this, WM_SKINBUTTON_UNCHECK);
}

void CxSkinButton::SetSkin(UINT normal, UINT down, UINT over, UINT disabled, UINT focus,
                           UINT mask, short drawmode, short border, short margin) {
  // Every bitmap is cleared first, so a zero id leaves that state unloaded instead of keeping an
  // earlier skin's bitmap; DrawItem falls back on IsLoaded.
  m_bNormal.DeleteObject();
  m_bDown.DeleteObject();
  m_bDisabled.DeleteObject();
  m_bMask.DeleteObject();
  m_bOver.DeleteObject();
  m_bFocus.DeleteObject();
  if (normal) m_bNormal.LoadBitmap(normal);
  if (down) m_bDown.LoadBitmap(down);
  if (over) m_bOver.LoadBitmap(over);
  if (focus) m_bFocus.LoadBitmap(focus);
  // Without its own bitmap, the disabled state reuses the normal bitmap.
  if (disabled) {
    m_bDisabled.LoadBitmap(disabled);
  } else if (normal) {
    m_bDisabled.LoadBitmap(normal);
  }
  // Out-of-range draw modes are clamped, so 5 becomes 2 and -1 becomes 0: 0 draws at natural size,
  // 1 stretches and 2 tiles.
  m_DrawMode = (short)std::max<short>(0, std::min<short>(drawmode, 2));
  m_Border = border;
  // A margin of 0 also turns off the focus rectangle in DrawItem.
  m_FocusRectMargin = margin < 0 ? 0 : margin;
  // The shape is reset, so a skin without a mask makes GetShapeRuns return null and the button is
  // rectangular again.
  m_hasRegion = false;
  m_region.clear();
  if (mask && m_bMask.LoadBitmap(mask)) {
    // The mask's non-black pixels are the button: painting and clicks alike.
    m_region = RasterMaskRuns(m_bMask.View(), RGB(0, 0, 0));
    m_hasRegion = true;
    // In mode 0 the window takes the mask's size, so the shape runs and the unstretched art line
    // up with it.
    if (m_DrawMode == 0) SetSize(m_bMask.Width(), m_bMask.Height());
  }
  Refresh(false);
}

COLORREF CxSkinButton::SetTextColor(COLORREF color) {
  const COLORREF old = m_TextColor;
  m_TextColor = color;
  return old;
}

void CxSkinButton::SetToolTipText(const wxString& text) { SetToolTip(text); }

void CxSkinButton::SetToolTipColor(COLORREF, COLORREF) {}

// Any nonzero value checks the button, except that push buttons never latch.
void CxSkinButton::SetCheck(int check) {
  m_Checked = check != 0;
  if (m_button_type == 0) m_Checked = false;
  if (m_button_type == 4 && m_Checked) PostUncheckToGroup();
  Refresh(false);
}

void CxSkinButton::PostUncheckToGroup() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  const wxWindowList& siblings = parent->GetChildren();
  std::vector<wxWindow*> all(siblings.begin(), siblings.end());
  auto groupStart = [](wxWindow* w) {
    auto* skin = dynamic_cast<CxSkinButton*>(w);
    return skin && skin->IsGroupStart();
  };
  // The group: from the nearest group start at or before this button to the
  // control before the next group start.
  const size_t self = std::find(all.begin(), all.end(), this) - all.begin();
  // A button missing from its parent's child list posts nothing.
  if (self >= all.size()) return;
  size_t first = self;
  while (first > 0 && !groupStart(all[first])) --first;
  // `last` is exclusive. For children [A(start), B, C, D(start)] with self = C (index 2), first=0,
  // last=3, count=3, and the steps visit index 0 (A) and then index 1 (B), never the button
  // itself. Every shown, enabled child in the range gets the message, whether or not it is a skin
  // button.
  size_t last = self + 1;
  while (last < all.size() && !groupStart(all[last])) ++last;
  // Forward from this button, wrapping, skipping hidden and disabled controls.
  const size_t count = last - first;
  for (size_t step = 1; step < count; ++step) {
    wxWindow* control = all[first + (self - first + step) % count];
    if (!control->IsShown() || !control->IsEnabled()) continue;
    PostWinMessage(control, WM_SKINBUTTON_UNCHECK, 0, 0);
  }
}

// Only a checked button repaints, so repeated messages change nothing.
void CxSkinButton::OnUncheck(CWinMessageEvent& event) {
  if (m_Checked) {
    m_Checked = false;
    Refresh(false);
  }
  event.SetResult(0);
}

// Capture is released only if it is held, but the pressed flag is always cleared.
void CxSkinButton::RelMouse() {
  if (HasCapture()) ReleaseMouse();
  EndTracking();
  m_button_down = false;
}

void CxSkinButton::OnLButtonDown(const wxPoint& pt) {
  m_tracking = false;  // the press ends the hover tracking
  CButtonBase::OnLButtonDown(pt);
  m_button_down = true;
}

void CxSkinButton::OnLButtonUp(const wxPoint& pt) {
  // The check changes before the parent sees the click.
  if ((m_button_type == 2 || m_button_type == 4) && HitTestPoint(pt)) {
    if (m_button_type == 2) {
      SetCheck(m_Checked ? 0 : 1);
    } else {
      SetCheck(1);
    }
  }
  m_button_down = false;
  CButtonBase::OnLButtonUp(pt);
}

void CxSkinButton::OnMouseMove(const wxPoint& pt) {
  // While the button is held under capture, the pushed state follows the pointer and changes only
  // when it differs. Otherwise the first move starts hover, and the repaint shows the over bitmap.
  if (m_button_down && HasCapture()) {
    const bool over = HitTestPoint(pt);
    if (GetPushed() != over) SetState(over);
  } else if (!m_tracking) {
    m_tracking = true;
    Refresh(false);
  }
  CButtonBase::OnMouseMove(pt);
}

void CxSkinButton::OnMouseLeave() {
  m_tracking = false;
  Refresh(false);
  CButtonBase::OnMouseLeave();
}

// Dropping the capture and the held flag keeps later moves from driving the pushed state after
// focus is gone.
void CxSkinButton::OnKillFocus() {
  if (HasCapture()) {
    ReleaseMouse();
    m_button_down = false;
  }
  CButtonBase::OnKillFocus();
}

void CxSkinButton::OnKeyDown(int keyCode) {
  // Every key-down toggles, auto-repeats included.
  if (keyCode == WXK_SPACE) {
    // Only the space key changes the check; push buttons pass it straight to the base.
    if (m_button_type == 2) {
      SetCheck(m_Checked ? 0 : 1);
    } else if (m_button_type == 4) {
      SetCheck(1);
    }
  }
  CButtonBase::OnKeyDown(keyCode);
}

void CxSkinButton::TileBitmap(CDC* dc, CBitmap* bitmap, const RECT& rect) {
  // An unloaded bitmap draws nothing, so whatever is already in the DC stays.
  if (!bitmap->IsLoaded()) return;
  RasterTile(dc->Surface(), rect, bitmap->View());
}

void CxSkinButton::DrawSkinBitmap(CDC* dc, CBitmap* bitmap, const RECT& rect, short mode) {
  if (mode == 2) {
    TileBitmap(dc, bitmap, rect);
    return;
  }
  if (!bitmap->IsLoaded()) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // An empty or inverted rectangle draws nothing.
  if (w <= 0 || h <= 0) return;
  CDC src;
  src.SelectObject(bitmap);
  // The code does XOR art, AND keep, then XOR art again. For a destination pixel d and art pixel
  // a, keep bits of 1 give d^a^a = d, and keep bits of 0 give 0^a = a.
  if (m_bMask.IsLoaded()) {
    // The bitmap at the mask's non-black pixels over the pixels already there.
    CBitmap art, keep;
    art.CreateBitmap(w, h);
    keep.CreateBitmap(w, h, true);
    CDC artDC, keepDC, maskDC;
    artDC.SelectObject(&art);
    keepDC.SelectObject(&keep);
    maskDC.SelectObject(&m_bMask);
    maskDC.SetBkColor(RGB(0, 0, 0));  // black mask pixels -> 1 (keep)
    if (mode == 1) {
      artDC.StretchBlt(0, 0, w, h, &src, 0, 0, bitmap->Width(), bitmap->Height(), SRCCOPY);
      keepDC.StretchBlt(0, 0, w, h, &maskDC, 0, 0, m_bMask.Width(), m_bMask.Height(), SRCCOPY);
    } else {
      artDC.BitBlt(0, 0, w, h, &src, 0, 0, SRCCOPY);
      // Outside the mask's width or height, the white fill stays as keep, so those pixels keep
      // what is already drawn.
      RasterFill(keep.View(), RECT{0, 0, w, h}, RGB(255, 255, 255));
      keepDC.BitBlt(0, 0, std::min(w, m_bMask.Width()), std::min(h, m_bMask.Height()), &maskDC,
                    0, 0, SRCCOPY);
    }
    // White background and black text map the monochrome keep bits to all-ones and zero when they
    // are ANDed with the colour destination.
    const COLORREF oldBk = dc->SetBkColor(RGB(255, 255, 255));
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    dc->BitBlt(rect.left, rect.top, w, h, &artDC, 0, 0, SRCINVERT);
    dc->BitBlt(rect.left, rect.top, w, h, &keepDC, 0, 0, SRCAND);
    dc->BitBlt(rect.left, rect.top, w, h, &artDC, 0, 0, SRCINVERT);
    dc->SetBkColor(oldBk);
    dc->SetTextColor(oldText);
    return;
  }
  if (mode == 1) {
    dc->StretchBlt(rect.left, rect.top, w, h, &src, 0, 0, bitmap->Width(), bitmap->Height(),
                   SRCCOPY);
  } else {
    // Mode 0 copies at the bitmap's own size and is not clipped to the item rectangle.
    dc->BitBlt(rect.left, rect.top, bitmap->Width(), bitmap->Height(), &src, 0, 0, SRCCOPY);
  }
}

void CxSkinButton::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->hDC) return;
  CDC* dc = dis->hDC;
  // The pushed look follows the pointer while the button is held.
  if (m_button_down && HasCapture()) {
    const bool over = IsPointerOver();
    if (over && !GetPushed()) {
      SetState(true);
      // When the state has to change, this pass returns without painting.
      return;
    }
    if (!over && GetPushed()) {
      SetState(false);
      return;
    }
  }
  const RECT r = dis->rcItem;
  // The caption is inset by the focus margin plus 2 on each side; with margin 4 and an item
  // spanning 0..80, the caption spans 6..74.
  RECT caption{r.left + m_FocusRectMargin + 2, r.top, r.right - m_FocusRectMargin - 2, r.bottom};
  dc->SetBkMode(TRANSPARENT);
  const std::string text = GetLabel().utf8_string();
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  if (dis->itemState & ODS_DISABLED) {
    if (m_bDisabled.IsLoaded()) {
      DrawSkinBitmap(dc, &m_bDisabled, r, m_DrawMode);
    } else {
      dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    }
    if (m_Border) dc->DrawEdge(r, EDGE_RAISED, BF_RECT);
    RECT emboss = caption;
    // The caption is embossed: highlight text at the caption (one pixel further down-right when
    // checked), then grey text one pixel up-left of that.
    if (m_Checked) emboss = RECT{emboss.left + 1, emboss.top + 1, emboss.right + 1, emboss.bottom + 1};
    dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc->DrawText(text, emboss, format);
    dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    dc->DrawText(text, RECT{emboss.left - 1, emboss.top - 1, emboss.right - 1, emboss.bottom - 1},
                 format);
    return;
  }
  // A pressed or checked button shows the down art, with a sunken edge and the caption shifted one
  // pixel down-right.
  if ((dis->itemState & ODS_SELECTED) || m_Checked) {
    if (m_bDown.IsLoaded()) {
      DrawSkinBitmap(dc, &m_bDown, r, m_DrawMode);
    } else {
      dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    }
    caption = RECT{caption.left + 1, caption.top + 1, caption.right + 1, caption.bottom + 1};
    if (m_Border) dc->DrawEdge(r, EDGE_SUNKEN, BF_RECT);
  } else {
    // The order of choice is: no normal bitmap gives a face fill, then hover, then focus, then
    // normal.
    if (!m_bNormal.IsLoaded()) {
      dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    } else if (m_tracking && m_bOver.IsLoaded()) {
      DrawSkinBitmap(dc, &m_bOver, r, m_DrawMode);
    } else if ((dis->itemState & ODS_FOCUS) && m_bFocus.IsLoaded()) {
      DrawSkinBitmap(dc, &m_bFocus, r, m_DrawMode);
    } else {
      DrawSkinBitmap(dc, &m_bNormal, r, m_DrawMode);
    }
    if (m_Border) dc->DrawEdge(r, EDGE_RAISED, BF_RECT);
  }
  if ((dis->itemState & ODS_FOCUS) && m_FocusRectMargin > 0) {
    dc->DrawFocusRect(RECT{r.left + m_FocusRectMargin, r.top + m_FocusRectMargin,
                           r.right - m_FocusRectMargin, r.bottom - m_FocusRectMargin});
  }
  dc->SetTextColor(m_TextColor);
  dc->DrawText(text, caption, format);
}
