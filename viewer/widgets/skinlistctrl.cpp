/*
 * Implements a report-style list that the control draws itself: CSkinHeadCtrl::Paint draws the
 * column header, DrawItem each visible row, and OnPaint composes them into a buffer sized to the
 * client area. Columns and rows live in vectors, while m_nTopRow and m_nScrollX say which part is
 * shown; every change in rows, column widths or size goes through UpdateScrollBars, which shows,
 * places and sets the ranges of the two child scroll bars and clamps both offsets. Clicks, keys
 * and the wheel change the selection or call ScrollTo, and dragging a header divider resizes a
 * column under mouse capture until EndResize or OnCaptureLost ends it.
 */
#include "skinlistctrl.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The list's face, as the program names it.
FontSpec ListFont(int height, BOOL bold) {
  FontSpec font;
  font.face = "돋움";
  font.pixelHeight = height;
  // 700 and 400 are the usual bold and normal font weights.
  font.weight = bold ? 700 : 400;
  return font;
}

// A pixel column far outside the control is as good as its edge; keeps
// wide columns' sums within a RECT.
LONG ClampX(int64_t x) { return (LONG)std::clamp<int64_t>(x, -(1 << 29), 1 << 29); }

}  // namespace

void CSkinHeadCtrl::Paint(CDC& dc, const RECT& rect, const std::vector<Column>& columns,
                          int scrollX) const {
  // Pre-paint: the header's ground and frame.
  dc.SetBrush(m_crBackground);
  dc.SetPen(m_crBorder, 1);
  dc.SetBkMode(TRANSPARENT);
  dc.Rectangle(rect);
  // Each item.
  dc.SetTextColor(m_crText);
  dc.SetFont(ListFont(m_nFontHeight, m_bBold));
  // Twice a space's width on each side, 2 pixels at the top.
  const int space = (int)dc.GetTextExtent(" ").cx;
  // Columns are laid left to right from the rect's left edge moved by the scroll; with scroll 30
  // and widths 20 and 50, the first spans -30 to -10 and is skipped, and the second spans -10 to
  // 40 and is drawn.
  int64_t x = (int64_t)rect.left - scrollX;
  for (const Column& column : columns) {
    if (x >= rect.right) break;
    const int64_t right = x + column.width;
    if (right >= rect.left) {
      // Starting one pixel left and one above lets each item's frame share its left line with the
      // previous item and its top line with the header frame.
      RECT item{ClampX(x - 1), rect.top - 1, ClampX(right), rect.bottom};
      dc.Rectangle(item);
      RECT text{ClampX(x - 1 + 2 * space), item.top + 2, ClampX(right - 2 * space), item.bottom};
      dc.DrawText(column.text, text, m_nFormat | DT_SINGLELINE | DT_VCENTER);
    }
    x = right;
  }
}

CSkinListCtrl::CSkinListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_SIMPLE | wxWANTS_CHARS) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CSkinListCtrl::OnPaint, this);
  // wxWANTS_CHARS lets arrow and Tab keys reach OnKeyDown; all these mouse events go to the one
  // handler, which tells them apart by type.
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
    Bind(type, &CSkinListCtrl::OnMouse, this);
  }
  Bind(wxEVT_MOUSEWHEEL, &CSkinListCtrl::OnWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinListCtrl::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &CSkinListCtrl::OnKeyDown, this);
  // Both bars start hidden; UpdateScrollBars decides whether each is shown and where.
  m_pVBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
  m_pHBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
  for (wxScrollBar* bar : {m_pVBar, m_pHBar}) {
    bar->Hide();
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
          wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
      bar->Bind(type, &CSkinListCtrl::OnScrollBar, this);
    }
  }
  Bind(wxEVT_SIZE, &CSkinListCtrl::OnSize, this);
  UpdateScrollBars();
}

// Releases the mouse if the control goes away in the middle of a column drag.
CSkinListCtrl::~CSkinListCtrl() {
  if (HasCapture()) ReleaseMouse();
}

int CSkinListCtrl::InsertColumn(int column, const wxString& heading, int format, int width) {
  // The position is clamped, so column 9 in a list of 3 columns is appended as column 3.
  column = std::clamp(column, 0, (int)m_columns.size());
  m_columns.insert(m_columns.begin() + column, {heading.utf8_string(), format, std::max(width, 0)});
  for (Item& item : m_items) {
    // Rows that have text at or past the new column get an empty cell spliced in so their later
    // texts stay under their own headings; shorter rows need none, since missing texts draw as
    // empty.
    if ((int)item.texts.size() > column) item.texts.insert(item.texts.begin() + column, "");
  }
  UpdateScrollBars();
  Refresh(false);
  return column;
}

