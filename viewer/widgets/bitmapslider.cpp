/*
 * A horizontal slider drawn from bitmaps: a channel and a thumb, each with an optional active
 * variant and an optional colour-keyed mask. SetBitmapChannel and SetBitmapThumb load each set
 * through LoadSet and PrepareMask, and the channel's size becomes the control's. Each paint draws
 * the background beneath into a buffer, then RenderTo composes channel, thumb and focus frame
 * through a CQVT_MemDC and DrawPart. Drags and keys move m_nPos through PixelToPosition and
 * PositionToPixel. They post WM_SLIDER_MOVING during a drag, and WM_SLIDER_MOVED when a drag ends
 * or a key is handled.
 */
#include "bitmapslider.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <climits>
#include <cstdint>

// ---------------------------------------------------------------------------
// CQVT_MemDC

CQVT_MemDC::CQVT_MemDC(CDC* target, const RECT* rect, bool copyBackground)
    : m_target(target), m_oldBitmap(nullptr) {
  const RasterView& surface = target->Surface();
  // A null rect means the whole target surface.
  m_rect = rect ? *rect : RECT{0, 0, surface.width, surface.height};
  const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  // If the bitmap cannot be made, nothing is selected and the destructor skips the copy back.
  if (!m_bitmap.CreateBitmap(w, h)) return;
  m_oldBitmap = SelectObject(&m_bitmap);
  if (copyBackground) {
    // With copyBackground the buffer starts from the target's pixels under the rect; otherwise it
    // starts as the target's background colour.
    BitBlt(0, 0, w, h, target, m_rect.left, m_rect.top, SRCCOPY);
  } else {
    FillSolidRect(RECT{0, 0, w, h}, target->GetBkColor());
  }
}

CQVT_MemDC::~CQVT_MemDC() {
  if (!m_bitmap.IsLoaded()) return;
  // The buffer goes back to the same place on the target before the old bitmap is selected again.
  m_target->BitBlt(m_rect.left, m_rect.top, m_bitmap.Width(), m_bitmap.Height(), this, 0, 0,
                   SRCCOPY);
  SelectObject(m_oldBitmap);
}

// ---------------------------------------------------------------------------
// CBitmapSlider

CBitmapSlider::CBitmapSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
  LoadSysColors();
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CBitmapSlider::OnPaint, this);
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, wxEVT_MOTION}) {
    // Presses, double clicks, releases and moves all go through OnMouse.
    Bind(type, &CBitmapSlider::OnMouse, this);
  }
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBitmapSlider::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &CBitmapSlider::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &CBitmapSlider::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CBitmapSlider::OnFocus, this);
  Bind(wxEVT_SIZE, &CBitmapSlider::OnSize, this);
  ReadClientRect();
}

CBitmapSlider::~CBitmapSlider() {
  // A slider destroyed mid-drag releases the capture it took in OnMouse.
  if (HasCapture()) ReleaseMouse();
}

void CBitmapSlider::ReadClientRect() {
  const wxSize size = GetClientSize();
  // Negative client sizes are clamped to 0, so m_rect never has a negative extent.
  m_rect = RECT{0, 0, std::max(size.x, 0), std::max(size.y, 0)};
}

void CBitmapSlider::OnSize(wxSizeEvent& event) {
  // A resize takes the new width, also over a wider channel (full screen).
  ReadClientRect();
  // Until a channel or thumb bitmap is set, m_nWidth and m_nHeight stay as they were.
  if (m_bChannel || m_bThumb) {
    m_nWidth = m_rect.right;
    m_nHeight = m_rect.bottom;
  }
  Refresh(false);
  event.Skip();
}

