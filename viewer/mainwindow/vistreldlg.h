// The viewer's main window: owns the playback engine's objects, every
// control, the recordings list, the map window, the fifth-channel window and
// the export worker for the whole run. The export and the card's settings run
// in display-free classes (exportdriver.h, settingsexchange.h) that reach the
// window through VExportHost. Layout and view decisions live in
// viewlayout.h; this class applies them to its controls.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "chextdlg.h"
#include "decoder.h"
#include "dlgwidgets.h"
#include "e2wmediaplayer.h"
#include "exportdriver.h"
#include "platform/framepane.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "playbackrecords.h"
#include "progressdlg.h"
#include "recordinglist.h"
#include "settingsexchange.h"
#include "viewlayout.h"
#include "wavebox.h"
#include "webbrowser/webbrowser.h"

class CE2WStorage;

// Non-zero while an export runs; the commands that would disturb it refuse.
extern std::atomic<int> g_bBusy;

// The settings dialog run modally on the exchange's copies of the card's
// files (with the loaded language); true when the user saved.
bool RunSettingDialogModal(const char* settingsPath, const char* companionPath);
// Tests: a stand-in for that modal run (empty: the real dialog).
void SetSettingDialogRunner(CSettingsExchange::RunDialogFn run);

class CVistrelDlg : public wxDialog, public ITransparentParent, public VExportHost {
 public:
  explicit CVistrelDlg(wxWindow* parent = nullptr);
  ~CVistrelDlg() override;

  // Creates the window and its controls and runs OnInitDialog; TRUE once done.
  BOOL Create();
  // The modal run: shows the window and runs its own event loop until the
  // close path ends it (never wx's ShowModal, whose grab would block the
  // fifth-channel window). Returns IDOK.
  int DoModal();
  // Ends the loop once, running OnDestroy first (close button and wx close).
  void EndDialogLoop();
  bool IsDestroyed() const { return m_bDestroyed; }

  // --- Initialisation -----------------------------------------------------
  BOOL OnInitDialog();
  void InitPlayerAndControls();
  void LoadBackground(BOOL resize);
  void ResetViewState();
  void ApplyChannelMirror(int channel, int state);
  void LoadViewerConfig();
  void SaveConfig();
  void LoadLanguage();

  // --- Layout and views ---------------------------------------------------
  void ComputeVideoArea();
  void LayoutViews(int mode);
  void UpdateViews();
  // The view buttons' checks and enabled states, from the view state alone.
  void ApplyViewButtons();
  void ApplyViewButtons(const std::vector<tViewButton>& buttons);
  // The client size the views are laid out at: in full screen the size the
  // window gets, also while the window manager is still giving it.
  wxSize LayoutSize() const;
  // Full screen laid out again when the window got another size than the
  // one it was laid out at.
  void FollowFullScreenSize();
  void ApplySkinBitmaps();

  // --- Labels -------------------------------------------------------------
  void SetLabelText(int id, const wxString& text);
  void SetTimeLabel(int64_t current, int64_t total);

  // --- Window commands ----------------------------------------------------
  void OnBnClickedButtonMainStop();
  void OnBnClickedButtonMainClose();
  void OnBnClickedButtonMainMinimize();
  void OnBnClickedButtonMainFullScreen();
  void OnBnClickedButtonMainRestoreSize();
  void OnBnClickedButtonMap();
  void OnBnClickedButtonSmallMap();
  void OnBnClickedButtonMainChannel(int view);
  void OnBnClickedButtonSubChannel(int channel);
  void OnBnClickedCheckFlip(int channel);
  void CycleChannelMirror(int channel);
  void OnBnClickedButtonMainZoom();
  void OnBnClickedButtonMainSetting();
  void OnBnClickedCheckMute();
  void ApplyFrontBrightness(int value);
  void ToggleMute(int value);
  // The device volume for a volume slider position (both channels).
  static DWORD VolumeWord(int position);
  void ApplyVolume(int position);