int CSkinListCtrl::GetColumnWidth(int column) const {
  if (column < 0 || column >= (int)m_columns.size()) return 0;
  return m_columns[column].width;
}

BOOL CSkinListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= (int)m_columns.size()) return FALSE;
  m_columns[column].width = std::max(width, 0);
  UpdateScrollBars();
  Refresh(false);
  return TRUE;
}

int CSkinListCtrl::InsertItem(int item, const wxString& text) {
  item = std::clamp(item, 0, (int)m_items.size());
  Item row;
  row.texts.push_back(text.utf8_string());
  m_items.insert(m_items.begin() + item, row);
  // Shifts the focus so it stays on the same row; -1 for no focus stays -1 since item is at least
  // 0.
  if (m_nFocusItem >= item) ++m_nFocusItem;
  UpdateScrollBars();
  Refresh(false);
  return item;
}

BOOL CSkinListCtrl::SetItemText(int item, int subItem, const wxString& text) {
  if (item < 0 || item >= (int)m_items.size() || subItem < 0) return FALSE;
  auto& texts = m_items[item].texts;
  // A row's texts grow to reach the sub-item; texts beyond the last column are kept but not drawn.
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
  // Only the bits in mask change: state 0b011 with state 0 and mask 0b001 becomes 0b010.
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
  // The horizontal scroll is kept, since the columns are unchanged.
  m_nFocusItem = -1;
  m_nTopRow = 0;
  UpdateScrollBars();
  Refresh(false);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Scrolling

wxSize CSkinListCtrl::GetViewSize() const {
  wxSize view = GetClientSize();
  // The view is the client area minus whichever bars are shown, so bar visibility must be settled
  // before this is used.
  if (m_pVBar && m_pVBar->IsShown()) view.x -= m_pVBar->GetSize().x;
  if (m_pHBar && m_pHBar->IsShown()) view.y -= m_pHBar->GetSize().y;
  return wxSize(std::max(view.x, 0), std::max(view.y, 0));
}

int CSkinListCtrl::GetCountPerPage() const {
  // Only whole rows below the header count.
  return std::max(0, (GetViewSize().y - kHeaderHeight) / kRowHeight);
}

int64_t CSkinListCtrl::TotalWidth() const {
  int64_t total = 0;
  for (const CSkinHeadCtrl::Column& column : m_columns) total += column.width;
  // Summed in 64 bits and capped at INT_MAX, so the int casts of the total elsewhere stay in
  // range.
  return std::min<int64_t>(total, INT_MAX);
}

void CSkinListCtrl::ScrollTo(int topRow, int64_t scrollX) {
  const int count = (int)m_items.size();
  const int page = std::max(1, GetCountPerPage());
  // With 50 rows and 10 per page the top row can go to 40, so ScrollTo(45, x) shows rows 40 to 49.
  const int maxTop = std::max(0, count - page);
  const int64_t maxX = std::max<int64_t>(0, TotalWidth() - GetViewSize().x);
  const int top = std::clamp(topRow, 0, maxTop);
  const int x = (int)std::clamp<int64_t>(scrollX, 0, maxX);
  if (top != m_nTopRow || x != m_nScrollX) {
    m_nTopRow = top;
    m_nScrollX = x;
    Refresh(false);
  }
  // The bars are set again even when nothing moved, so a bar dragged past the clamped place is
  // pulled back to it.
  if (m_pVBar->GetThumbPosition() != m_nTopRow) m_pVBar->SetThumbPosition(m_nTopRow);
  if (m_pHBar->GetThumbPosition() != m_nScrollX) m_pHBar->SetThumbPosition(m_nScrollX);
}

void CSkinListCtrl::UpdateScrollBars() {
  if (!m_pVBar || !m_pHBar) return;
  const wxSize client = GetClientSize();
  const int count = (int)m_items.size();
  const int total = (int)TotalWidth();
  // Each bar takes room from the other direction: decide both together.
  const int barW = m_pVBar->GetBestSize().x, barH = m_pHBar->GetBestSize().y;
  bool needV = false, needH = false;
  // Two passes let one bar's need bring in the other: 4 rows in a client 200 by 100 with columns
  // 210 wide need a horizontal bar in the first pass, which shortens the view enough that the
  // second pass adds the vertical bar too.
  for (int pass = 0; pass < 2; ++pass) {
    const int viewH = client.y - (needH ? barH : 0);
    needV = (int64_t)count * kRowHeight > std::max(0, viewH - kHeaderHeight);
    needH = total > client.x - (needV ? barW : 0);
  }
  // A control too small for its bars shows none.
  if (client.x <= barW || client.y <= barH + kHeaderHeight) needV = needH = false;
  m_pVBar->Show(needV);
  m_pHBar->Show(needH);
  // The vertical bar runs down the right edge and stops above the horizontal bar, leaving the
  // corner between them free.
  if (needV) m_pVBar->SetSize(client.x - barW, 0, barW, client.y - (needH ? barH : 0));
  if (needH) m_pHBar->SetSize(0, client.y - barH, client.x - (needV ? barW : 0), barH);

  const wxSize view = GetViewSize();
  const int page = std::max(1, GetCountPerPage());
  const int width = std::max(1, view.x);
  // Clamp first: a shrinking range must not leave the view past its end.
  const int top = std::clamp(m_nTopRow, 0, std::max(0, count - page));
  const int x = std::clamp(m_nScrollX, 0, std::max(0, total - width));
  if (top != m_nTopRow || x != m_nScrollX) Refresh(false);
  m_nTopRow = top;
  m_nScrollX = x;
  // A page step of one row less than the page keeps the last row seen in view; a range of at least
  // 1 keeps an empty list's bar valid.
  m_pVBar->SetScrollbar(m_nTopRow, page, std::max(count, 1), std::max(1, page - 1));
  m_pHBar->SetScrollbar(m_nScrollX, width, std::max(total, 1), std::max(1, width - kLineStepX));
}

BOOL CSkinListCtrl::EnsureVisible(int item) {
  if (item < 0 || item >= (int)m_items.size()) return FALSE;
  const int page = std::max(1, GetCountPerPage());
  // Scrolls only as far as needed: with top row 10 and 5 rows a page, item 17 scrolls the top to
  // 13, showing rows 13 to 17.
  if (item < m_nTopRow) {
    ScrollTo(item, m_nScrollX);
  } else if (item >= m_nTopRow + page) {
    ScrollTo(item - page + 1, m_nScrollX);
  }
  return TRUE;
}

void CSkinListCtrl::OnScrollBar(wxScrollEvent& event) {
  // The bar has moved already; its new place is the event's position.
  if (event.GetEventObject() == m_pVBar) {
    ScrollTo(event.GetPosition(), m_nScrollX);
  } else {
    ScrollTo(m_nTopRow, event.GetPosition());
  }
}

void CSkinListCtrl::OnWheel(wxMouseEvent& event) {
  // Shift turns the vertical wheel sideways, as in GTK's own scrolled windows.
  const bool sideways =
      event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown();
  int& rest = sideways ? m_nWheelX : m_nWheelY;
  // A wheel delta of 0 or less is taken as 120, so the division below cannot divide by zero.
  const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
  // Rotation adds up across events, so small turns from fine-grained wheels count once they reach
  // a whole delta, and the remainder keeps its sign for the next event.
  rest += event.GetWheelRotation();
  const int steps = rest / delta;
  rest -= steps * delta;
  if (steps == 0) return;
  const int lines = std::max(1, event.GetLinesPerAction());
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) {
    // On the horizontal axis a positive rotation scrolls right; Shift with the vertical wheel
    // scrolls left for a positive rotation, and the plain wheel scrolls up.
    ScrollTo(m_nTopRow, (int64_t)m_nScrollX + (int64_t)steps * lines * kLineStepX);
  } else if (sideways) {
    ScrollTo(m_nTopRow, (int64_t)m_nScrollX - (int64_t)steps * lines * kLineStepX);
  } else {
    ScrollTo((int)std::clamp<int64_t>((int64_t)m_nTopRow - (int64_t)steps * lines, 0, INT_MAX),
             m_nScrollX);
  }
}

