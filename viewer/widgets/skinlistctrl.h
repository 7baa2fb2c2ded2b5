// A report list painted in its own colours, font and row height, with a
// header in matching colours. wxGTK's list control cannot be owner-drawn, so
// the pair is one custom-drawn control: a header row, then the rows.
#pragma once

#include <string>
#include <vector>

#include "platform/uiwidget.h"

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
  // Paints the header over `rect` (the header's own rectangle).
  void Paint(CDC& dc, const RECT& rect, const std::vector<Column>& columns) const;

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

  CSkinListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

  int InsertColumn(int column, const wxString& heading, int format = LVCFMT_LEFT, int width = 80);
  int InsertItem(int item, const wxString& text);
  BOOL SetItemText(int item, int subItem, const wxString& text);
  wxString GetItemText(int item, int subItem) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  int GetItemCount() const { return (int)m_items.size(); }
  BOOL DeleteAllItems();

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
  // The whole control's picture (tests).
  void RenderTo(CDC& dc, int width, int height);
  // Which row a client point is on, -1 for none.
  int HitTestRow(const wxPoint& pt) const;

 private:
  void DrawItem(CDC& dc, int item, const RECT& bounds);
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);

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
};