  // --- Fifth channel ------------------------------------------------------
  void SetFifthChannelShown(int flag);
  void OnBnClickedButtonChExt();
  LRESULT OnChExtFullScreen();
  void DockFifthWindow();
  // The open recording has a fifth channel to show.
  bool IsFifthChannelOpen() const;
  // The fifth window hidden and not to come back after full screen.
  void HideFifthWindow();
  void OnFifthWindowClosed();
  // Moves the shown fifth window to the main window's left edge unless the
  // user has dragged it away; true when it moved.
  // justShown: the window manager places a window it maps, wherever the
  // window was; the dock is asked for whatever the server has now.
  bool MoveFifthWindowToDock(bool justShown = false);

  // --- Export, card settings and map (forwarded to their areas) ----------
  // False when the settings could not be edited; *pMessageShown says whether
  // the failure's message was already shown.
  bool OpenSettings(bool* pMessageShown = nullptr);
  int ReadCardChannelCount();
  void SetDownloadChannel(int n);
  void ConnectMap();
  wxString LoadHtmlResource(UINT id);
  CExportDriver& GetExportDriver() { return m_export; }
  CSettingsExchange& GetSettingsExchange() { return m_exchange; }
  CProgressDlg* GetProgressDlg() const { return m_pProgressDlg; }

  // VExportHost: the card, the busy flag, the list rows and the windows.
  CSync& GetStorageLock() override { return m_syncStorage; }
  CE2WStorage* GetStorage() override { return m_pStorage; }
  void ShowMessage(int textId, int captionId, unsigned style) override;
  bool IsBusy() override { return g_bBusy != 0; }
  void SetBusy(bool busy) override { g_bBusy = busy ? 1 : 0; }
  void PostExportEvent(const tExportEvent& event) override;
  void SetChannelCount(int count) override;
  void StopPlayback() override { OnBnClickedButtonMainStop(); }
  std::string BrowseFolder(int titleId) override;
  void SetDownloadButtonBitmaps(int normal, int pressed) override;
  void UpdatePlayback();
  void WatchCard();
  // Keys before dispatch: true when the key was taken.
  bool PreTranslateKey(wxKeyEvent& event);

  // --- Recordings list, opening, playback, card watch, capture ------------
  void InitList();
  // The playback, open, capture and list-type buttons; false for other ids.
  bool OnListPlayButton(int id);
  BOOL SelectListType(int type);
  BOOL BuildFileList(int type);
  void CollectFiles(int type, std::vector<std::string>& texts);
  // Appends a row for each item text, in the given order, as the current list
  // type shows it.
  void InsertRows(const std::vector<std::string>& texts);
  void DeleteAllRows();
  void ShowCardList();
  void OnBnClickedCheckSelectAll();
  void OnListDblClk(wxMouseEvent& event);
  void OnBnClickedButtonMainOpen();
  BOOL OpenFile(const std::string& text);
  BOOL OpenSavedFile(const std::string& path);
  void OnBnClickedButtonMainPlay();
  void OnButtonMainPause();
  void OnBnClickedButtonMainPre();
  void OnBnClickedButtonMainNext();
  void OnBnClickedButtonMainSecBackward();
  void OnBnClickedButtonMainSecForward();
  void UpdateGraph(int64_t s);
  void OnBnClickedButtonMainCapture();
  // Rows: the item text of a row ("" for -1 or past the end), its check box.
  int GetRowCount() override;
  std::string GetRowText(int row) override;
  bool IsRowChecked(int row) override;
  int GetCurrentRow() const { return m_nCurrentRow; }
  int GetListType() const { return m_nListType; }
  bool IsFolderList() const { return m_bFolderList != 0; }
  int GetFileCount() const { return m_nFileCount; }