void CSkinListCtrl::OnSize(wxSizeEvent& event) {
  UpdateScrollBars();
  Refresh(false);
  // Skip lets the default size handling run as well.
  event.Skip();
}

// ---------------------------------------------------------------------------
// Keys

void CSkinListCtrl::SelectOnly(int item) {
  // Rows whose selected bit already matches are left alone; others change through SetItemState,
  // which keeps their other state bits and refreshes.
  for (int i = 0; i < (int)m_items.size(); ++i) {
    const UINT state = i == item ? LVIS_SELECTED : 0;
    if ((m_items[i].state & LVIS_SELECTED) != state) SetItemState(i, state, LVIS_SELECTED);
  }
  m_nFocusItem = item;
}

void CSkinListCtrl::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Tab navigation is tried first, and Left and Right scroll sideways without changing the
  // selection.
  if (NavigateOnTab(this, event)) return;
  if (key == WXK_LEFT || key == WXK_RIGHT) {
    ScrollTo(m_nTopRow, (int64_t)m_nScrollX + (key == WXK_LEFT ? -kLineStepX : kLineStepX));
    return;
  }
  const int count = (int)m_items.size();
  const int page = std::max(1, GetCountPerPage());
  const int focus = m_nFocusItem;
  int64_t next;
  switch (key) {
    // Steps are worked in 64 bits and clamped later: with no focus (-1), Down gives 0 and Up gives
    // -2, which clamps to 0.
    case WXK_UP: next = (int64_t)focus - 1; break;
    case WXK_DOWN: next = (int64_t)focus + 1; break;
    case WXK_HOME: next = 0; break;
    case WXK_END: next = count - 1; break;
    case WXK_PAGEUP:
      // To the top row shown, then a page further each time.
      next = focus > m_nTopRow ? m_nTopRow : (int64_t)focus - std::max(1, page - 1);
      break;
    case WXK_PAGEDOWN: {
      const int bottom = m_nTopRow + page - 1;
      // With no focus this is -1 plus a page less one row; otherwise focus short of the bottom row
      // shown jumps to it.
      next = focus >= 0 && focus < bottom ? bottom : (int64_t)focus + std::max(1, page - 1);
      break;
    }
    default:
      event.Skip();
      return;
  }
  // In an empty list the navigation keys are taken but change nothing.
  if (count == 0) return;
  const int item = (int)std::clamp<int64_t>(next, 0, count - 1);
  SelectOnly(item);
  EnsureVisible(item);
}