void CBitmapSlider::PrepareMask(CBitmap& source, CBitmap& mask, COLORREF key, int px, int py) {
  mask.CreateBitmap(source.Width(), source.Height(), true);
  // Key 0xFF000000 means taking the key from the source pixel at (px, py).
  const COLORREF transparent = key == 0xFF000000 ? source.GetPixel(px, py) : key;
  // A pick outside the bitmap gives the invalid colour, which keys nothing.
  if (transparent > 0xFFFFFF) return;
  CDC src, msk;
  src.SelectObject(&source);
  msk.SelectObject(&mask);
  src.SetBkColor(transparent);
  // In the copy to mono, source pixels equal to the background colour become 1 in the mask and all
  // others become 0.
  msk.BitBlt(0, 0, source.Width(), source.Height(), &src, 0, 0, SRCCOPY);
  // Key pixels of the source become black, for the OR of DrawPart.
  src.SetTextColor(RGB(255, 255, 255));
  src.SetBkColor(RGB(0, 0, 0));
  // Blitting mono onto colour with white text and black background: mask 0 becomes white and keeps
  // the source, mask 1 becomes black and clears it.
  src.BitBlt(0, 0, source.Width(), source.Height(), &msk, 0, 0, SRCAND);
}

BOOL CBitmapSlider::LoadSet(UINT id, UINT activeId, BOOL transparent, COLORREF key, int px,
                            int py, CBitmap& bitmap, CBitmap& mask, CBitmap& active,
                            CBitmap& activeMask, BOOL& hasActive) {
  bitmap.DeleteObject();
  // The old bitmap goes first, so a failed load leaves this slot empty.
  if (!bitmap.LoadBitmap(id)) return FALSE;
  if (transparent) PrepareMask(bitmap, mask, key, px, py);
  if (activeId != 0) {
    active.DeleteObject();
    if (!active.LoadBitmap(activeId)) {
      // When the active bitmap fails, the normal bitmap and its mask are dropped too and FALSE
      // comes back.
      bitmap.DeleteObject();
      mask.DeleteObject();
      return FALSE;
    }
    // The active bitmap is keyed with the same colour or pick point as the normal one.
    if (transparent) PrepareMask(active, activeMask, key, px, py);
    hasActive = TRUE;
  } else {
    hasActive = FALSE;
  }
  return TRUE;
}

BOOL CBitmapSlider::SetBitmapChannel(UINT nChannelID, UINT nActiveID, BOOL bTransparent,
                                     COLORREF clrpTransColor, int iTransPixelX, int iTransPixelY) {
  // Id 0 removes the channel and all four of its bitmaps.
  if (nChannelID == 0) {
    m_bChannel = FALSE;
    m_bmChannel.DeleteObject();
    m_bmChannelMask.DeleteObject();
    m_bmChannelActive.DeleteObject();
    m_bmChannelActiveMask.DeleteObject();
    Refresh(false);
    return TRUE;
  }
  if (!LoadSet(nChannelID, nActiveID, bTransparent, clrpTransColor, iTransPixelX, iTransPixelY,
               m_bmChannel, m_bmChannelMask, m_bmChannelActive, m_bmChannelActiveMask,
               m_bChannelActive)) {
    m_bChannel = FALSE;
    return FALSE;
  }
  m_nWidth = m_bmChannel.Width();
  m_nHeight = m_bmChannel.Height();
  // The control takes the channel bitmap's size, and the client rect is read again after the
  // resize.
  SetSize(m_nWidth, m_nHeight);
  ReadClientRect();
  m_bTransparentChannel = bTransparent;
  m_bChannel = TRUE;
  Refresh(false);
  return TRUE;
}

BOOL CBitmapSlider::SetBitmapThumb(UINT nThumbID, UINT nActiveID, BOOL bTransparent,
                                   COLORREF clrpTransColor, int iTransPixelX, int iTransPixelY) {
  if (nThumbID == 0) {
    m_bThumb = FALSE;
    m_bmThumb.DeleteObject();
    m_bmThumbMask.DeleteObject();
    m_bmThumbActive.DeleteObject();
    m_bmThumbActiveMask.DeleteObject();
    m_nThumbBgX = -1;
    Refresh(false);
    return TRUE;
  }
  if (!LoadSet(nThumbID, nActiveID, bTransparent, clrpTransColor, iTransPixelX, iTransPixelY,
               m_bmThumb, m_bmThumbMask, m_bmThumbActive, m_bmThumbActiveMask, m_bThumbActive)) {
    m_bThumb = FALSE;
    return FALSE;
  }
  m_nThumbWidth = m_bmThumb.Width();
  m_nThumbHeight = m_bmThumb.Height();
  // With no channel, the width and height come from the client rect instead.
  if (!m_bChannel) {
    ReadClientRect();
    m_nWidth = m_rect.right;
    m_nHeight = m_rect.bottom;
  }
  m_bTransparentThumb = bTransparent;
  m_bThumb = TRUE;
  Refresh(false);
  return TRUE;
}

