// The export's progress dialog (template 203, "File Download"): the files bar
// [397], the file bar [396], the text [398] and the Cancel button [382]. It
// lives from the main dialog's initialisation to its destruction and is only
// shown and hidden.
//
// It is also where the export thread's window effects land: PostExportEvent
// queues an effect from any thread, and the dialog applies the queue on the
// window thread (its caption effect goes to the parent, the main window; its
// message box is owned by the parent).
#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/button.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "cardhost.h"
#include "platform/ui.h"

// The progress dialog's own message: "effects are queued" (posted to itself).
#define WM_EXPORT_EFFECTS 2150

enum {
  IDD_PROGRESS = 203,
  IDC_PROGRESS_FILE = 396,   // the file bar
  IDC_PROGRESS_FILES = 397,  // the files bar
  IDC_PROGRESS_TEXT = 398,
  IDC_PROGRESS_CANCEL = 382,
};

class CProgressDlg : public wxDialog {
 public:
  CProgressDlg() = default;
  ~CProgressDlg() override;
  // Creates it modeless and hidden, owned by the main window.
  bool Create(wxWindow* parent);
  // The language strings of the message boxes (text and caption ids); by
  // default LoadLangString of the loaded language module.
  void SetStringLoader(std::function<wxString(int)> loadString) { m_loadString = std::move(loadString); }

  void SetInfoText(const wxString& text);
  void SetButtonText(const wxString& text);
  // Cancel [382]: the callback (the export's Cancel: g_bBusy := 0), the
  // active flag := 0, and the dialog hides.
  void OnCancel(wxCommandEvent& event);
  void SetCancelHandler(std::function<void()> handler) { m_onCancel = std::move(handler); }
  bool IsActive() const { return m_bActive; }

  // Any thread: queues one effect of the export and wakes the window thread.
  void PostExportEvent(const tExportEvent& event);

  wxGauge* GetFilesBar() const { return m_pFilesBar; }
  wxGauge* GetFileBar() const { return m_pFileBar; }
  wxStaticText* GetInfoText() const { return m_pText; }

 private:
  void OnExportEffects(CWinMessageEvent& event);
  void OnClose(wxCloseEvent& event);
  void _Apply(const tExportEvent& event);

  std::function<wxString(int)> m_loadString;
  std::function<void()> m_onCancel;
  std::atomic<bool> m_bActive{true};
  wxGauge* m_pFilesBar = nullptr;
  wxGauge* m_pFileBar = nullptr;
  wxStaticText* m_pText = nullptr;
  wxButton* m_pCancel = nullptr;
  WinTargetPtr m_target;
  std::mutex m_queueLock;
  std::deque<tExportEvent> m_queue;
};

// The target-folder dialog through the toolkit's folder seam: the chosen
// folder, or empty when cancelled.
std::string BrowseFolderDialog(wxWindow* parent, const wxString& title);
