#include "recordinglist.h"

#include <wx/renderer.h>

#include <algorithm>

#include "listtext.h"

namespace {

// The rows' text colours: white, then by the file name's kind letter in the
// lists of types 4 and 5 (event, park, manual, anything else).
const unsigned char kRowBackground[3] = {30, 30, 30};
const unsigned char kRowTextColours[5][3] = {
    {255, 255, 255}, {240, 100, 100}, {100, 240, 100}, {240, 240, 100}, {200, 200, 200}};

unsigned short RowColourIndex(const std::string& name, int listType) {
  if (listType != 4 && listType != 5) return 0;
  switch (name.empty() ? 0 : name[0]) {
    case 'N': return 0;
    case 'E': return 1;
    case 'P': return 2;
    case 'M': return 3;
    default: return 4;
  }
}

}  // namespace

CRecordingListCtrl::CRecordingListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_VIRTUAL) {
  const wxColour background(kRowBackground[0], kRowBackground[1], kRowBackground[2]);
  for (const auto& rgb : kRowTextColours) m_attrs.emplace_back(wxColour(rgb[0], rgb[1], rgb[2]), background, wxNullFont);
  // A click on a row's check box reaches the control as these events.
  auto onCheck = [this](wxListEvent& event, bool check) {
    if (IsRow(event.GetIndex())) m_rows[(size_t)event.GetIndex()].checked = check;
    event.Skip();
  };
  Bind(wxEVT_LIST_ITEM_CHECKED, [onCheck](wxListEvent& e) { onCheck(e, true); });
  Bind(wxEVT_LIST_ITEM_UNCHECKED, [onCheck](wxListEvent& e) { onCheck(e, false); });
  RowsWindow()->Bind(wxEVT_LEFT_DOWN, &CRecordingListCtrl::OnRowsLeftDown, this);
}

wxWindow* CRecordingListCtrl::RowsWindow() const {
  const void* rows = m_mainWin;
  for (wxWindow* child : GetChildren())
    if (static_cast<const void*>(child) == rows) return child;
  return const_cast<CRecordingListCtrl*>(this);
}

// A plain click selects its row alone. The toolkit's list keeps a selected
// row that is not the focused one (a row the program selected) when a plain
// click selects another, and PLAY would then open the first of the two.
void CRecordingListCtrl::OnRowsLeftDown(wxMouseEvent& event) {
  event.Skip();
  if (event.ControlDown() || event.ShiftDown()) return;
  int flags = 0;
  const long row = HitTest(event.GetPosition(), flags);
  if (!IsRow(row) || GetItemState(row, wxLIST_STATE_SELECTED)) return;
  // Once the list has handled the press: a press on the row's check box
  // leaves the row unselected, and the selection as it was.
  CallAfter([this, row] {
    if (!IsRow(row) || !GetItemState(row, wxLIST_STATE_SELECTED)) return;
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
      if (i != row) SetItemState(i, 0, wxLIST_STATE_SELECTED);
  });
}

void CRecordingListCtrl::AppendRows(const std::vector<std::string>& texts, bool folder, int listType) {
  m_rows.reserve(m_rows.size() + texts.size());
  for (const std::string& text : texts)
    m_rows.push_back({text, folder, false, RowColourIndex(ListText::ItemName(text), listType)});
  SetItemCount((long)m_rows.size());
  Refresh();
}

void CRecordingListCtrl::DeleteAllRows() {
  DeleteAllItems();
  SetItemCount(0);
  m_rows.clear();
  m_cachedRow = -1;
}

void CRecordingListCtrl::CheckAllRows(bool check) {
  for (tRowData& row : m_rows) row.checked = check;
  Refresh();
}

void CRecordingListCtrl::CheckItem(long item, bool check) {
  if (!IsRow(item)) return;
  m_rows[(size_t)item].checked = check;
  wxListCtrl::CheckItem(item, check);
}

wxString CRecordingListCtrl::OnGetItemText(long item, long column) const {
  if (!IsRow(item) || column < 0 || column > 3) return wxString();
  if (item != m_cachedRow) {
    const tRowData& row = m_rows[(size_t)item];
    const ListText::tRow cells = ListText::MakeRow(row.text, row.folder);
    const std::string* parts[4] = {&cells.kind, &cells.text, &cells.date, &cells.size};
    for (int c = 0; c < 4; ++c) m_cachedColumns[c] = wxString::FromUTF8(ListText::ValidUtf8(*parts[c]));
    m_cachedRow = item;
  }
  return m_cachedColumns[column];
}

wxItemAttr* CRecordingListCtrl::OnGetItemAttr(long item) const {
  return IsRow(item) ? &m_attrs[m_rows[(size_t)item].attr] : nullptr;
}

int CRecordingListCtrl::KindColumnWidth() {
  int widest = 0;
  for (bool folder : {false, true}) {
    for (const char* name : {"N_", "E_", "P_", "M_", "X"}) {
      const std::string kind = ListText::MakeRow(std::string(name) + ",0.00,5", folder).kind;
      widest = std::max(widest, GetTextExtent(wxString::FromUTF8(kind)).x);
    }
  }
  // The list draws the first column's text after its check box and the
  // margins around the box, and keeps a margin of its own at the text's end.
  const int box = wxRendererNative::Get().GetCheckBoxSize(this).x;
  return std::max(120, widest + box + 24);
}

bool CRecordingListCtrl::OnGetItemIsChecked(long item) const {
  return IsRow(item) && m_rows[(size_t)item].checked;
}