  // --- Access for the window's users and tests ----------------------------
  CE2WMediaPlayer& GetPlayer() { return m_player; }
  CDecoder& GetDecoder() { return m_decoder; }
  CCHExtDlg* GetChExtDlg() const { return m_pChExtDlg; }
  CZoomDlgWnd* GetZoomDlg() const { return m_pZoomDlg; }
  CFramePane* GetPane(int channel) const { return m_apPane[channel]; }
  wxWindow* GetControl(int id) const;
  CBitmapSliderCtl* GetTimeSlider() const { return m_pSliderTime; }
  CBitmapSliderCtl* GetVolumeSlider() const { return m_pSliderVolume; }
  CBitmapSliderCtl* GetBrightnessSlider() const { return m_pSliderBrightness; }
  CWebBrowser& GetWebBrowser() { return *m_webBrowser; }
  wxListCtrl* GetList() const { return m_pList; }
  const tViewState GetViewState() const {
    return {m_nScreenMode, m_nMainView, m_nSubView, m_nMapMode};
  }
  bool IsFifthShown() const { return m_bFifthShown != 0; }
  bool IsRecordingOpen() const { return m_bRecordingOpen; }
  const RECT& GetSavedWindowRect() const { return m_rcSavedWindow; }
  const tViewRect& GetPendingMap() const { return m_rcPendingMap; }
  int GetMirrorState(int channel) const { return m_anMirror[channel]; }
  bool IsTimerRunning(int id) const { return m_timers.IsRunning(id); }
  bool IsBackgroundLoaded() const { return m_abmpSkin[3].IsLoaded(); }
  // A control's visibility as the window decided it (a 0 x 0 child is hidden
  // on screen but keeps this state).
  bool IsControlShown(int id) const;
  // The pixels beneath a child: the background (831) in window mode, black
  // and the bars' fills in full screen.
  void PaintBackgroundBeneath(const wxRect& rect, CDC& dc) override;
  // The full-screen bars' fill.
  static COLORREF BarFill();

