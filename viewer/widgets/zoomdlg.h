// The screen magnifier: a small modeless window showing the screen around
// the pointer enlarged, refreshed by timer 100 every 80 ms.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "platform/uiwidget.h"

class CZoomDlg : public wxDialog {
 public:
  enum { IDD = 112, kTimerId = 100, kPeriodMs = 80 };

  explicit CZoomDlg(wxWindow* parent = nullptr);
  ~CZoomDlg() override;

  void SetZoomFactor(int factor) { m_nZoomFactor = factor; }
  void SetRasterOp(DWORD rop) { m_dwRop = rop; }
  int GetZoomFactor() const { return m_nZoomFactor; }

  // One tick: reads the source area around the pointer and enlarges it.
  void UpdateZoom();
  bool IsTimerRunning() const { return m_timers.IsRunning(kTimerId); }
  // The last picture (client-sized) and the source rectangle it came from.
  CBitmap& GetPicture() { return m_picture; }
  wxRect GetLastSource() const { return m_lastSource; }

  // The source rectangle for a pointer position: client / zoom (zoom at
  // least 1, the source at least 1 x 1), centred on the pointer and held
  // inside the screen; a source larger than the screen starts at 0.
  static wxRect SourceRect(const wxPoint& pointer, const wxSize& screen, const wxSize& client,
                           int zoom);

 private:
  void OnTimer(wxTimerEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void StopAndHide();

  int m_nZoomFactor = 2;
  DWORD m_dwRop = SRCCOPY;
  CTimerSet m_timers;
  CBitmap m_picture;
  std::vector<uint32_t> m_source;
  wxRect m_lastSource;
};

// The application icon (resource 110) at every size it is drawn in.
#include <wx/iconbndl.h>
wxIconBundle LoadSkinIcons();
