/*
 * Draws owner-drawn buttons over whatever lies beneath them, bridging a raster drawing context and
 * wxWidgets. CButtonBase turns wx mouse, key and focus events into a pushed/tracking state and
 * sends wxEVT_BUTTON when a press is released over the button. Each paint builds an offscreen
 * CPaintBuffer and fills it with the backdrop from a transparent ancestor. The subclass's DrawItem
 * then draws into it through a DRAWITEMSTRUCT, the backdrop is put back outside any shape runs,
 * and the buffer is copied to the screen. CBitmapButton's DrawItem copies one of up to four loaded
 * bitmaps, chosen by item state.
 */
#include "platform/uiwidget.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

// ---------------------------------------------------------------------------
// Transparency

void PaintBackgroundBeneath(wxWindow* control, CDC& dc) {
  // The buffer is cleared to black first, so with a null control or no transparent ancestor the
  // button is painted over black.
  RECT all{0, 0, dc.Surface().width, dc.Surface().height};
  dc.FillSolidRect(all, RGB(0, 0, 0));
  if (!control) return;
  // rect starts at the control's position in its parent and is shifted by each passed ancestor's
  // position, so it ends in the coordinates of the first ITransparentParent; a control at (5,5) in
  // a panel at (10,20) gives (15,25).
  wxRect rect(control->GetPosition(), wxSize(dc.Surface().width, dc.Surface().height));
  for (wxWindow* parent = control->GetParent(); parent; parent = parent->GetParent()) {
    if (auto* answer = dynamic_cast<ITransparentParent*>(parent)) {
      answer->PaintBackgroundBeneath(rect, dc);
      return;
    }
    // A top-level window's position is on the screen, so the search stops there and leaves the
    // buffer black.
    if (parent->IsTopLevel()) return;
    rect.Offset(parent->GetPosition());
  }
}

void PaintBitmapBeneath(CBitmap& background, const wxRect& rect, CDC& dc) {
  RasterView source = background.View();
  // Copies the rect-sized region starting at (rect.x, rect.y) of the background to the buffer's
  // origin.
  RasterBlt(dc.Surface(), 0, 0, rect.width, rect.height, source, rect.x, rect.y, SRCCOPY);
}

// ---------------------------------------------------------------------------
// Hand-over

wxImage RasterToImage(const RasterView& picture) {
  // An absent or empty raster yields an invalid wxImage, which DrawRaster then skips.
  if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return wxImage();
  wxImage image(picture.width, picture.height, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < picture.height; ++y) {
    const uint32_t* row = picture.Row(y);
    for (int x = 0; x < picture.width; ++x, rgb += 3) {
      // Bits 16–23 are red, 8–15 green and 0–7 blue, and the top byte is dropped: 0xFF336699
      // becomes (0x33, 0x66, 0x99).
      rgb[0] = (row[x] >> 16) & 0xFF;
      rgb[1] = (row[x] >> 8) & 0xFF;
      rgb[2] = row[x] & 0xFF;
    }
  }
  return image;
}

void DrawRaster(wxDC& dc, const RasterView& picture, int x, int y) {
  wxImage image = RasterToImage(picture);
  if (image.IsOk()) dc.DrawBitmap(wxBitmap(image), x, y, false);
}

// Negative sizes clamp to zero and pixels start as 0xFF000000; m_dc is built from View(), so the
// size and pixel members must already be set.
CPaintBuffer::CPaintBuffer(int width, int height)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_pixels((size_t)m_width * m_height, 0xFF000000u),
      m_dc(View()) {}

RasterView CPaintBuffer::View() {
  RasterView view;
  // A zero-area buffer hands out a null pixel pointer; rows are packed because the stride equals
  // the width.
  view.pixels = m_pixels.empty() ? nullptr : m_pixels.data();
  view.width = m_width;
  view.height = m_height;
  view.stride = m_width;
  return view;
}

