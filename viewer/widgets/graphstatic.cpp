/*
 * Keeps each line's samples as pixel heights in a 1024-slot array and repaints the whole graph
 * into an off-screen bitmap, which OnPaint then copies to the window. AddLine hands out pointers
 * to lines the control owns, and each method taking a line pointer checks it with IsMine first and
 * ignores any other pointer. The setters change one property and call Redraw at once, while
 * AddValue and ClearLine do not redraw, so callers call Redraw after a batch of samples.
 */
#include "graphstatic.h"

#include <wx/dcclient.h>

#include <algorithm>

CGraphStatic::CGraphStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CGraphStatic::OnPaint, this);
  const wxSize client = GetClientSize();
  m_rcClient = RECT{0, 0, std::max(client.x, 0), std::max(client.y, 0)};
  // The label strip is columns 0 to 2, and the plot starts at 4 with 2 pixels spare on its other
  // sides: a 200 by 50 client gives a plot of {4, 2, 198, 48}.
  m_rcLabel = RECT{0, 2, 2, m_rcClient.bottom - 2};
  // A client under 4 pixels high has a plot of height 0.
  m_rcPlot = RECT{4, 2, m_rcClient.right - 2, std::max<LONG>(m_rcClient.bottom - 2, 2)};
  m_nUnitsPerDivision = m_nInitStep;
  m_nXStep = m_nUnitsPerDivision;
  m_nClientWidth = m_rcClient.right;
  m_nClientHeight = m_rcClient.bottom;
  // With the defaults this is 100 / 10 = 10 divisions.
  m_nDivisions = m_nRange / m_nUnitsPerDivision;
  // A zero-sized client gets no bitmap; Redraw then returns at once and OnPaint draws nothing.
  if (m_nClientWidth > 0 && m_nClientHeight > 0) {
    m_bmpMemory.CreateBitmap(m_nClientWidth, m_nClientHeight);
    m_dcMemory.SelectObject(&m_bmpMemory);
  }
}

// Members are destroyed in reverse order, so the bitmap goes before the DC; deselecting it first
// leaves the DC no longer holding it.
CGraphStatic::~CGraphStatic() { m_dcMemory.SelectObject(nullptr); }

// A linear search over the owned lines.
bool CGraphStatic::IsMine(const GraphLine* line) const {
  for (const auto& mine : m_lines) {
    if (mine.get() == line) return true;
  }
  return false;
}

GraphLine* CGraphStatic::AddLine(COLORREF color, int penWidth) {
  auto line = std::make_unique<GraphLine>();
  line->m_color = color;
  line->m_bVisible = TRUE;
  line->m_nPenWidth = penWidth;
  std::fill(std::begin(line->m_anValues), std::end(line->m_anValues), 0);
  line->m_nIndex = 0;
  m_lines.push_back(std::move(line));
  // The list owns the line through a unique_ptr, so the returned pointer keeps pointing at it
  // while the control lives.
  return m_lines.back().get();
}

void CGraphStatic::AddValue(GraphLine* line, int value) {
  if (!IsMine(line)) return;
  // 64 bits: a large value times the client height must not overflow.
  int64_t scaled = m_nRange > 0 ? (int64_t)value * m_nClientHeight / m_nRange : 0;
  // Example: client 50 high, range 100: value 60 scales to 30, value 100 scales to 50 and is cut
  // to the plot height of 46, and negatives become 0.
  const int plotHeight = m_rcPlot.bottom - m_rcPlot.top;
  if (scaled > plotHeight) scaled = plotHeight;
  if (scaled < 0) scaled = 0;
  // Samples are kept already scaled, so a later SetRange does not rescale the ones stored.
  line->m_anValues[line->m_nIndex] = (int)scaled;
  // After 1024 samples the index wraps and the oldest slots are overwritten.
  line->m_nIndex = (line->m_nIndex + 1) % 1024;
}

void CGraphStatic::ClearLine(GraphLine* line) {
  if (!IsMine(line)) return;
  line->m_nIndex = 0;
  std::fill(std::begin(line->m_anValues), std::end(line->m_anValues), 0);
}

