#include "skinlistctrl.h"

#include <wx/dcclient.h>

#include <algorithm>

namespace {

// The list's face, as the program names it.
FontSpec ListFont(int height, BOOL bold) {
  FontSpec font;
  font.face = "돋움";
  font.pixelHeight = height;
  font.weight = bold ? 700 : 400;
  return font;
}

}  // namespace

void CSkinHeadCtrl::Paint(CDC& dc, const RECT& rect, const std::vector<Column>& columns) const {
  // Pre-paint: the header's ground and frame.
  dc.SetBrush(m_crBackground);
  dc.SetPen(m_crBorder, 1);
  dc.SetBkMode(TRANSPARENT);
  dc.Rectangle(rect);
  // Each item.
  dc.SetTextColor(m_crText);
  dc.SetFont(ListFont(m_nFontHeight, m_bBold));
  int x = rect.left;
  for (const Column& column : columns) {
    RECT item{x - 1, rect.top - 1, x + column.width, rect.bottom};
    dc.Rectangle(item);
    // Twice a space's width on each side, 2 pixels at the top.
    const int space = std::max(1, m_nFontHeight / 4);
    RECT text{item.left + 2 * space, item.top + 2, item.right - 2 * space, item.bottom};
    dc.DrawText(column.text, text, m_nFormat | DT_SINGLELINE | DT_VCENTER);
    x += column.width;
  }
}

CSkinListCtrl::CSkinListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_SIMPLE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CSkinListCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CSkinListCtrl::OnLeftDown, this);
}

int CSkinListCtrl::InsertColumn(int column, const wxString& heading, int format, int width) {
  column = std::clamp(column, 0, (int)m_columns.size());
  m_columns.insert(m_columns.begin() + column, {heading.utf8_string(), format, width});
  for (Item& item : m_items) {
    if ((int)item.texts.size() > column) item.texts.insert(item.texts.begin() + column, "");
  }
  Refresh(false);
  return column;
}

int CSkinListCtrl::InsertItem(int item, const wxString& text) {
  item = std::clamp(item, 0, (int)m_items.size());
  Item row;
  row.texts.push_back(text.utf8_string());
  m_items.insert(m_items.begin() + item, row);
  Refresh(false);
  return item;
}

BOOL CSkinListCtrl::SetItemText(int item, int subItem, const wxString& text) {
  if (item < 0 || item >= (int)m_items.size() || subItem < 0) return FALSE;
  auto& texts = m_items[item].texts;
  if ((int)texts.size() <= subItem) texts.resize(subItem + 1);
  texts[subItem] = text.utf8_string();
  Refresh(false);
  return TRUE;
}

wxString CSkinListCtrl::GetItemText(int item, int subItem) const {
  if (item < 0 || item >= (int)m_items.size() || subItem < 0 ||
      subItem >= (int)m_items[item].texts.size()) {
    return wxString();
  }
  return wxString::FromUTF8(m_items[item].texts[subItem]);
}

BOOL CSkinListCtrl::SetItemState(int item, UINT state, UINT mask) {
  if (item < 0 || item >= (int)m_items.size()) return FALSE;
  m_items[item].state = (m_items[item].state & ~mask) | (state & mask);
  Refresh(false);
  return TRUE;
}

UINT CSkinListCtrl::GetItemState(int item, UINT mask) const {
  if (item < 0 || item >= (int)m_items.size()) return 0;
  return m_items[item].state & mask;
}

BOOL CSkinListCtrl::DeleteAllItems() {
  m_items.clear();
  Refresh(false);
  return TRUE;
}

int CSkinListCtrl::HitTestRow(const wxPoint& pt) const {
  if (pt.y < kHeaderHeight) return -1;
  const int row = (pt.y - kHeaderHeight) / kRowHeight;
  return row < (int)m_items.size() ? row : -1;
}

void CSkinListCtrl::DrawItem(CDC& dc, int item, const RECT& bounds) {
  const bool selected = (m_items[item].state & LVIS_SELECTED) != 0;
  const COLORREF bk = selected ? m_crSelBackground : m_crBackground;
  const COLORREF text = selected ? m_crSelText : m_crText;
  dc.FillSolidRect(bounds, bk);
  dc.SetBkColor(bk);
  dc.SetTextColor(text);
  dc.SetFont(ListFont(m_nFontHeight, m_bBold));
  dc.SetBkMode(TRANSPARENT);
  // Cells start at x = 0 of the client area, whatever the scroll position.
  int x = 0;
  for (size_t c = 0; c < m_columns.size(); ++c) {
    const RECT cell{x, bounds.top, x + m_columns[c].width, bounds.bottom};
    dc.FrameRect(RECT{cell.left - 1, cell.top - 1, cell.right, cell.bottom}, m_crGrid);
    const std::string& t = c < m_items[item].texts.size() ? m_items[item].texts[c] : std::string();
    dc.DrawText(t, cell, m_nFormat | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += m_columns[c].width;
  }
}

void CSkinListCtrl::RenderTo(CDC& dc, int width, int height) {
  dc.FillSolidRect(RECT{0, 0, width, height}, m_crEmpty);
  m_header.Paint(dc, RECT{0, 0, width, kHeaderHeight}, m_columns);
  for (int i = 0; i < (int)m_items.size(); ++i) {
    const int top = kHeaderHeight + i * kRowHeight;
    if (top >= height) break;
    DrawItem(dc, i, RECT{0, top, width, top + kRowHeight});
  }
}

void CSkinListCtrl::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  RenderTo(buffer.DC(), size.x, size.y);
  DrawRaster(paint, buffer.View());
}

void CSkinListCtrl::OnLeftDown(wxMouseEvent& event) {
  const int row = HitTestRow(event.GetPosition());
  if (row >= 0) {
    for (int i = 0; i < (int)m_items.size(); ++i) {
      SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
  }
  SetFocus();
  event.Skip();
}