// ---------------------------------------------------------------------------
// Mouse

int CSkinListCtrl::HitTestRow(const wxPoint& pt) const {
  // Points in the header, or below the last row, hit no row.
  if (pt.y < kHeaderHeight) return -1;
  const int64_t row = (int64_t)m_nTopRow + (pt.y - kHeaderHeight) / kRowHeight;
  return row < (int64_t)m_items.size() ? (int)row : -1;
}

int CSkinListCtrl::HitTestDivider(const wxPoint& pt) const {
  // Each column's divider is its right edge in window coordinates, the column widths summed from
  // -scrollX; the nearest within kDividerReach wins, and points outside the header find none.
  if (pt.y < 0 || pt.y >= kHeaderHeight) return -1;
  int best = -1;
  int64_t bestDistance = kDividerReach + 1;
  int64_t right = -(int64_t)m_nScrollX;
  for (int c = 0; c < (int)m_columns.size(); ++c) {
    right += m_columns[c].width;
    const int64_t distance = std::abs((int64_t)pt.x - right);
    // Dividers that coincide (a column shrunk to nothing): left of them the
    // earlier column is grabbed, right of them the later, so a hidden column
    // can be pulled open again.
    if (distance < bestDistance || (distance == bestDistance && pt.x > right)) {
      best = c;
      bestDistance = distance;
    }
  }
  return best;
}

void CSkinListCtrl::EndResize() {
  m_nResizeColumn = -1;
  if (HasCapture()) ReleaseMouse();
}