void LoadSysColors() {
  // The static flag makes every later call a no-op, so colours are copied once per process.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const struct {
    int index;
    wxSystemColour wx;
  } map[] = {
      {COLOR_WINDOW, wxSYS_COLOUR_WINDOW},         {COLOR_WINDOWTEXT, wxSYS_COLOUR_WINDOWTEXT},
      {COLOR_HIGHLIGHT, wxSYS_COLOUR_HIGHLIGHT},   {COLOR_HIGHLIGHTTEXT, wxSYS_COLOUR_HIGHLIGHTTEXT},
      {COLOR_BTNFACE, wxSYS_COLOUR_BTNFACE},       {COLOR_BTNSHADOW, wxSYS_COLOUR_BTNSHADOW},
      {COLOR_GRAYTEXT, wxSYS_COLOUR_GRAYTEXT},     {COLOR_BTNTEXT, wxSYS_COLOUR_BTNTEXT},
      {COLOR_BTNHIGHLIGHT, wxSYS_COLOUR_BTNHIGHLIGHT}, {COLOR_3DDKSHADOW, wxSYS_COLOUR_3DDKSHADOW},
      {COLOR_3DLIGHT, wxSYS_COLOUR_3DLIGHT},
  };
  for (const auto& entry : map) {
    const wxColour c = wxSystemSettings::GetColour(entry.wx);
    // A colour the toolkit cannot report leaves that table entry unchanged.
    if (c.IsOk()) SetSysColor(entry.index, RGB(c.Red(), c.Green(), c.Blue()));
  }
}

FontSpec FontSpecFromWx(const wxFont& font) {
  FontSpec spec;
  if (!font.IsOk()) return spec;
  spec.face = font.GetFaceName().utf8_string();
  // An empty face name becomes "Sans", a font without a pixel size gets 12 pixels, and the weight
  // collapses to 700 at semibold or above and 400 otherwise.
  if (spec.face.empty()) spec.face = "Sans";
  const wxSize pixels = font.GetPixelSize();
  spec.pixelHeight = pixels.y > 0 ? pixels.y : 12;
  spec.weight = font.GetWeight() >= wxFONTWEIGHT_SEMIBOLD ? 700 : 400;
  return spec;
}

bool NavigateOnTab(wxWindow* control, wxKeyEvent& event) {
  // Only Tab is handled. The result is true even when Navigate finds nowhere to go, and in that
  // case the event is skipped so a parent can still handle it.
  if (event.GetKeyCode() != WXK_TAB) return false;
  if (!control->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                           : wxNavigationKeyEvent::IsForward)) {
    event.Skip();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Button base

CButtonBase::CButtonBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style)
    : wxControl(parent, id, pos, size, style | wxBORDER_NONE) {
  // System colours are loaded before any DrawItem can read them; wxBG_STYLE_PAINT is set because
  // the paint handler covers the whole client area itself.
  LoadSysColors();
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CButtonBase::OnPaintEvent, this);
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_ENTER_WINDOW,
        wxEVT_LEAVE_WINDOW}) {
    Bind(type, &CButtonBase::OnMouseEvent, this);
  }
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CButtonBase::OnCaptureLostEvent, this);
  Bind(wxEVT_KEY_DOWN, &CButtonBase::OnKeyEvent, this);
  Bind(wxEVT_KEY_UP, &CButtonBase::OnKeyEvent, this);
  Bind(wxEVT_SET_FOCUS, &CButtonBase::OnFocusEvent, this);
  Bind(wxEVT_KILL_FOCUS, &CButtonBase::OnFocusEvent, this);
}

CButtonBase::~CButtonBase() {
  // Releases a capture still held so a destroyed button does not keep the mouse.
  if (HasCapture()) ReleaseMouse();
}

void CButtonBase::SetState(bool pushed) {
  // Repaints only when the state actually changes.
  if (m_pushed == pushed) return;
  m_pushed = pushed;
  Refresh(false);
}

UINT CButtonBase::GetItemState() const {
  UINT state = 0;
  if (m_pushed) state |= ODS_SELECTED;
  if (HasFocus()) state |= ODS_FOCUS;
  if (!IsEnabled()) state |= ODS_DISABLED;
  return state;
}

bool CButtonBase::Enable(bool enable) {
  // Disabling cancels any press in progress by mouse or Space, so a re-enabled button starts
  // unpressed; the result is whatever wxControl::Enable reported.
  const bool changed = wxControl::Enable(enable);
  if (!enable) {
    EndTracking();
    m_spaceDown = false;
    m_pushed = false;
  }
  Refresh(false);
  return changed;
}

bool CButtonBase::HitTestPoint(const wxPoint& pt) const {
  const wxSize size = GetClientSize();
  // Points outside the client area always miss. Without shape runs the whole rectangle hits;
  // otherwise a run must contain the point, with right and bottom edges excluded.
  if (pt.x < 0 || pt.y < 0 || pt.x >= size.x || pt.y >= size.y) return false;
  const std::vector<RECT>* runs = GetShapeRuns();
  if (!runs) return true;
  for (const RECT& r : *runs) {
    if (pt.y >= r.top && pt.y < r.bottom && pt.x >= r.left && pt.x < r.right) return true;
  }
  return false;
}