void CBitmapSlider::SetRange(int nMin, int nMax, BOOL bRedraw) {
  // The minimum is set without a refresh, then the maximum with bRedraw, so there is at most one
  // refresh. m_nPos is not clamped again and may sit outside the new range until SetPos.
  SetRangeMin(nMin, FALSE);
  SetRangeMax(nMax, bRedraw);
}

void CBitmapSlider::SetRangeMin(int nMin, BOOL bRedraw) {
  m_nMin = nMin;
  if (bRedraw) Refresh(false);
}

void CBitmapSlider::SetRangeMax(int nMax, BOOL bRedraw) {
  m_nMax = nMax;
  if (bRedraw) Refresh(false);
}

void CBitmapSlider::SetPos(int nPos) {
  m_nPos = nPos;
  // The maximum is applied before the minimum, so with min 10 and max 0 a position of 5 becomes 0,
  // then 10.
  if (m_nPos > m_nMax) m_nPos = m_nMax;
  if (m_nPos < m_nMin) m_nPos = m_nMin;
  Refresh(false);
}

int CBitmapSlider::SetPageSize(int nSize) {
  const int old = m_nPage;
  // The old page size comes back, and the new one is taken as given, even 0 or negative.
  m_nPage = nSize;
  return old;
}

void CBitmapSlider::DrawFocusRect(BOOL bDraw, BOOL bRedraw) {
  m_bDrawFocusRect = bDraw;
  if (bRedraw) Refresh(false);
}

void CBitmapSlider::SetMargin(int nLeft, int nTop, int nRight, int nBottom) {
  m_nMarginLeft = nLeft;
  m_nMarginTop = nTop;
  m_nMarginRight = nRight;
  // No refresh: the margins take effect at the next paint.
  m_nMarginBottom = nBottom;
}

bool CBitmapSlider::Enable(bool bEnable) {
  m_bEnable = bEnable;
  // Disabling mid-drag ends the drag and releases the pointer without posting WM_SLIDER_MOVED,
  // unlike EndDrag.
  if (!bEnable && m_bLButtonDown) {
    m_bLButtonDown = FALSE;
    if (HasCapture()) ReleaseMouse();
  }
  Refresh(false);
  return true;
}

namespace {

// Truncates toward zero into the int range; out-of-range values saturate.
int SaturateToInt(double v) {
  // A NaN fails every comparison, so the negated test sends it to INT_MIN; 3e9 gives INT_MAX and
  // -2.7 gives -2.
  if (!(v > (double)INT_MIN)) return INT_MIN;  // also NaN
  if (v >= (double)INT_MAX) return INT_MAX;
  return (int)v;
}

int SaturateToInt(int64_t v) { return (int)std::clamp<int64_t>(v, INT_MIN, INT_MAX); }

}  // namespace

// Both mappings run in double: a range that spans most of the int values
// overflows any int difference of its ends.
int CBitmapSlider::PositionToPixel(int nPos) const {
  const int travel = m_nWidth - m_nMarginLeft - m_nMarginRight - m_nThumbWidth;
  // An empty range or no travel keeps the thumb at the left end.
  if (m_nMax == m_nMin || travel <= 0) return m_nMarginLeft + m_nThumbWidth / 2;
  // With width 200, margins 5 and 5 and thumb 20, travel is 170. Range 0 to 100 and position 50
  // give offset 85, so the centre lies at 5 + 85 + 10 = 100.
  const double offset =
      (double)travel * (((double)nPos - (double)m_nMin) / ((double)m_nMax - (double)m_nMin));
  // A position left outside the range lies off the control either way; the
  // bound keeps the drawing's pixel sums inside int.
  const double kFar = (double)(1 << 29);
  return SaturateToInt((int64_t)m_nMarginLeft + (int64_t)std::clamp(offset, -kFar, kFar) +
                       m_nThumbWidth / 2);
}