void CSkinListCtrl::OnMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  const wxPoint pt = event.GetPosition();
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
    SetFocus();
    const int divider = HitTestDivider(pt);
    if (divider >= 0) {
      // The grab offset is the distance from the divider to the press, so the edge keeps that
      // distance from the pointer: a press at 102 on a divider at 100 gives 2, and a later move to
      // 152 puts the edge at 150.
      int64_t right = -(int64_t)m_nScrollX;
      for (int c = 0; c <= divider; ++c) right += m_columns[c].width;
      m_nResizeColumn = divider;
      m_nResizeGrab = (int)std::clamp<int64_t>(pt.x - right, -kDividerReach, kDividerReach);
      // Capture keeps motion coming while the pointer leaves the control during the drag.
      if (!HasCapture()) CaptureMouse();
      return;
    }
    const int row = HitTestRow(pt);
    if (row >= 0) {
      SelectOnly(row);
      EnsureVisible(row);
    }
    // Skip lets other handlers see the click too.
    event.Skip();
  } else if (type == wxEVT_MOTION) {
    if (m_nResizeColumn >= 0) {
      int64_t left = -(int64_t)m_nScrollX;
      for (int c = 0; c < m_nResizeColumn; ++c) left += m_columns[c].width;
      const int64_t width = (int64_t)pt.x - m_nResizeGrab - left;
      // Each motion sets the width, which updates the bars and repaints.
      SetColumnWidth(m_nResizeColumn, (int)std::clamp<int64_t>(width, 0, INT_MAX));
      return;
    }
    // Over a divider the pointer shows that it can be dragged.
    const bool overDivider = HitTestDivider(pt) >= 0;
    if (overDivider != m_bSizeCursor) {
      m_bSizeCursor = overDivider;
      // wxNullCursor gives back the default pointer.
      SetCursor(overDivider ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    }
    event.Skip();
  } else if (type == wxEVT_LEFT_UP) {
    if (m_nResizeColumn >= 0) {
      EndResize();
      return;
    }
    event.Skip();
  } else if (type == wxEVT_LEAVE_WINDOW) {
    // During a drag the size pointer is kept even outside the control.
    if (m_bSizeCursor && m_nResizeColumn < 0) {
      m_bSizeCursor = false;
      SetCursor(wxNullCursor);
    }
    event.Skip();
  }
}

void CSkinListCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The width reached so far stays.
  m_nResizeColumn = -1;
}

// ---------------------------------------------------------------------------
// Painting

void CSkinListCtrl::DrawItem(CDC& dc, int item, const RECT& bounds) {
  // bounds.left is -scrollX, so the fill is clamped to start at 0 while the cells keep their
  // scrolled places.
  const bool selected = (m_items[item].state & LVIS_SELECTED) != 0;
  const COLORREF bk = selected ? m_crSelBackground : m_crBackground;
  const COLORREF text = selected ? m_crSelText : m_crText;
  dc.FillSolidRect(RECT{std::max<LONG>(bounds.left, 0), bounds.top, bounds.right, bounds.bottom}, bk);
  dc.SetBkColor(bk);
  dc.SetTextColor(text);
  dc.SetFont(ListFont(m_nFontHeight, m_bBold));
  dc.SetBkMode(TRANSPARENT);
  // Cells start at the row's left edge, which the horizontal scroll moves.
  int64_t x = bounds.left;
  for (size_t c = 0; c < m_columns.size(); ++c) {
    if (x >= bounds.right) break;
    const int64_t right = x + m_columns[c].width;
    if (right >= 0) {
      const RECT cell{ClampX(x), bounds.top, ClampX(right), bounds.bottom};
      // The frame starts one pixel left and above the cell so neighbouring cells share grid lines.
      dc.FrameRect(RECT{ClampX(x - 1), cell.top - 1, cell.right, cell.bottom}, m_crGrid);
      const std::string& t =
          c < m_items[item].texts.size() ? m_items[item].texts[c] : std::string();
      dc.DrawText(t, cell, m_nFormat | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    x = right;
  }
}

void CSkinListCtrl::RenderTo(CDC& dc, int width, int height) {
  // The empty colour fills first, so the area below the last row and right of the last column
  // shows it.
  dc.FillSolidRect(RECT{0, 0, width, height}, m_crEmpty);
  m_header.Paint(dc, RECT{0, 0, width, kHeaderHeight}, m_columns, m_nScrollX);
  for (int i = m_nTopRow; i < (int)m_items.size(); ++i) {
    const int64_t top = kHeaderHeight + (int64_t)(i - m_nTopRow) * kRowHeight;
    // A row that starts above the bottom edge is drawn even if only part of it fits.
    if (top >= height) break;
    DrawItem(dc, i, RECT{-m_nScrollX, (LONG)top, width, (LONG)top + kRowHeight});
  }
}

void CSkinListCtrl::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize size = GetClientSize();
  CPaintBuffer buffer(size.x, size.y);
  // A zero-sized client has nothing to draw into.
  if (buffer.Width() == 0 || buffer.Height() == 0) return;
  // The corner between the two bars shows the empty area; the header and
  // rows draw into the view's part of the picture only, so a cut-off row or
  // column cannot spill into that corner.
  buffer.DC().FillSolidRect(RECT{0, 0, size.x, size.y}, m_crEmpty);
  const wxSize view = GetViewSize();
  RasterView part = buffer.View();
  part.width = std::min(part.width, view.x);
  part.height = std::min(part.height, view.y);
  if (part.width > 0 && part.height > 0) {
    CDC dc(part);
    RenderTo(dc, part.width, part.height);
  }
  DrawRaster(paint, buffer.View());
}