void CGraphStatic::Redraw() {
  if (!m_dcMemory.HasSurface()) return;
  CDC& dc = m_dcMemory;
  // Ground first, then grid, then lines, so lines lie over the grid.
  dc.FillSolidRect(m_rcClient, m_crBackground);
  if (m_bGrid) {
    dc.SetPen(m_crGrid, 1);
    dc.MoveTo(m_rcPlot.left, m_rcPlot.top);
    dc.LineTo(m_rcPlot.left, m_rcPlot.bottom);
    dc.MoveTo(m_rcPlot.right, m_rcPlot.top);
    dc.LineTo(m_rcPlot.right, m_rcPlot.bottom);
    const int plotHeight = m_rcPlot.bottom - m_rcPlot.top;
    const int spacing = m_nDivisions > 0 ? plotHeight / m_nDivisions : 0;
    // Spacing 0 would never leave the loop: no horizontal lines then.
    if (spacing > 0) {
      // Lines step up from the bottom, and the plot's top and bottom rows are skipped: 10
      // divisions on a plot 46 high give spacing 4 and lines at 44, 40 down to 4.
      for (int y = m_rcPlot.bottom; y >= m_rcPlot.top; y -= spacing) {
        if (y != m_rcPlot.top && y != m_rcPlot.bottom) {
          dc.MoveTo(m_rcPlot.left, y);
          dc.LineTo(m_rcPlot.right, y);
        }
      }
    }
  }
  dc.SetTextColor(RGB(255, 255, 255));
  dc.SetBkMode(TRANSPARENT);
  for (const auto& line : m_lines) {
    if (!line->m_bVisible) continue;
    dc.SetPen(line->m_color, line->m_nPenWidth);
    // n is the number of samples written since the index last started at 0.
    const int n = line->m_nIndex;
    if (n == 0) {
      dc.Dot(m_rcPlot.left, m_rcPlot.bottom - line->m_anValues[0]);
      continue;
    }
    int prevX = 0, prevY = 0;
    // j = 0 reads slot n - 1, so the newest sample sits at the left edge and each older one
    // m_nXStep pixels further right, joined to its neighbour by a line.
    for (int j = 0; j < n; ++j) {
      // Far points are drawn too (and clipped): keep them within int.
      const int x = (int)std::clamp<int64_t>((int64_t)m_rcPlot.left + (int64_t)j * m_nXStep,
                                             -1000000000, 1000000000);
      const int y = m_rcPlot.bottom - line->m_anValues[n - 1 - j];
      dc.Dot(x, y);
      if (j > 0) {
        dc.MoveTo(x, y);
        dc.LineTo(prevX, prevY);
      }
      prevX = x;
      prevY = y;
    }
  }
  // Refresh plus Update paints the window now instead of waiting for the next paint.
  Refresh(false);
  Update();
}

void CGraphStatic::SetRange(int range, int unitsPerDivision) {
  // A range or a division of 0 or less would divide by zero: keep the old ones.
  if (range > 0 && unitsPerDivision > 0) {
    m_nRange = range;
    m_nUnitsPerDivision = unitsPerDivision;
    m_nDivisions = m_nRange / m_nUnitsPerDivision;
  }
  // Redraws even when the values were refused.
  Redraw();
}

void CGraphStatic::SetXStep(int pixels) {
  m_nXStep = pixels;
  Redraw();
}

void CGraphStatic::ShowGrid(BOOL on) {
  m_bGrid = on;
  Redraw();
}

void CGraphStatic::SetBkColor(COLORREF color) {
  m_crBackground = color;
  Redraw();
}

void CGraphStatic::SetGridColor(COLORREF color) {
  m_crGrid = color;
  Redraw();
}

void CGraphStatic::SetLineVisible(GraphLine* line, BOOL visible) {
  if (!IsMine(line)) return;
  line->m_bVisible = visible;
  Redraw();
}

void CGraphStatic::SetLineColor(GraphLine* line, COLORREF color) {
  if (!IsMine(line)) return;
  line->m_color = color;
  Redraw();
}

void CGraphStatic::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  if (m_bmpMemory.IsLoaded()) DrawRaster(paint, m_bmpMemory.View());
}