int CBitmapSlider::PixelToPosition(int nPixel) const {
  const int travel = m_nWidth - m_nMarginLeft - m_nMarginRight - m_nThumbWidth;
  if (m_nMax == m_nMin || travel <= 0) return m_nMin;
  const double along = (double)nPixel - (double)m_nMarginLeft - (double)(m_nThumbWidth / 2);
  // The inverse of PositionToPixel, truncated toward zero. With the numbers above, pixel 100 gives
  // along 85 and position 50; pixel 101 gives 50.58, which becomes 50.
  return SaturateToInt((double)m_nMin + (along / travel) * ((double)m_nMax - (double)m_nMin));
}

void CBitmapSlider::PostToParent(UINT msg) {
  // WPARAM carries the control id and LPARAM the new position; nothing is posted without a parent.
  if (GetParent()) PostWinMessage(GetParent(), msg, (WPARAM)GetId(), (LPARAM)m_nPos);
}

void CBitmapSlider::DrawPart(CDC& target, int x, int y, int w, int h, CBitmap& source, int sx,
                             int sy, CBitmap& mask, BOOL transparent) {
  CDC src;
  src.SelectObject(&source);
  // Without transparency or a loaded mask, the part is copied as it is.
  if (!transparent || !mask.IsLoaded()) {
    target.BitBlt(x, y, w, h, &src, sx, sy, SRCCOPY);
    return;
  }
  CDC msk;
  msk.SelectObject(&mask);
  // Mask 1 (key) keeps the target, 0 clears it; then the keyed-black source is ORed in.
  target.BitBlt(x, y, w, h, &msk, sx, sy, SRCAND);
  target.BitBlt(x, y, w, h, &src, sx, sy, SRCPAINT);
}

void CBitmapSlider::RenderTo(CDC& target) {
  const RECT client = m_rect;
  // The buffer starts from what OnPaint drew beneath, and its destructor at the end of this method
  // copies the result back.
  CQVT_MemDC dc(&target, &client, true);
  if (m_bChannel) {
    const int channelW = m_bmChannel.Width(), channelH = m_bmChannel.Height();
    // With an active channel image, the normal image runs from the thumb centre p to the right
    // end. The active image runs from the left end to half a thumb past p, under the thumb.
    if (m_bChannelActive && m_bEnable) {
      const int p = PositionToPixel(m_nPos);
      DrawPart(dc, p, 0, channelW - p, channelH, m_bmChannel, p, 0, m_bmChannelActiveMask,
               m_bTransparentChannel);
      DrawPart(dc, 0, 0, p + m_nThumbWidth / 2, channelH, m_bmChannelActive, 0, 0,
               m_bmChannelMask, m_bTransparentChannel);
    } else {
      DrawPart(dc, 0, 0, channelW, channelH, m_bmChannel, 0, 0, m_bmChannelMask,
               m_bTransparentChannel);
    }
  }
  // A disabled slider shows no thumb.
  if (m_bThumb && m_bEnable) {
    // The active thumb shows only while the left button is held.
    CBitmap& thumb = (m_bThumbActive && m_bLButtonDown) ? m_bmThumbActive : m_bmThumb;
    CBitmap& mask = (m_bThumbActive && m_bLButtonDown) ? m_bmThumbActiveMask : m_bmThumbMask;
    const int p = PositionToPixel(m_nPos);
    DrawPart(dc, p - m_nThumbWidth / 2, m_nMarginTop, m_nThumbWidth, m_nThumbHeight, thumb, 0, 0,
             mask, m_bTransparentThumb);
  }
  // m_bFocusRect records whether this paint drew the focus frame.
  m_bFocusRect = FALSE;
  if (m_bDrawFocusRect && m_bFocus && m_bEnable) {
    dc.DrawFocusRect(client);
    m_bFocusRect = TRUE;
  }
}