bool CButtonBase::IsPointerOver() const {
  return HitTestPoint(ScreenToClient(wxGetMousePosition()));
}

void CButtonBase::SendClick() {
  // Goes through ProcessWindowEvent, so handlers bound to this control see wxEVT_BUTTON carrying
  // its id.
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

void CButtonBase::EndTracking() {
  m_tracking = false;
  if (HasCapture()) ReleaseMouse();
}

void CButtonBase::OnLButtonDown(const wxPoint&) {
  // Capturing the mouse makes the release arrive even when it happens outside the button.
  if (!HasCapture()) CaptureMouse();
  m_tracking = true;
  if (!HasFocus()) SetFocus();
  SetState(true);
}

void CButtonBase::OnLButtonUp(const wxPoint& pt) {
  if (!m_tracking) return;
  EndTracking();
  // The click counts only if the button is still pushed and the release point hits. The state is
  // cleared before SendClick, so handlers see an unpushed button.
  const bool click = m_pushed && HitTestPoint(pt);
  SetState(false);
  if (click) SendClick();
}

void CButtonBase::OnLButtonDblClk(const wxPoint& pt) { OnLButtonDown(pt); }

void CButtonBase::OnMouseMove(const wxPoint& pt) {
  // While tracking, dragging off the shape shows the button released and dragging back shows it
  // pushed again.
  if (m_tracking) SetState(HitTestPoint(pt));
}

void CButtonBase::OnMouseEnter() {}
void CButtonBase::OnMouseLeave() {}

void CButtonBase::OnCaptureLost() {
  // As a release outside the button: no click.
  m_tracking = false;
  SetState(false);
}

void CButtonBase::OnKeyDown(int keyCode) {
  // Space is ignored while a mouse press is tracked, so the two kinds of press never overlap.
  if (keyCode == WXK_SPACE && !m_tracking) {
    m_spaceDown = true;
    SetState(true);
  }
}

void CButtonBase::OnKeyUp(int keyCode) {
  // A Space press cancelled meanwhile by Enable(false) or focus loss has cleared m_spaceDown, so
  // no click is sent.
  if (keyCode == WXK_SPACE && m_spaceDown) {
    m_spaceDown = false;
    const bool click = m_pushed;
    SetState(false);
    if (click) SendClick();
  }
}

void CButtonBase::OnSetFocus() { Refresh(false); }

void CButtonBase::OnKillFocus() {
  // Losing focus drops any mouse or keyboard press without sending a click.
  if (m_tracking) EndTracking();
  m_spaceDown = false;
  m_pushed = false;
  Refresh(false);
}

void CButtonBase::OnMouseEvent(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_ENTER_WINDOW) {
    OnMouseEnter();
    event.Skip();
    return;
  }
  if (type == wxEVT_LEAVE_WINDOW) {
    OnMouseLeave();
    event.Skip();
    return;
  }
  // A disabled button still passes enter and leave on but ignores presses, releases and motion.
  if (!IsEnabled()) return;
  const wxPoint pt = event.GetPosition();
  // Outside a shaped button's shape a press belongs to nothing.
  if ((type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) && !HitTestPoint(pt)) return;
  if (type == wxEVT_LEFT_DOWN) {
    OnLButtonDown(pt);
  } else if (type == wxEVT_LEFT_DCLICK) {
    // GTK also sends the second press itself before the double click; then
    // the double click adds nothing.
    if (!m_tracking) OnLButtonDblClk(pt);
  } else if (type == wxEVT_LEFT_UP) {
    OnLButtonUp(pt);
  } else if (type == wxEVT_MOTION) {
    OnMouseMove(pt);
  }
}

void CButtonBase::OnCaptureLostEvent(wxMouseCaptureLostEvent&) { OnCaptureLost(); }

void CButtonBase::OnKeyEvent(wxKeyEvent& event) {
  if (!IsEnabled()) return;
  if (event.GetEventType() == wxEVT_KEY_DOWN) {
    OnKeyDown(event.GetKeyCode());
  } else {
    OnKeyUp(event.GetKeyCode());
  }
  // Space is consumed here so nothing else acts on it a second time.
  if (event.GetKeyCode() != WXK_SPACE) event.Skip();  // Tab and the rest go on to the dialog
}

