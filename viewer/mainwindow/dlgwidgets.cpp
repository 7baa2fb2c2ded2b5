#include "dlgwidgets.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>

#include "platform/ui.h"
#include "platform/winmsg.h"

namespace {

wxColour ToColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

// ---------------------------------------------------------------------------

CPlainButton::CPlainButton(wxWindow* parent, int id, const wxString& caption, Kind kind)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_kind(kind),
      m_caption(caption) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPlainButton::OnPaint, this);
  if (kind != PICTURE) {
    Bind(wxEVT_LEFT_DOWN, &CPlainButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CPlainButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CPlainButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlainButton::OnCaptureLost, this);
  }
}

BOOL CPlainButton::LoadBitmaps(UINT normal, UINT, UINT, UINT) {
  m_nBitmap = normal;
  Refresh();
  return TRUE;
}

void CPlainButton::SetSkin(UINT normal, UINT, UINT, UINT, UINT, UINT, short, short, short) {
  m_nBitmap = normal;
  Refresh();
}

void CPlainButton::SetCheck(int check) {
  if (m_kind != CHECK) return;
  m_bChecked = check != 0;
  Refresh();
}

bool CPlainButton::Enable(bool enable) {
  const bool changed = wxWindow::Enable(enable);
  Refresh();
  return changed;
}

void CPlainButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize sz = GetClientSize();
  wxColour face(52, 58, 68);
  if (m_kind == PICTURE)
    face = wxColour(40, 44, 52);
  else if (!IsEnabled())
    face = wxColour(36, 38, 42);
  else if (m_bPressed || m_bChecked)
    face = wxColour(47, 124, 180);
  dc.SetBrush(wxBrush(face));
  dc.SetPen(wxPen(wxColour(90, 98, 110)));
  dc.DrawRectangle(0, 0, sz.x, sz.y);
  dc.SetTextForeground(IsEnabled() ? *wxWHITE : wxColour(110, 110, 110));
  wxFont font = GetFont();
  font.SetPixelSize(wxSize(0, std::max(7, std::min(12, sz.y - 4))));
  dc.SetFont(font);
  dc.DrawLabel(m_caption, wxRect(0, 0, sz.x, sz.y), wxALIGN_CENTRE);
}

void CPlainButton::OnLeftDown(wxMouseEvent&) {
  if (!IsEnabled()) return;
  m_bPressed = true;
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void CPlainButton::OnLeftUp(wxMouseEvent& event) {
  if (!m_bPressed) return;
  m_bPressed = false;
  if (HasCapture()) ReleaseMouse();
  Refresh();
  if (!wxRect(GetClientSize()).Contains(event.GetPosition())) return;
  if (m_kind == CHECK) m_bChecked = !m_bChecked;
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  ProcessWindowEvent(click);
}

void CPlainButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  m_bPressed = false;
  Refresh();
}

// ---------------------------------------------------------------------------

CPlainSlider::CPlainSlider(wxWindow* parent, int id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE | wxWANTS_CHARS) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPlainSlider::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CPlainSlider::OnMouse, this);
  Bind(wxEVT_MOTION, &CPlainSlider::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CPlainSlider::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlainSlider::OnCaptureLost, this);
}

BOOL CPlainSlider::SetBitmapChannel(UINT, UINT, BOOL, COLORREF, int, int) { return TRUE; }
BOOL CPlainSlider::SetBitmapThumb(UINT, UINT, BOOL, COLORREF, int, int) { return TRUE; }

void CPlainSlider::SetRange(int min, int max, BOOL redraw) {
  SetRangeMin(min, FALSE);
  SetRangeMax(max, redraw);
}
void CPlainSlider::SetRangeMin(int min, BOOL redraw) {
  m_nMin = min;
  if (redraw) Refresh();
}
void CPlainSlider::SetRangeMax(int max, BOOL redraw) {
  m_nMax = max;
  if (redraw) Refresh();
}

void CPlainSlider::SetPos(int pos) {
  m_nPos = pos;
  if (m_nPos > m_nMax) m_nPos = m_nMax;
  if (m_nPos < m_nMin) m_nPos = m_nMin;
  Refresh();
}

int CPlainSlider::SetPageSize(int page) {
  const int previous = m_nPage;
  m_nPage = page;
  return previous;
}

void CPlainSlider::DrawFocusRect(BOOL draw, BOOL redraw) {
  m_bFocusRect = draw != 0;
  if (redraw) Refresh();
}

int CPlainSlider::PixelToPosition(int x) const {
  const int w = GetClientSize().x;
  if (w <= 1 || m_nMax <= m_nMin) return m_nMin;
  const int clamped = std::clamp(x, 0, w - 1);
  return m_nMin + (int)((int64_t)clamped * (m_nMax - m_nMin) / (w - 1));
}

void CPlainSlider::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize sz = GetClientSize();
  dc.SetBrush(wxBrush(wxColour(20, 22, 26)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, sz.x, sz.y);
  dc.SetBrush(wxBrush(wxColour(70, 76, 86)));
  dc.DrawRectangle(0, sz.y / 2 - 2, sz.x, 4);
  int x = 0;
  if (m_nMax > m_nMin && sz.x > 1) x = (int)((int64_t)(m_nPos - m_nMin) * (sz.x - 1) / (m_nMax - m_nMin));
  dc.SetBrush(wxBrush(wxColour(47, 124, 180)));
  dc.DrawRectangle(0, sz.y / 2 - 2, x, 4);
  dc.SetBrush(wxBrush(wxColour(220, 220, 220)));
  dc.DrawRectangle(std::max(0, x - 5), 0, 11, sz.y);
}

