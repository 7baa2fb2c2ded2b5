// The main window's window commands: stop, close, minimise, full screen and
// back, the view and map buttons, flips and mirrors, the magnifier, mute and
// settings, and the fifth-channel window's show, hide and docking.
#include "controlids.h"
#include "headerscan.h"
#include "langstrings.h"
#include "platform/ownedwindow.h"
#include "platform/trace.h"
#include "platform/wave.h"
#include "vistreldlg.h"

namespace {
constexpr int ID_TIMER_PLAYBACK = 100;
constexpr int ID_TIMER_CARD = 102;
}  // namespace

DWORD CVistrelDlg::VolumeWord(int position) {
  const DWORD w = (DWORD)(int)(position * 655.35) & 0xFFFF;
  return (w << 16) + w;
}

void CVistrelDlg::ApplyVolume(int position) { waveOutSetVolume(nullptr, VolumeWord(position)); }

void CVistrelDlg::OnBnClickedButtonMainStop() {
  m_records.ResetSensorData();
  m_records.ResetGpsData();
  SetLabelText(IDC_STATIC_SPEED, "Km/h");
  m_pGraph->ClearLine(m_pLineX);
  m_pGraph->ClearLine(m_pLineY);
  m_pGraph->ClearLine(m_pLineZ);
  m_pGraph->AddValue(m_pLineX, 145);
  m_pGraph->AddValue(m_pLineY, 100);
  m_pGraph->AddValue(m_pLineZ, 50);
  // The graph shows what it drew last until told to draw again.
  m_pGraph->Redraw();

  TRACE("OnBnClickedButtonMainStop\n");
  m_player.Pause();
  m_player.Stop();
  m_player.SeekMs(0);
  m_timers.KillTimer(ID_TIMER_PLAYBACK);
  m_bRecordingOpen = false;
  HideFifthWindow();

  for (int k = 0; k < 4; ++k) {
    const tViewRect& home = CViewLayout::kQuadRects[k];
    MoveControl(kVideoPaneIds[k], home.x, home.y, 0, 0);
  }
  MoveControl(IDC_STATIC_VIDEO5, 0, 0, 0, 0);
  PlaceMapWindow({629, 91, 0, 0});

  m_pSliderTime->SetPos(0);
  m_pCurTime->SetLabel("00:00:00");
  m_pTotalTime->SetLabel("00:00:00");
  m_nCurrentRow = -1;
  m_pBtnPlay->SizeToContent();
  SetPlayPauseVisible(true);

  for (int id : kFlipCheckIds) SetCheck(id, 0);
  m_nMapMode = MAP_NONE;
  m_nFrontFlag = 0;
  m_nRearFlag = 0;

  // With nothing open every view button is dark and disabled, CH_EXT too.
  m_bMapReady = false;
  ApplyViewButtons();
  Refresh(false);
  if (m_pChExtDlg) {
    m_pChExtDlg->InvalidateVideo();
    m_pChExtDlg->Refresh(false);
  }
}