void CButtonBase::OnFocusEvent(wxFocusEvent& event) {
  if (event.GetEventType() == wxEVT_SET_FOCUS) {
    OnSetFocus();
  } else {
    OnKillFocus();
  }
  // Skipped so the default focus handling still runs.
  event.Skip();
}

void CButtonBase::OnPaintEvent(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  // A zero-sized client area paints nothing.
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  PaintBackgroundBeneath(this, buffer.DC());
  const std::vector<RECT>* runs = GetShapeRuns();
  std::vector<uint32_t> background;
  if (runs) {
    RasterView view = buffer.View();
    // For shaped buttons the backdrop is copied before DrawItem so that pixels outside the shape
    // can be put back.
    background.assign(view.pixels, view.pixels + (size_t)view.width * view.height);
  }
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = (UINT)GetId();
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = GetItemState();
  dis.hwndItem = this;
  // DrawItem draws into the offscreen buffer's DC, never straight to the screen.
  dis.hDC = &buffer.DC();
  dis.rcItem = RECT{0, 0, size.x, size.y};
  buffer.DC().SetFont(FontSpecFromWx(GetFont()));
  DrawItem(&dis);
  if (runs) {
    // Outside the shape the background stays, whatever DrawItem drew there.
    RasterView view = buffer.View();
    // Each run marks the pixels of its row r.top between left and right, clamped to the buffer;
    // every pixel left unmarked gets the saved backdrop.
    std::vector<uint8_t> inside((size_t)view.width * view.height, 0);
    for (const RECT& r : *runs) {
      if (r.top < 0 || r.top >= view.height) continue;
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, view.width); ++x) {
        inside[(size_t)r.top * view.width + x] = 1;
      }
    }
    for (size_t i = 0; i < inside.size(); ++i) {
      if (!inside[i]) view.pixels[i] = background[i];
    }
  }
  // The finished buffer becomes a wxImage drawn at the client origin without a mask.
  DrawRaster(paint, buffer.View());
}

// ---------------------------------------------------------------------------
// Bitmap button

CBitmapButton::CBitmapButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : CButtonBase(parent, id, pos, size, style) {}

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focus, UINT disabled) {
  // All four bitmaps are dropped first, so states not given this time stay unloaded. An id of 0
  // means none for the optional states. The result is FALSE if the normal bitmap or any requested
  // one fails to load.
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  BOOL ok = m_bitmap.LoadBitmap(normal);
  if (selected != 0 && !m_bitmapSel.LoadBitmap(selected)) ok = FALSE;
  if (focus != 0 && !m_bitmapFocus.LoadBitmap(focus)) ok = FALSE;
  if (disabled != 0 && !m_bitmapDisabled.LoadBitmap(disabled)) ok = FALSE;
  Refresh(false);
  return ok;
}

void CBitmapButton::SizeToContent() {
  // Does nothing until a normal bitmap is loaded.
  if (!m_bitmap.IsLoaded()) return;
  SetSize(m_bitmap.Width(), m_bitmap.Height());
}

CBitmap* CBitmapButton::StateBitmap(UINT itemState) {
  if (!m_bitmap.IsLoaded()) return nullptr;
  // Priority is selected, then focus, then disabled, then normal, each only if loaded; a pushed,
  // focused button with both loaded shows the selected bitmap.
  if ((itemState & ODS_SELECTED) && m_bitmapSel.IsLoaded()) return &m_bitmapSel;
  if ((itemState & ODS_FOCUS) && m_bitmapFocus.IsLoaded()) return &m_bitmapFocus;
  if ((itemState & ODS_DISABLED) && m_bitmapDisabled.IsLoaded()) return &m_bitmapDisabled;
  return &m_bitmap;
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* dis) {
  // Without a normal bitmap nothing is drawn, so the backdrop shows through.
  if (!dis || !m_bitmap.IsLoaded()) return;
  CBitmap* bitmap = StateBitmap(dis->itemState);
  CDC memory;
  memory.SelectObject(bitmap);
  // Copies at the bitmap's own size to rcItem's top-left corner, without scaling it to rcItem.
  dis->hDC->BitBlt(dis->rcItem.left, dis->rcItem.top, bitmap->Width(), bitmap->Height(), &memory,
                   0, 0, SRCCOPY);
}
