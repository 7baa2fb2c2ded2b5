/*
 * Builds the export's modeless progress dialog (a text line, a files bar, a file bar and a Cancel
 * button) and carries the export thread's window effects onto the window thread. PostExportEvent
 * may run on any thread: it appends a tExportEvent to a mutex-guarded deque and posts
 * WM_EXPORT_EFFECTS to the dialog's own target. OnExportEffects then drains the deque and applies
 * each event in _Apply. Create must run before any event is posted, because it gets the target
 * that PostExportEvent posts to.
 */
#include "progressdlg.h"

#include <wx/sizer.h>

#include "langstrings.h"

bool CProgressDlg::Create(wxWindow* parent) {
  if (!wxDialog::Create(parent, IDD_PROGRESS, "File Download", wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxSYSTEM_MENU))
    return false;
  // The text keeps a fixed 300-pixel width and ellipsizes in the middle, so a long path cannot
  // widen the dialog.
  m_pText = new wxStaticText(this, IDC_PROGRESS_TEXT, wxString(), wxDefaultPosition, wxSize(300, -1),
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  m_pFilesBar = new wxGauge(this, IDC_PROGRESS_FILES, 100, wxDefaultPosition, wxSize(300, 16));
  m_pFileBar = new wxGauge(this, IDC_PROGRESS_FILE, 100, wxDefaultPosition, wxSize(300, 16));
  m_pCancel = new wxButton(this, IDC_PROGRESS_CANCEL, "Cancel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
  sizer->Add(m_pFilesBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
  sizer->Add(m_pFileBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
  sizer->Add(m_pCancel, 0, wxALIGN_RIGHT | wxALL, 12);
  SetSizerAndFit(sizer);

  m_pCancel->Bind(wxEVT_BUTTON, &CProgressDlg::OnCancel, this);
  Bind(wxEVT_WIN_MESSAGE, &CProgressDlg::OnExportEffects, this, WM_EXPORT_EFFECTS);
  Bind(wxEVT_CLOSE_WINDOW, &CProgressDlg::OnClose, this);
  // The target is taken last. Messages posted to it reach OnExportEffects, which is bound two
  // lines above.
  m_target = GetWinTarget(this);
  return true;
}

CProgressDlg::~CProgressDlg() {
  // The target is released only when Create obtained one.
  if (m_target) ReleaseWinTarget(this);
}

void CProgressDlg::SetInfoText(const wxString& text) {
  if (m_pText) m_pText->SetLabel(text);
}

void CProgressDlg::SetButtonText(const wxString& text) {
  if (m_pCancel) m_pCancel->SetLabel(text);
}

void CProgressDlg::OnCancel(wxCommandEvent&) {
  if (m_onCancel) m_onCancel();
  // The flag drops after the callback runs, so ExportProgressPos starts returning FALSE. Close
  // then reaches OnClose, which hides the dialog instead of destroying it.
  m_bActive = false;
  Close();
}

// WM_CLOSE of the modeless dialog only hides it.
void CProgressDlg::OnClose(wxCloseEvent&) { Hide(); }

void CProgressDlg::PostExportEvent(const tExportEvent& event) {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.push_back(event);
  }
  // Each queued event posts its own message. One handler call drains the whole queue, so later
  // messages may find it empty and return at once.
  PostWinMessage(m_target, WM_EXPORT_EFFECTS, 0, 0);
}

void CProgressDlg::OnExportEffects(CWinMessageEvent&) {
  for (;;) {
    tExportEvent event;
    {
      std::lock_guard<std::mutex> guard(m_queueLock);
      // The lock is held only while one event is taken out. _Apply runs unlocked, so a modal
      // message box never blocks PostExportEvent on the worker.
      if (m_queue.empty()) return;
      event = std::move(m_queue.front());
      m_queue.pop_front();
    }
    _Apply(event);
  }
}

void CProgressDlg::_Apply(const tExportEvent& event) {
  auto text = [&](int id) {
    // Id 0 gives an empty string. Otherwise the injected loader is used, falling back to the
    // language module.
    if (id == 0) return wxString();
    return m_loadString ? m_loadString(id) : LoadLangString(g_hLangModule, static_cast<UINT>(id));
  };
  switch (event.nKind) {
    case EXPORT_EV_CAPTION:
      if (GetParent()) GetParent()->SetLabel(wxString::FromUTF8(event.strText.c_str()));
      break;
    case EXPORT_EV_PROGRESS_ARM:
      m_bActive = true;
      // A range of 0 is raised to 1, so the gauge always has a valid range.
      m_pFilesBar->SetRange(std::max(event.nValue, 1));
      m_pFilesBar->SetValue(0);
      break;
    case EXPORT_EV_PROGRESS_SHOW:
      Show();
      break;
    case EXPORT_EV_PROGRESS_HIDE:
      Hide();
      break;
    case EXPORT_EV_PROGRESS_TEXT:
      SetInfoText(wxString::FromUTF8(event.strText.c_str()));
      break;
    case EXPORT_EV_FILES_POS:
      // Out-of-range positions are clamped into the bar's range.
      m_pFilesBar->SetValue(std::clamp(event.nValue, 0, m_pFilesBar->GetRange()));
      break;
    case EXPORT_EV_FILE_RANGE:
      m_pFileBar->SetRange(std::max(event.nValue, 1));
      m_pFileBar->SetValue(0);
      break;
    case EXPORT_EV_FILE_POS:
      m_pFileBar->SetValue(std::clamp(event.nValue, 0, m_pFileBar->GetRange()));
      break;
    case EXPORT_EV_MESSAGE:
      // nValue is the text id and nValue2 the caption id. The box is modal over the parent.
      MessageBox(GetParent(), text(event.nValue), text(event.nValue2), MB_ICONSTOP);
      break;
    default:
      break;
  }
}

std::string BrowseFolderDialog(wxWindow* parent, const wxString& title) {
  FileDialogRequest request;
  request.kind = FILEDLG_FOLDER;
  request.title = title;
  wxString path;
  // A cancelled dialog gives an empty string, which callers read as no folder chosen.
  if (!ShowFileDialog(parent, request, &path)) return std::string();
  return std::string(path.utf8_str());
}