void CVistrelDlg::OnBnClickedButtonMainClose() {
  if (g_bBusy) return;
  SaveConfig();
  OnBnClickedButtonMainStop();
  m_timers.KillTimer(ID_TIMER_PLAYBACK);
  const int answer = MessageBox(this, LoadLangString(g_hLangModule, IDS_CONFIRM_EXIT),
                                LoadLangString(g_hLangModule, IDS_CONFIRM_CAPTION),
                                MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return;
  if (m_pChExtDlg) {
    m_pChExtDlg->Destroy();
    m_pChExtDlg = nullptr;
  }
  m_timers.KillTimer(ID_TIMER_CARD);
  Close();
}

void CVistrelDlg::OnBnClickedButtonMainMinimize() {
  if (g_bBusy) return;
  Iconize(true);
}

void CVistrelDlg::OnBnClickedButtonMainFullScreen() {
  if (g_bBusy) return;
  if (m_nScreenMode == SCREEN_WINDOW) {
    // Where the window really is (a window manager may have put it elsewhere
    // than the toolkit believes), or goes: a press just before may have left
    // full screen that the window manager has not ended yet.
    const wxRect rc = PlacementOf(this);
    m_rcSavedWindow = {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
    // The window manager's own full screen where one runs (over panels and
    // task bars); laid out at the size the window gets.
    BeginFullScreen(this);
    m_nScreenMode = SCREEN_FULL;
    m_abmpSkin[3].DeleteObject();
  }
  const int state = m_player.GetReaderState();
  if (state == 2 || state < 0) {
    m_pCurTime->SetLabel("00:00:00");
    m_pTotalTime->SetLabel("00:00:00");
  }
  if (m_pChExtDlg && m_pChExtDlg->IsShown()) {
    m_pChExtDlg->ShowVideo(0);
    m_bFifthShown = 1;
  }
  LayoutViews(m_nScreenMode);
  UpdateViews();
  KeepKeyFocus();
}

void CVistrelDlg::OnBnClickedButtonMainRestoreSize() {
  if (g_bBusy) return;
  if (m_nScreenMode == SCREEN_FULL) {
    // A window manager puts the window back where it kept it, in one step.
    const RECT& rc = m_rcSavedWindow;
    EndFullScreen(this, wxRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
    m_nScreenMode = SCREEN_WINDOW;
    if (m_pChExtDlg) m_pChExtDlg->EndFullScreenRequest();
    if (m_nMainView == VIEW_FIFTH || m_bFifthShown) {
      tViewState view = GetViewState();
      CViewCommands::FourPanes(view);
      m_nMainView = view.nMainView;
      m_nSubView = view.nSubView;
      // The fifth window comes back only for a recording that has the channel.
      m_bFifthShown = IsFifthChannelOpen() ? 1 : 0;
      if (m_pChExtDlg && m_bFifthShown) {
        m_player.SetFifthWindow(m_pChExtDlg->GetVideoWnd());
        m_pChExtDlg->ShowVideo(1);
        // Hidden, it did not follow the window into full screen and back.
        MoveFifthWindowToDock(true);
      }
    }
  }
  const int state = m_player.GetReaderState();
  if (state == 2 || state < 0) {
    m_pCurTime->SetLabel("00:00:00");
    m_pTotalTime->SetLabel("00:00:00");
  }
  LayoutViews(SCREEN_WINDOW);
  LoadBackground(FALSE);
  UpdateViews();
  KeepKeyFocus();
}

void CVistrelDlg::OnBnClickedButtonSmallMap() {
  if (g_bBusy || m_player.GetChannelCount() < 3) return;
  tViewState s = GetViewState();
  CViewCommands::SmallMap(s);
  m_nMapMode = s.nMapMode;
  UpdateViews();
}

void CVistrelDlg::OnBnClickedButtonMap() {
  if (g_bBusy || m_player.GetChannelCount() < 3) return;
  tViewState s = GetViewState();
  CViewCommands::Map(s);
  m_nMapMode = s.nMapMode;
  UpdateViews();
}

void CVistrelDlg::OnBnClickedButtonMainChannel(int view) {
  if (m_player.GetChannelCount() < 3) return;
  tViewState s = GetViewState();
  CViewCommands::MainChannel(s, view);
  m_nMainView = s.nMainView;
  m_nSubView = s.nSubView;
  m_nMapMode = s.nMapMode;
  UpdateViews();
}

void CVistrelDlg::OnBnClickedButtonSubChannel(int channel) {
  if (m_player.GetChannelCount() < 3) return;
  SetCheck(kSubViewButtonIds[channel - 1], 1);
  tViewState s = GetViewState();
  CViewCommands::SubChannel(s, channel);
  m_nMainView = s.nMainView;
  m_nSubView = s.nSubView;
  m_nMapMode = s.nMapMode;
  UpdateViews();
}

void CVistrelDlg::OnBnClickedCheckFlip(int channel) {
  if (m_player.GetChannelCount() < channel + 1) return;
  m_player.SetFlipMode(channel, GetCheck(kFlipCheckIds[channel]) ? 3 : 0);
}

void CVistrelDlg::CycleChannelMirror(int channel) {
  if (channel < 0 || channel >= 5 || m_player.GetChannelCount() < channel + 1) return;
  ApplyChannelMirror(channel, (m_anMirror[channel] + 1) % 4);
}

void CVistrelDlg::OnBnClickedButtonMainZoom() {
  if (m_pZoomDlg) {
    m_pZoomDlg->Destroy();
    m_pZoomDlg = nullptr;
  }
  m_pZoomDlg = new CZoomDlgWnd(nullptr);
  SetWindowOwner(m_pZoomDlg, this);
  m_pZoomDlg->SetSize(850, 465, 425, 330);
  KeepOnWorkArea(m_pZoomDlg);
  m_pZoomDlg->Show();
  // A window shown on Windows is activated and takes the keys (Escape closes
  // it): raising it asks a window manager to activate it, and without one
  // hands it the input focus, which the main window may hold.
  m_pZoomDlg->Raise();
  m_pZoomDlg->Refresh();
}

void CVistrelDlg::OnBnClickedButtonMainSetting() {
  if (g_bBusy) return;
  const int state = m_player.GetReaderState();
  if (state == 0 || state == 1) {
    // Pause first, as the Pause button does.
    TRACE("State => %d\n", state);
    SetPlayPauseVisible(true);
    TRACE("OnButtonMainPause\n");
    m_player.Pause();
  }
  // A failed write-back has shown its own message already.
  bool shown = false;
  const bool ok = OpenSettings(&shown);
  if (!ok && !shown)
    MessageBox(this, LoadLangString(g_hLangModule, IDS_NO_SETTINGS_ON_PATH), GetTitle(), MB_OK);
}

void CVistrelDlg::OnBnClickedCheckMute() {
  if (GetCheck(IDC_CHECK_MUTE)) {
    waveOutSetVolume(nullptr, 0);
    SetCheck(IDC_CHECK_MUTE, 1);
  } else {
    ApplyVolume(m_pSliderVolume->GetPos());
    SetCheck(IDC_CHECK_MUTE, 0);
  }
}

void CVistrelDlg::ApplyFrontBrightness(int value) {
  m_player.SetBrightness(0, value);
  m_player.SetBrightness(1, value);
  m_player.RedrawAll(false);
}

void CVistrelDlg::ToggleMute(int value) {
  if (GetCheck(IDC_CHECK_MUTE)) {
    waveOutSetVolume(nullptr, 0);
    SetCheck(IDC_CHECK_MUTE, 1);
  } else {
    ApplyVolume(value);
    SetCheck(IDC_CHECK_MUTE, 0);
  }
}

// ---------------------------------------------------------------------------
// Fifth channel

void CVistrelDlg::SetFifthChannelShown(int flag) {
  m_bFifthShown = flag ? 1 : 0;
  if (m_pChExtDlg) m_pChExtDlg->ShowVideo(flag);
}

// Only a shown window is moved: the toolkit shows a hidden top-level window
// where it was last shown, whatever it was moved to meanwhile.
// Places are the server's: under a window manager the toolkit's own may be
// off, and the manager places a window that is shown where it likes.
bool CVistrelDlg::MoveFifthWindowToDock(bool justShown) {
  if (!m_pChExtDlg || !m_pChExtDlg->IsShown() || m_pChExtDlg->IsMovedByUser()) return false;
  // Where the main window goes when the window manager is still putting it
  // there (back from full screen).
  const wxRect main = PlacementOf(this);
  std::vector<tViewRect> monitors;
  for (const wxRect& area : GetWorkAreas()) monitors.push_back({area.x, area.y, area.width, area.height});
  const wxSize size = m_pChExtDlg->GetSize();
  const tViewRect dock =
      CViewLayout::FifthWindowDock({main.x, main.y, main.width, main.height}, size.x, size.y, monitors);
  const wxRect target(dock.x, dock.y, size.x, size.y);
  if (!justShown && ScreenRectOf(m_pChExtDlg) == target) return false;
  PlaceWindow(m_pChExtDlg, target);
  return true;
}

void CVistrelDlg::DockFifthWindow() {
  if (!MoveFifthWindowToDock()) return;
  m_pChExtDlg->Show(true);
  UpdateViews();
}

bool CVistrelDlg::IsFifthChannelOpen() const { return m_bRecordingOpen && g_nChannelCount >= 5; }

void CVistrelDlg::HideFifthWindow() {
  const bool shown = m_pChExtDlg && m_pChExtDlg->IsShown();
  SetFifthChannelShown(0);
  // CH_EXT is lit while the window shows.
  if (shown) SetCheck(IDC_BUTTON_CHEXT, 0);
}

void CVistrelDlg::OnFifthWindowClosed() {
  m_bFifthShown = 0;
  UpdateViews();
}

void CVistrelDlg::OnBnClickedButtonChExt() {
  if (m_nScreenMode == SCREEN_FULL) {
    for (int k = 0; k < 4; ++k) ShowControl(kVideoPaneIds[k], false);
    ShowControl(IDC_STATIC_VIDEO5, true);
    m_nMainView = VIEW_FIFTH;
    m_bFifthShown = 1;
    m_player.SetFifthWindow(m_apPane[4]->GetSlot());
  } else if (m_pChExtDlg && m_pChExtDlg->IsShown()) {
    m_pChExtDlg->ShowVideo(0);
    m_bFifthShown = 0;
  } else if (m_pChExtDlg) {
    m_pChExtDlg->ShowVideo(1);
    MoveFifthWindowToDock(true);
    m_player.SetFifthWindow(m_pChExtDlg->GetVideoWnd());
    m_bFifthShown = 1;
  }
  UpdateViews();
}

LRESULT CVistrelDlg::OnChExtFullScreen() {
  SetFifthChannelShown(0);
  m_bFifthShown = 1;
  m_player.SetFifthWindow(m_apPane[4]->GetSlot());
  m_nMainView = VIEW_FIFTH;
  if (m_nMapMode == MAP_LARGE) m_nMapMode = MAP_SMALL;
  OnBnClickedButtonMainFullScreen();
  if (m_nScreenMode != SCREEN_FULL && m_pChExtDlg) m_pChExtDlg->EndFullScreenRequest();
  return 0;
}
