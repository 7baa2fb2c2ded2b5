// A report list painted in its own colours, font and row height, with a
// header in matching colours. wxGTK's list control cannot be owner-drawn, so
// the pair is one custom-drawn control: a header row, then the rows. As a
// report list it scrolls (rows vertically, pixels horizontally, the header
// following the horizontal scroll) and its header dividers resize columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/uiwidget.h"

class wxScrollBar;

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVIS_SELECTED 0x0002u

// The header's colours, font and painting.
class CSkinHeadCtrl {
 public:
  struct Column {
    std::string text;  // UTF-8
    int format;
    int width;
  };
  // Paints the header over `rect` (the header's own rectangle), its items
  // moved left by the list's horizontal scroll.
  void Paint(CDC& dc, const RECT& rect, const std::vector<Column>& columns,
             int scrollX = 0) const;

  UINT m_nFormat = DT_CENTER;
  int m_nFontHeight = 12;
  BOOL m_bBold = FALSE;
  COLORREF m_crText = 0x450308;
  COLORREF m_crBackground = 0xFFEACF;
  COLORREF m_crBorder = 0x996633;
};

class CSkinListCtrl : public wxControl {
 public:
  enum { kRowHeight = 20, kHeaderHeight = 20 };
  // Pixels of one horizontal step (arrow keys, the wheel), and how near a
  // header divider the pointer grabs it.
  enum { kLineStepX = 10, kDividerReach = 4 };

  CSkinListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  ~CSkinListCtrl() override;

  int InsertColumn(int column, const wxString& heading, int format = LVCFMT_LEFT, int width = 80);
  int GetColumnCount() const { return (int)m_columns.size(); }
  int GetColumnWidth(int column) const;
  BOOL SetColumnWidth(int column, int width);
  int InsertItem(int item, const wxString& text);
  BOOL SetItemText(int item, int subItem, const wxString& text);
  wxString GetItemText(int item, int subItem) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  int GetItemCount() const { return (int)m_items.size(); }
  BOOL DeleteAllItems();

  // Scrolling: the first row shown, the pixels scrolled to the right, the
  // rows that fit whole under the header.
  int GetTopIndex() const { return m_nTopRow; }
  int GetScrollX() const { return m_nScrollX; }
  int GetCountPerPage() const;
  // The part of the client area the header and rows use: all of it but the
  // scroll bars that show.
  wxSize GetViewSize() const;
  // The scroll bars (shown while the rows or columns do not fit).
  wxScrollBar* GetScrollBar(int orient) const { return orient == wxVERTICAL ? m_pVBar : m_pHBar; }
  // Scrolls the fewest rows that bring the item into view.
  BOOL EnsureVisible(int item);

  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetBkColor() const { return m_crBackground; }
  COLORREF GetSelectedTextColor() const { return m_crSelText; }
  COLORREF GetSelectedBkColor() const { return m_crSelBackground; }
  COLORREF GetGridColor() const { return m_crGrid; }
  COLORREF GetEmptyAreaColor() const { return m_crEmpty; }
  void SetTextColor(COLORREF c) { m_crText = c; Refresh(false); }
  void SetBkColor(COLORREF c) { m_crBackground = c; Refresh(false); }
  void SetSelectedTextColor(COLORREF c) { m_crSelText = c; Refresh(false); }
  void SetSelectedBkColor(COLORREF c) { m_crSelBackground = c; Refresh(false); }
  void SetGridColor(COLORREF c) { m_crGrid = c; Refresh(false); }
  void SetEmptyAreaColor(COLORREF c) { m_crEmpty = c; Refresh(false); }

  CSkinHeadCtrl& GetHeader() { return m_header; }
  // The whole control's picture at the current scroll position (tests).
  void RenderTo(CDC& dc, int width, int height);
  // Which row a client point is on, -1 for none.
  int HitTestRow(const wxPoint& pt) const;
  // The column whose right divider a client point of the header grabs, -1 for none.
  int HitTestDivider(const wxPoint& pt) const;
  // A column is being resized by its divider.
  bool IsResizing() const { return m_nResizeColumn >= 0; }

 private:
  void DrawItem(CDC& dc, int item, const RECT& bounds);
  int64_t TotalWidth() const;
  // Moves to the top row and horizontal offset, each kept within its range.
  void ScrollTo(int topRow, int64_t scrollX);
  // Clamps the scroll position to the content and sets the scroll bars.
  void UpdateScrollBars();
  void SelectOnly(int item);
  void EndResize();

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnScrollBar(wxScrollEvent& event);
  void OnSize(wxSizeEvent& event);

  struct Item {
    std::vector<std::string> texts;
    UINT state = 0;
  };
  UINT m_nFormat = DT_CENTER;
  int m_nFontHeight = 12;
  BOOL m_bBold = FALSE;
  COLORREF m_crText = 0x450308;
  COLORREF m_crBackground = 0xFFFFFF;
  COLORREF m_crSelText = 0x80FFFF;
  COLORREF m_crSelBackground = 0xFFC080;
  COLORREF m_crGrid = 0xB5B5B5;
  COLORREF m_crEmpty = 0xDCFFFF;
  CSkinHeadCtrl m_header;
  std::vector<CSkinHeadCtrl::Column> m_columns;
  std::vector<Item> m_items;

  int m_nTopRow = 0;
  int m_nScrollX = 0;
  int m_nFocusItem = -1;      // the keyboard's row, -1 before any
  int m_nResizeColumn = -1;   // the column whose divider is held
  int m_nResizeGrab = 0;      // pointer x minus the divider's x at the press
  int m_nWheelY = 0, m_nWheelX = 0;  // wheel rotation not yet a whole step
  bool m_bSizeCursor = false;
  // Scroll bars of their own: a window's built-in bars float over the
  // content on GTK and come and go with the pointer; a list's take room.
  wxScrollBar* m_pVBar = nullptr;
  wxScrollBar* m_pHBar = nullptr;
};