void CBitmapSlider::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  // A zero-sized control paints nothing.
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  // Every paint starts from what lies beneath: nothing is saved between paints.
  PaintBackgroundBeneath(this, buffer.DC());
  RenderTo(buffer.DC());
  DrawRaster(paint, buffer.View());
}

void CBitmapSlider::OnMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  const int x = event.GetX();
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
    if (!m_bEnable) return;
    // GTK sends the second press itself before the double click.
    if (type == wxEVT_LEFT_DCLICK && m_bLButtonDown) return;
    if (!HasCapture()) CaptureMouse();
    if (!HasFocus()) SetFocus();
    m_bLButtonDown = TRUE;
    // Take a thumb 20 wide, centred at 100. A press at 106 keeps an offset of 6; a press at 150
    // gives 0, and the thumb jumps under the pointer.
    const int pixel = PositionToPixel(m_nPos);
    // On the thumb the drag keeps its grip; elsewhere the thumb centres under the pointer.
    m_nMouseOffset = std::abs(x - pixel) <= m_nThumbWidth / 2 ? x - pixel : 0;
    // The press also runs as a move, so the position follows it at once.
    wxMouseEvent move(event);
    move.SetEventType(wxEVT_MOTION);
    OnMouse(move);
    Refresh(false);
  } else if (type == wxEVT_MOTION) {
    if (!m_bLButtonDown || !m_bEnable) return;
    int target = x - m_nMouseOffset;
    const int left = m_nMarginLeft + m_nThumbWidth / 2;
    const int right = m_nWidth - m_nMarginRight - m_nThumbWidth / 2;
    // The target is the thumb centre, held between its two end pixels.
    if (target < left) target = left;
    if (target > right) target = right;
    // Only a change of pixel moves the position and posts WM_SLIDER_MOVING.
    if (target != PositionToPixel(m_nPos)) {
      SetPos(PixelToPosition(target));
      PostToParent(WM_SLIDER_MOVING);
    }
  } else if (type == wxEVT_LEFT_UP) {
    if (!m_bEnable) return;
    EndDrag(true);
  }
}

void CBitmapSlider::EndDrag(bool release) {
  // release is false on a lost capture, where nothing is left to release. WM_SLIDER_MOVED is
  // posted either way, even when the position did not change.
  if (release && HasCapture()) ReleaseMouse();
  m_bLButtonDown = FALSE;
  Refresh(false);
  PostToParent(WM_SLIDER_MOVED);
}

void CBitmapSlider::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // Losing the pointer ends the drag as a release does.
  if (m_bLButtonDown) EndDrag(false);
}

void CBitmapSlider::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Tab navigation is tried first, so it works even while the slider is disabled.
  if (NavigateOnTab(this, event)) return;
  if (!m_bEnable) return;
  // In 64 bits: a step past either int limit stops at the end, never wraps.
  int64_t pos;
  switch (key) {
    case WXK_PAGEUP: pos = (int64_t)m_nPos - m_nPage; break;
    case WXK_PAGEDOWN: pos = (int64_t)m_nPos + m_nPage; break;
    // End and Home jump to the range ends.
    case WXK_END: pos = m_nMax; break;
    case WXK_HOME: pos = m_nMin; break;
    case WXK_LEFT:
    case WXK_UP: pos = (int64_t)m_nPos - 1; break;
    case WXK_RIGHT:
    case WXK_DOWN: pos = (int64_t)m_nPos + 1; break;
    default:
      // Other keys go on to other handlers.
      event.Skip();
      return;
  }
  // At INT_MAX, Right gives 2147483648 in 64 bits, which saturates to INT_MAX; SetPos then clamps
  // it to m_nMax. WM_SLIDER_MOVED follows even when nothing moved.
  SetPos(SaturateToInt(pos));
  PostToParent(WM_SLIDER_MOVED);
}

void CBitmapSlider::OnFocus(wxFocusEvent& event) {
  // Both focus events come here, and only the gain of focus sets m_bFocus.
  m_bFocus = event.GetEventType() == wxEVT_SET_FOCUS;
  Refresh(false);
  event.Skip();
}