 private:
  void CreateControls();
  void BindEvents();
  template <typename T>
  T* AddControl(T* control);
  void ApplyLayout(const CCtlLayoutList& list);
  void ApplyControl(const tCtlLayout& item);
  void MoveControl(int id, int x, int y, int cx, int cy);
  void ShowControl(int id, bool show);
  void EnableControl(int id, bool enable);
  void EnableWindow(wxWindow* window, bool enable);
  void SetCheck(int id, int check);
  int GetCheck(int id) const;
  void PlaceMapWindow(const tViewRect& rc);
  void SetPlayPauseVisible(bool playVisible);
  // Keys reach the dialog's key filter only through a shown window that has
  // the focus: when none has it, a shown control of the dialog takes it.
  void KeepKeyFocus();
  bool HoldsFocus(wxWindow* window) const;
  // A control that held the focus was hidden or disabled.
  void OnFocusedControlLost();

  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event) {}
  void OnLeftDown(wxMouseEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnMoveOrSize(wxEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnChExtMessage(CWinMessageEvent& event);
  void OnDestroy();
  void OnSliderMoved(CWinMessageEvent& event);
  void OnPlaybackEnd(CWinMessageEvent& event);
  void OnDriveNotify(CWinMessageEvent& event);
  void EnsureRowVisible(long row);
  void SetRowStates(long row, long states);
  void ClearRowSelection();
  // Selects the row alone, with the focus box; -1 selects none.
  void MarkRow(long row);
  void UncheckSelectAll();
  void OpenListRow(long row);
  // PRE (1) and NEXT (-1): opens the next row that way, past rows the player
  // refuses; past either end of the list, STOP.
  void StepRows(int direction);
  // An open's views (time, map, panes) laid out for the recording before the
  // player opens it; then, once it is open, the rest.
  void PlaceViewsForOpen();
  void OpenCommonTail();
  void ClearForNewRecording();
  void AfterOpenRefused();
  // An open that failed before the player was asked: STOP; FALSE.
  BOOL StopAfterFailedOpen();
  void ApplyVolumePosition(int position);

  // Members in the order the window declares them.
  CBitmapButtonTransCtl* m_pBtnPause = nullptr;
  CSync m_syncStorage{"none"};
  CSync m_syncView{"none"};
  CE2WMediaPlayer m_player;
  CDecoder m_decoder;
  CWaveBox m_waveBox;
  CFramePane* m_apPane[5] = {};
  CCHExtDlg* m_pChExtDlg = nullptr;
  BYTE m_bFifthShown = 0;
  int m_nScreenMode = SCREEN_WINDOW;
  int m_nFrontFlag = 0;
  int m_nRearFlag = 0;
  int m_nViewExtra = 0;
  int m_nMapMode = MAP_NONE;
  int m_nMainView = VIEW_QUAD;
  int m_nSubView = 0;
  wxString m_strDrivePath;
  CVistrelRecords m_records;
  RECT m_rcSavedWindow = {0, 0, 0, 0};
  wxSize m_szFullScreenLaidOut;
  CZoomDlgWnd* m_pZoomDlg = nullptr;
  CBitmapSliderCtl* m_pSliderTime = nullptr;
  CBitmapSliderCtl* m_pSliderVolume = nullptr;
  CBitmapSliderCtl* m_pSliderBrightness = nullptr;
  wxStaticText* m_pTotalTime = nullptr;
  wxStaticText* m_pCurTime = nullptr;
  CRecordingListCtrl* m_pList = nullptr;
  int m_nCurrentRow = -1;
  CBitmapButtonTransCtl* m_pBtnPlay = nullptr;
  CxSkinButtonCtl* m_pCheckMute = nullptr;
  int m_anMirror[5] = {0, 0, 0, 0, 0};
  // A child window: the dialog destroys it with its other children.
  CWebBrowser* m_webBrowser = nullptr;
  tViewRect m_rcPendingMap;
  // Skin bitmaps: 0 the logo, 1 and 2 the language labels, 3 the background.
  CBitmap m_abmpSkin[30];
  // The window's painted background (black and the skin) for one client size.
  wxBitmap m_background;
  wxSize m_backgroundSize;
  bool m_bBackgroundSkin = false;
  CGraphStaticCtl* m_pGraph = nullptr;
  GraphLine* m_pLineX = nullptr;
  GraphLine* m_pLineY = nullptr;
  GraphLine* m_pLineZ = nullptr;
  wxStaticText* m_pSpeed = nullptr;
  int m_nFileCount = 0;
  CE2WStorage* m_pStorage = nullptr;
  CProgressDlg* m_pProgressDlg = nullptr;
  // The export (its worker thread, target folder, "Down CH" channel and the
  // card's channel count) and the settings exchange with the card.
  CExportDriver m_export{*this};
  CSettingsExchange m_exchange;
  wxFont m_font;
  BYTE m_bMapConnected = 0;
  wxString m_strSavedFilePath;
  BOOL m_bFolderList = FALSE;
  int m_nListType = 0;
  std::string m_strSavedPath;
  // The way PRE (1) or NEXT (-1) steps through the list while it opens a row;
  // 0 outside a step. A refused open asks the step to go on.
  int m_nStepDirection = 0;
  bool m_bStepAgain = false;
  // Set by an open that failed and stopped (not one the player refused).
  bool m_bOpenFailed = false;
  // The open recording: its card file name, or its path outside the card.
  std::string m_strOpenName;
  bool m_bOpenOnCard = false;

  CTimerSet m_timers{this};
  std::map<int, wxWindow*> m_controls;
  std::map<int, bool> m_logicalShown;
  bool m_bCreated = false;
  bool m_bDestroyed = false;
  // While a layout is applied, a lost focus is moved once at its end.
  bool m_bApplyingLayout = false;
  bool m_bFocusLost = false;
  // A recording was opened and has not been stopped since.
  bool m_bRecordingOpen = false;
  // The open recording has given a position: the map buttons act.
  bool m_bMapReady = false;

  tViewInput GetViewInput() const;
};