void CPlainSlider::OnMouse(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  if (event.LeftDown()) {
    m_bDragging = true;
    if (!HasCapture()) CaptureMouse();
    SetPos(PixelToPosition(event.GetX()));
  } else if (event.Dragging() && m_bDragging) {
    SetPos(PixelToPosition(event.GetX()));
  } else if (event.LeftUp() && m_bDragging) {
    m_bDragging = false;
    if (HasCapture()) ReleaseMouse();
    SetPos(PixelToPosition(event.GetX()));
    PostWinMessage(GetParent(), WM_SLIDER_MOVED, (WPARAM)GetId(), (LPARAM)m_nPos);
  }
}

void CPlainSlider::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (!m_bDragging) return;
  m_bDragging = false;
  PostWinMessage(GetParent(), WM_SLIDER_MOVED, (WPARAM)GetId(), (LPARAM)m_nPos);
}

// ---------------------------------------------------------------------------

struct GraphLine {
  COLORREF colour;
  std::vector<int> samples;
};

CPlainGraph::CPlainGraph(wxWindow* parent, int id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPlainGraph::OnPaint, this);
}

CPlainGraph::~CPlainGraph() = default;

GraphLine* CPlainGraph::AddLine(COLORREF colour, int) {
  m_lines.push_back(std::make_unique<GraphLine>(GraphLine{colour, {}}));
  return m_lines.back().get();
}

void CPlainGraph::AddValue(GraphLine* line, int value) {
  for (auto& own : m_lines)
    if (own.get() == line && line->samples.size() < 1024) line->samples.push_back(value);
}

void CPlainGraph::ClearLine(GraphLine* line) {
  for (auto& own : m_lines)
    if (own.get() == line) line->samples.clear();
}

void CPlainGraph::Redraw() { Refresh(); }

void CPlainGraph::SetRange(int range, int units) {
  if (range > 0 && units > 0) {
    m_nRange = range;
    m_nUnits = units;
  }
  Redraw();
}

void CPlainGraph::SetXStep(int pixels) {
  m_nXStep = pixels;
  Redraw();
}

void CPlainGraph::ShowGrid(BOOL on) {
  m_bGrid = on != 0;
  Redraw();
}

void CPlainGraph::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize sz = GetClientSize();
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, sz.x, sz.y);
  if (m_bGrid && m_nUnits > 0) {
    dc.SetPen(wxPen(wxColour(0, 80, 0)));
    const int divisions = std::max(1, m_nRange / m_nUnits);
    for (int i = 1; i < divisions; ++i) dc.DrawLine(0, sz.y * i / divisions, sz.x, sz.y * i / divisions);
  }
  for (const auto& line : m_lines) {
    dc.SetPen(wxPen(ToColour(line->colour)));
    for (size_t i = 1; i < line->samples.size(); ++i) {
      const int x0 = sz.x - 1 - (int)(i - 1) * m_nXStep, x1 = sz.x - 1 - (int)i * m_nXStep;
      const int y0 = sz.y - 1 - (int)((int64_t)line->samples[i - 1] * sz.y / std::max(1, m_nRange));
      const int y1 = sz.y - 1 - (int)((int64_t)line->samples[i] * sz.y / std::max(1, m_nRange));
      dc.DrawLine(x0, y0, x1, y1);
    }
  }
}

// ---------------------------------------------------------------------------

CPlainPicture::CPlainPicture(wxWindow* parent, int id, const wxString& caption, COLORREF fill)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE),
      m_caption(caption),
      m_fill(fill) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPlainPicture::OnPaint, this);
}

void CPlainPicture::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize sz = GetClientSize();
  dc.SetBrush(wxBrush(ToColour(m_fill)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, sz.x, sz.y);
  if (!m_caption.empty()) {
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel(m_caption, wxRect(0, 0, sz.x, sz.y), wxALIGN_CENTRE);
  }
}

// ---------------------------------------------------------------------------

CPlainZoomDlg::CPlainZoomDlg() = default;

BOOL CPlainZoomDlg::Create() {
  return wxDialog::Create(nullptr, wxID_ANY, "Zoom", wxDefaultPosition, wxSize(425, 330),
                          wxCAPTION | wxCLOSE_BOX)
             ? TRUE
             : FALSE;
}

// ---------------------------------------------------------------------------

void ApplyBitmapButtonSkin(CBitmapButtonTransCtl* button, const tBitmapButtonSkin& skin) {
  if (!button) return;
  button->LoadBitmaps(skin.normal, skin.selected, skin.focus);
  button->SizeToContent();
  if (skin.bBlackKey) button->SetTransColor(0);
}

void ApplySkinButtonSkin(CxSkinButtonCtl* button, const tSkinButtonSkin& skin) {
  if (!button) return;
  button->SetSkin(skin.normal, skin.down, skin.over, skin.disabled, skin.focus, 0, 0,
                  (short)skin.border, 0);
}

void ApplySliderSkin(CBitmapSliderCtl* slider, const tSliderSkin& skin) {
  if (!slider) return;
  slider->SetBitmapChannel(skin.channel, skin.activeChannel, TRUE, 0xFF000000u, 0, 0);
  slider->SetBitmapThumb(skin.thumb, skin.activeThumb, TRUE, 0xFF000000u, 0, 0);
  slider->DrawFocusRect(skin.bFocusRect ? TRUE : FALSE, TRUE);
}

wxSize SkinBitmapSize(UINT id) {
  if (id == VistrelSkin::kBackground) return wxSize(1100, 690);
  if (id == VistrelSkin::kFifthBackground) return wxSize(472, 321);
  return wxSize(0, 0);
}
