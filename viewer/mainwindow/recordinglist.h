// The recordings list control: a report list whose rows (item texts, the
// kind, date and size columns, colours and check boxes) live here and are
// handed to the control as it draws them (a virtual list). A card of
// thousands of recordings is listed at once: the control keeps no items of
// its own and measures no text as rows come in.
#pragma once

#include <wx/listctrl.h>

#include <string>
#include <vector>

class CRecordingListCtrl : public wxListCtrl {
 public:
  CRecordingListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

  // Appends a row for each item text: card rows or folder rows (the columns
  // the list texts give), coloured as list type listType colours them.
  void AppendRows(const std::vector<std::string>& texts, bool folder, int listType);
  void DeleteAllRows();
  // Every row's check box at once.
  void CheckAllRows(bool check);
  long GetRowCount() const { return (long)m_rows.size(); }
  // A row's item text (names as the card or folder gives their bytes); the
  // row must exist.
  const std::string& GetRowText(long row) const { return m_rows[(size_t)row].text; }

  void CheckItem(long item, bool check) override;
  // The window of the rows, below the header: it takes the rows' clicks.
  wxWindow* RowsWindow() const;

  // The kind column's width: 120 or, when that cuts one of the kind labels
  // (the folder rows' "[F] ..." ones are the longest) beside the row's check
  // box, the width that holds the widest whole.
  int KindColumnWidth();

 protected:
  wxString OnGetItemText(long item, long column) const override;
  wxItemAttr* OnGetItemAttr(long item) const override;
  bool OnGetItemIsChecked(long item) const override;

 private:
  struct tRowData {
    std::string text;
    bool folder;
    bool checked;
    unsigned short attr;  // into m_attrs
  };
  bool IsRow(long item) const { return item >= 0 && (size_t)item < m_rows.size(); }
  void OnRowsLeftDown(wxMouseEvent& event);

  std::vector<tRowData> m_rows;
  // The rows' colours, one per text colour a row can have.
  mutable std::vector<wxItemAttr> m_attrs;
  // The columns of the row drawn last: the control asks for them one by one.
  mutable long m_cachedRow = -1;
  mutable wxString m_cachedColumns[4];
};
