/*
 * The viewer's main dialog: it builds every control once, binds the window's events, then wires
 * the player, its record callbacks, the map browser and the fifth channel's window, and runs its
 * own loop until the dialog is hidden. Screen-mode and view decisions come from CViewLayout as
 * lists of control changes. ApplyLayout, ApplyControl, MoveControl and ShowControl carry these out
 * while keeping a logical shown flag per control apart from its real visibility, because a child
 * sized 0 x 0 is kept hidden. Focus lost to a hidden or disabled control is given back once a
 * whole list is applied. Painting copies damaged parts from a cached background bitmap. The
 * required order is Create, then CreateControls, BindEvents and OnInitDialog, with OnDestroy run
 * once at the end.
 */
#include "vistreldlg.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/region.h>

#include <algorithm>
#include <cstdio>

#include "controlids.h"
#include "dialogloop.h"
#include "headerscan.h"
#include "langstrings.h"
#include "mapconnect.h"
#include "mapgps.h"
#include "platform/ownedwindow.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "platform/wave.h"
#include "skin.h"
#include "skintables.h"
#include "storage/e2w_storage.h"
#include "viewerconfig.h"

// Atomic because the export thread reads it while the window clears it in OnDestroy.
std::atomic<int> g_bBusy{0};

namespace {

// Timer ids OnTimer dispatches on: a playback tick runs UpdatePlayback, and the card timer runs
// WatchCard.
constexpr int ID_TIMER_PLAYBACK = 100;
constexpr int ID_TIMER_CARD = 102;

const COLORREF kTimeColour = RGB(47, 124, 180);
const COLORREF kListBackground = RGB(30, 30, 30);
// Full screen's top and bottom bars.
const COLORREF kBarFill = RGB(28, 30, 36);

// Only the red, green and blue parts of the COLORREF are carried over.
wxColour ToColour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Template captions (the bitmap and skin buttons draw pictures instead) and
// kinds: bitmap buttons, owner-drawn skin buttons and push-like auto check
// boxes (both latch, as the template's styles make them).
enum { BMP_BUTTON, SKIN, SKIN_CHECK };
// One entry per control made by CreateControls: kind chooses its class and, for skin buttons, the
// owner-draw or push-like check style.
struct tButtonDef {
  int id;
  const char* caption;
  int kind;
};
// Creation order: a control made later lies above earlier ones. Each entry here gets a control,
// and OnButton routes its clicks.
const tButtonDef kButtons[] = {
    {IDC_BUTTON_MAIN_PAUSE, "Pause", BMP_BUTTON},
    {IDC_BUTTON_MAIN_SETTING, "설정", BMP_BUTTON},
    {IDC_BUTTON_MAIN_CAPTURE, "캡쳐", BMP_BUTTON},
    {IDC_BUTTON_MAIN_ZOOM, "확대보기", BMP_BUTTON},
    {IDC_BUTTON_MAIN_FULLSCREEN, "전체화면", BMP_BUTTON},
    {IDC_BUTTON_MAIN_MINIMIZE, "_", BMP_BUTTON},
    {IDC_BUTTON_MAIN_CLOSE, "X", BMP_BUTTON},
    {IDC_BUTTON_MAIN_PRE, "PRE", BMP_BUTTON},
    {IDC_BUTTON_MAIN_PLAY, "PLAY", BMP_BUTTON},
    {IDC_BUTTON_MAIN_STOP, "STOP", BMP_BUTTON},
    {IDC_BUTTON_MAIN_NEXT, "NEXT", BMP_BUTTON},
    {IDC_BUTTON_MAIN_OPEN, "OPEN", BMP_BUTTON},
    {IDC_BUTTON_BRIGHTNESS_ICON, "*", BMP_BUTTON},
    {IDC_BUTTON_MAIN_RESTORESIZE, "이전크기", BMP_BUTTON},
    {IDC_CHECK_MUTE, "M", SKIN_CHECK},
    {IDC_BUTTON_FRONTREAR, "F/R", BMP_BUTTON},
    {IDC_BUTTON_SMALLMAP, "S_MapView", SKIN_CHECK},
    {IDC_BUTTON_MAP, "MapView", SKIN},
    {IDC_BUTTON_MAIN_ALL, "All", SKIN},
    {IDC_BUTTON_MAIN_CH1, "CH1", SKIN},
    {IDC_BUTTON_MAIN_CH2, "CH2", SKIN},
    {IDC_BUTTON_MAIN_CH3, "CH3", SKIN},
    {IDC_BUTTON_MAIN_CH4, "CH4", SKIN},
    {IDC_BUTTON_CHEXT, "CH_EXT", SKIN},
    {IDC_BUTTON_SUB_CH1, "S_CH1", SKIN_CHECK},
    {IDC_BUTTON_SUB_CH2, "S_CH2", SKIN_CHECK},
    {IDC_BUTTON_SUB_CH3, "S_CH3", SKIN_CHECK},
    {IDC_BUTTON_SUB_CH4, "S_CH4", SKIN_CHECK},
    {IDC_BUTTON_LIST_NORMAL, "상시녹화", SKIN},
    {IDC_BUTTON_LIST_EVENT, "이벤트녹화", SKIN},
    {IDC_BUTTON_LIST_MOTION, "모션녹화", SKIN},
    {IDC_BUTTON_LIST_MANUAL, "수동녹화", SKIN},
    {IDC_BUTTON_LIST_SAVED, "저장녹화", SKIN},
    {IDC_BUTTON_LIST_ALL, "전체보기", SKIN},
    {IDC_BUTTON_MIRROR1, "M0", BMP_BUTTON},
    {IDC_BUTTON_MIRROR2, "M1", BMP_BUTTON},
    {IDC_BUTTON_MIRROR3, "M2", BMP_BUTTON},
    {IDC_BUTTON_MIRROR4, "M3", BMP_BUTTON},
    {IDC_BUTTON_MIRROR5, "M4", BMP_BUTTON},
    {IDC_STATIC_MIRROR1, "1", BMP_BUTTON},
    {IDC_STATIC_MIRROR2, "2", BMP_BUTTON},
    {IDC_STATIC_MIRROR3, "3", BMP_BUTTON},
    {IDC_STATIC_MIRROR4, "4", BMP_BUTTON},
    {IDC_STATIC_MIRROR5, "5", BMP_BUTTON},
    {IDC_CHECK_FLIP1, "", SKIN_CHECK},
    {IDC_CHECK_FLIP2, "", SKIN_CHECK},
    {IDC_CHECK_FLIP3, "", SKIN_CHECK},
    {IDC_CHECK_FLIP4, "", SKIN_CHECK},
    {IDC_CHECK_FLIP5, "", SKIN_CHECK},
    {IDC_BUTTON_MAIN_SECFORWARD, "-> SEC", BMP_BUTTON},
    {IDC_BUTTON_MAIN_SECBACKWARD, "<- SEC", BMP_BUTTON},
    {IDC_BUTTON_FILEDOWNLOAD, "FileDownload", BMP_BUTTON},
    {IDC_BUTTON_DOWNCH, "Down CH", BMP_BUTTON},
};

// The eighteen skin buttons whose captions initialisation clears.
const int kSkinButtonIds[18] = {IDC_BUTTON_SMALLMAP,    IDC_BUTTON_MAP,         IDC_BUTTON_MAIN_ALL,
                                IDC_BUTTON_MAIN_CH1,    IDC_BUTTON_MAIN_CH2,    IDC_BUTTON_MAIN_CH3,
                                IDC_BUTTON_MAIN_CH4,    IDC_BUTTON_CHEXT,       IDC_BUTTON_SUB_CH1,
                                IDC_BUTTON_SUB_CH2,     IDC_BUTTON_SUB_CH3,     IDC_BUTTON_SUB_CH4,
                                IDC_BUTTON_LIST_NORMAL, IDC_BUTTON_LIST_EVENT,  IDC_BUTTON_LIST_MOTION,
                                IDC_BUTTON_LIST_MANUAL, IDC_BUTTON_LIST_SAVED,  IDC_BUTTON_LIST_ALL};

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CVistrelDlg::CVistrelDlg(wxWindow* parent) : m_exchange(*this, RunSettingDialogModal) {
  (void)parent;
  // LayoutViews in OnInitDialog reads this mode, so the first layout is window mode.
  m_nScreenMode = SCREEN_WINDOW;
  m_nCurrentRow = -1;
  m_pZoomDlg = nullptr;
  // The export driver keeps the folder and writes it back when one is chosen.
  m_export.m_strTargetFolder = GetAppProfileString("Info", "TargetFolder", "");
  // Unregistered first in the destructor, so the map code stops reaching m_records before they are
  // destroyed.
  RegisterMapRecords(&m_records);
  m_pChExtDlg = nullptr;
  m_bFifthShown = 0;
}

// Teardown order: map registration and message target go first, then OnDestroy if the loop never
// ran it, then storage and the zoom dialog.
CVistrelDlg::~CVistrelDlg() {
  RegisterMapRecords(nullptr);
  // Drops the message target that the records' post callback captured in InitPlayerAndControls.
  ReleaseWinTarget(this);
  // OnDestroy is needed only for a dialog that was created and not yet torn down by DoModal or
  // EndDialogLoop.
  if (m_bCreated && !m_bDestroyed) OnDestroy();
  // The storage pointer is deleted and cleared under the same lock as every other access to it in
  // this file.
  m_syncStorage.Lock();
  delete m_pStorage;
  m_pStorage = nullptr;
  m_syncStorage.Unlock();
  if (m_pZoomDlg) {
    m_pZoomDlg->Destroy();
    m_pZoomDlg = nullptr;
  }
}

// A second call returns TRUE at once, so DoModal can call it on an already created dialog.
BOOL CVistrelDlg::Create() {
  if (m_bCreated) return TRUE;
  // Registered before any control exists, because OnInitDialog and InitPlayerAndControls load skin
  // bitmaps by id.
  RegisterSkinBitmaps();
  // The icon and the skin are PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // A window manager minimises or closes a window only when its hints allow
  // it: the minimise button and the desktop's close request need both.
  if (!wxDialog::Create(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition,
                        wxSize(CViewLayout::kWindowWidth, CViewLayout::kWindowHeight),
                        wxBORDER_NONE | wxWANTS_CHARS | wxMINIMIZE_BOX | wxCLOSE_BOX))
    return FALSE;
  // Whatever role the platform layer gives the main window is set before the controls are made.
  SetMainWindowRole(this);
  // With this style the toolkit does not erase the background itself, because OnPaint covers the
  // whole client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // No window of the program handles update-UI events: unasked, every idle
  // time (one after each video frame) would send one to every control.
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  // The controls must exist before the events are bound and before OnInitDialog looks them up in
  // m_controls by id.
  CreateControls();
  BindEvents();
  // Set before OnInitDialog, so a Create reached while initialising returns at once.
  m_bCreated = true;
  OnInitDialog();
  KeepBorderlessSize(this);
  return TRUE;
}

// Registers the control under its id and returns it typed. A second control with the same id would
// replace the first in both maps.
template <typename T>
T* CVistrelDlg::AddControl(T* control) {
  m_controls[control->GetId()] = control;
  // Starts true even though CreateControls then hides every control at size 0, so a later move to
  // a real size shows it unless a layout has hidden it.
  m_logicalShown[control->GetId()] = true;
  return control;
}

void CVistrelDlg::CreateControls() {
  // The bars and pictures first: children made later lie above them.
  AddControl(new CPictureCtl(this, IDC_STATIC_TOPBAR, kBarFill));
  AddControl(new CPictureCtl(this, IDC_STATIC_BOTTOMBAR, kBarFill));
  AddControl(new CPictureCtl(this, IDC_STATIC_LOGO, kBarFill));
  AddControl(new CPictureCtl(this, IDC_STATIC_LANG_LIST, kBarFill));
  AddControl(new CPictureCtl(this, IDC_STATIC_LANG_SELECTALL, kBarFill));
  // Skin and check buttons start at 1 x 1; every control is hidden at size 0 at the end of this
  // method anyway.
  for (const tButtonDef& def : kButtons) {
    wxWindow* control;
    if (def.kind == BMP_BUTTON)
      control = new CBitmapButtonTransCtl(this, def.id);
    else
      control = new CxSkinButtonCtl(this, def.id, wxDefaultPosition, wxSize(1, 1),
                                    def.kind == SKIN ? BS_OWNERDRAW : BS_AUTOCHECKBOX | BS_PUSHLIKE);
    // Captions are UTF-8 in the table; OnInitDialog later clears those of the skin buttons.
    control->SetLabel(wxString::FromUTF8(def.caption));
    AddControl(control);
  }
  // The casts follow each id's kind in kButtons; changing a kind there must change these casts
  // too.
  m_pBtnPause = static_cast<CBitmapButtonTransCtl*>(m_controls[IDC_BUTTON_MAIN_PAUSE]);
  m_pBtnPlay = static_cast<CBitmapButtonTransCtl*>(m_controls[IDC_BUTTON_MAIN_PLAY]);
  m_pCheckMute = static_cast<CxSkinButtonCtl*>(m_controls[IDC_CHECK_MUTE]);

  // Pane k shows channel k + 1; the player gets each pane's slot in InitPlayerAndControls.
  for (int k = 0; k < 5; ++k) {
    m_apPane[k] = AddControl(new CFramePane(this, kVideoPaneIds[k], wxPoint(0, 0), wxSize(0, 0)));
    m_apPane[k]->SetForegroundColour(*wxRED);
  }

  m_pSliderTime = AddControl(new CBitmapSliderCtl(this, IDC_SLIDER_TIME, wxDefaultPosition, wxSize(1, 1)));
  m_pSliderVolume = AddControl(new CBitmapSliderCtl(this, IDC_SLIDER_VOLUME, wxDefaultPosition, wxSize(1, 1)));
  m_pSliderBrightness =
      AddControl(new CBitmapSliderCtl(this, IDC_SLIDER_BRIGHTNESS, wxDefaultPosition, wxSize(1, 1)));

  m_pCurTime = AddControl(new wxStaticText(this, IDC_STATIC_CURTIME, "00:00:00"));
  m_pTotalTime = AddControl(new wxStaticText(this, IDC_STATIC_TOTALTIME, "00:00:00"));
  m_pSpeed = AddControl(new wxStaticText(this, IDC_STATIC_SPEED, "Km/h"));
  // Drawn by the widget layer: GTK's check button cannot be given 15 x 20.
  AddControl(new CCheckBoxCtl(this, IDC_CHECK_SELECTALL));

  // The starting size does not last: the hiding loop below sets every control to size 0 until the
  // layout places it.
  m_pList = AddControl(new CRecordingListCtrl(this, IDC_LIST_FILES, wxDefaultPosition, wxSize(468, 262),
                                              wxLC_REPORT | wxBORDER_NONE));
  // The graph fixes its geometry when it is made: at its window-mode place.
  m_pGraph = AddControl(new CGraphStaticCtl(this, IDC_STATIC_GRAPH, wxPoint(4, 580), wxSize(400, 45)));


  // Colours the class library's static-colour message gave.
  m_pCurTime->SetForegroundColour(ToColour(kTimeColour));
  m_pSpeed->SetForegroundColour(ToColour(kTimeColour));
  m_pTotalTime->SetForegroundColour(*wxWHITE);
  m_controls[IDC_CHECK_SELECTALL]->SetForegroundColour(*wxWHITE);

  // Every control starts hidden at size 0 until the layout places it.
  for (auto& [id, window] : m_controls) {
    (void)id;
    // Size 0 and hidden, while the logical shown flag from AddControl stays true.
    window->SetSize(0, 0, 0, 0);
    window->Hide();
  }
}

void CVistrelDlg::BindEvents() {
  Bind(wxEVT_PAINT, &CVistrelDlg::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CVistrelDlg::OnEraseBackground, this);
  Bind(wxEVT_LEFT_DOWN, &CVistrelDlg::OnLeftDown, this);
  Bind(wxEVT_CLOSE_WINDOW, &CVistrelDlg::OnCloseWindow, this);
  Bind(wxEVT_MOVE, &CVistrelDlg::OnMoveOrSize, this);
  Bind(wxEVT_SIZE, &CVistrelDlg::OnMoveOrSize, this);
  // Moves the window manager made, or carried out elsewhere than asked.
  WatchServerPlace(this, [this] {
    FollowFullScreenSize();
    DockFifthWindow();
  });
  Bind(wxEVT_TIMER, &CVistrelDlg::OnTimer, this);
  Bind(wxEVT_BUTTON, &CVistrelDlg::OnButton, this);
  Bind(wxEVT_CHAR_HOOK, &CVistrelDlg::OnCharHook, this);
  // The fifth window's full-screen request arrives as this message, and OnChExtFullScreen's value
  // becomes the message's result.
  Bind(wxEVT_WIN_MESSAGE, &CVistrelDlg::OnChExtMessage, this, WM_CHEXT_FULLSCREEN);
}

// The map browser is kept outside m_controls, so its id is checked first. Unknown ids give null,
// and every caller returns quietly then.
wxWindow* CVistrelDlg::GetControl(int id) const {
  if (id == IDC_MAP_WINDOW) return m_webBrowser;
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// The logical flag, not the real visibility: an empty control can be logically shown. Ids never
// registered count as hidden.
bool CVistrelDlg::IsControlShown(int id) const {
  auto it = m_logicalShown.find(id);
  return it != m_logicalShown.end() && it->second;
}

// ---------------------------------------------------------------------------
// Running

int CVistrelDlg::DoModal() {
  // IDCANCEL only when creation fails; after the loop the result is always IDOK.
  if (!Create()) return IDCANCEL;
  if (!m_bDestroyed) RunDialogLoop(*this);
  // EndDialogLoop usually ran OnDestroy already; the guard keeps it from running twice.
  if (!m_bDestroyed) OnDestroy();
  return IDOK;
}

// Tears down before hiding, so the loop ends with the threads already stopped.
void CVistrelDlg::EndDialogLoop() {
  if (!m_bDestroyed) OnDestroy();
  // Hiding ends the dialog's loop.
  Hide();
}

// The close event is not skipped, so the toolkit's default close handling does not run.
void CVistrelDlg::OnCloseWindow(wxCloseEvent&) {
  // The window stays an object of its run step; only its loop ends.
  EndDialogLoop();
}

void CVistrelDlg::OnDestroy() {
  // Runs once: the destructor, DoModal and EndDialogLoop each may call it.
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  // Saved first, while the sliders still exist to read from.
  SaveConfig();
  m_timers.KillTimer(ID_TIMER_CARD);
  m_font = wxFont();
  // Player threads stop before the export and the dialogs they may post to go away.
  m_player.StopThreads();
  // Cleared first, so a running export ends at its next check instead of the
  // window waiting for all of it.
  g_bBusy = 0;
  m_export.StopThread();
  if (m_pProgressDlg) {
    m_pProgressDlg->Destroy();
    m_pProgressDlg = nullptr;
  }
  // The handle is cleared after freeing, so no later code uses the freed module.
  FreeLibrary(g_hLangModule);
  g_hLangModule = nullptr;
  if (m_pChExtDlg) {
    m_pChExtDlg->Destroy();
    m_pChExtDlg = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Initialisation

BOOL CVistrelDlg::OnInitDialog() {
  m_font = wxFont(wxFontInfo(14).FaceName(MapFontFace(wxString::FromUTF8("굴림체"))));
  m_bMapConnected = 0;
  LoadLanguage();
  SetIcons(LoadSkinIcons());
  SetTitle(FormatResString(IDS_APP_TITLE));
  InitPlayerAndControls();
  // Window mode's layout, which also gives the window the fixed main-window size from the corner
  // where it is.
  LayoutViews(m_nScreenMode);
  // Then the window takes the background bitmap's size and is centred on the work area.
  LoadBackground(TRUE);
  for (int id : kSkinButtonIds) m_controls[id]->SetLabel(wxEmptyString);

  // The graph's lines keep their handles, in the order X, Y and Z, for later plotting.
  m_pGraph->SetRange(200, 50);
  m_pGraph->SetXStep(8);
  m_pGraph->ShowGrid(TRUE);
  m_pLineX = m_pGraph->AddLine(RGB(87, 187, 255), 1);
  m_pLineY = m_pGraph->AddLine(RGB(75, 255, 0), 1);
  m_pLineZ = m_pGraph->AddLine(RGB(255, 66, 70), 1);

  // The storage pointer is set to null under its lock, as in the destructor.
  m_syncStorage.Lock();
  m_pStorage = nullptr;
  m_syncStorage.Unlock();
  m_nFileCount = 0;

  ApplyBitmapButtonSkin(m_pBtnPlay, VistrelSkin::kPlay);
  ApplyBitmapButtonSkin(m_pBtnPause, VistrelSkin::kPause);
  // Play is shown and pause hidden until playback starts.
  SetPlayPauseVisible(true);
  ApplySkinBitmaps();
  for (int i = 0; i < VistrelSkin::kBitmapButtonCount; ++i) {
    const tBitmapButtonSkin& skin = VistrelSkin::kBitmapButtons[i];
    ApplyBitmapButtonSkin(static_cast<CBitmapButtonTransCtl*>(m_controls[skin.id]), skin);
  }
  for (const tSliderSkin& skin : VistrelSkin::kSliders)
    ApplySliderSkin(static_cast<CBitmapSliderCtl*>(m_controls[skin.id]), skin);
  // The slider ranges are set before LoadViewerConfig puts the saved positions into them.
  m_pSliderVolume->SetPageSize(25);
  m_pSliderVolume->SetRange(0, 99);
  m_pSliderBrightness->SetRange(-5, 5);
  // Every mirror button starts with state 0's bitmaps. ApplyChannelMirror at the end of
  // initialisation then loads each channel's saved state.
  for (int c = 0; c < 5; ++c) {
    const tMirrorSkin& mirror = VistrelSkin::MirrorSkin(0);
    ApplyBitmapButtonSkin(static_cast<CBitmapButtonTransCtl*>(m_controls[kMirrorButtonIds[c]]),
                          {kMirrorButtonIds[c], mirror.normal, mirror.selected, mirror.focus, true});
    const int label = VistrelSkin::kMirrorLabels[c];
    ApplyBitmapButtonSkin(static_cast<CBitmapButtonTransCtl*>(m_controls[kMirrorLabelIds[c]]),
                          {kMirrorLabelIds[c], label, label, label, true});
    // The number labels are bitmap buttons that only show a picture and take no clicks.
    m_controls[kMirrorLabelIds[c]]->Enable(false);
  }
  m_controls[IDC_BUTTON_BRIGHTNESS_ICON]->Enable(false);
  for (int i = 0; i < VistrelSkin::kSkinButtonCount; ++i) {
    const tSkinButtonSkin& skin = VistrelSkin::kSkinButtons[i];
    if (skin.id == IDC_CHECK_MUTE || (skin.id >= IDC_CHECK_FLIP1 && skin.id <= IDC_CHECK_FLIP5))
      ApplySkinButtonSkin(static_cast<CxSkinButtonCtl*>(m_controls[skin.id]), skin);
  }

  // This must follow the slider ranges and precede ApplyVolume and ApplyChannelMirror below, which
  // read what it loads.
  LoadViewerConfig();

  m_controls[IDC_CHECK_SELECTALL]->SetLabel("  ");
  m_pList->SetBackgroundColour(ToColour(kListBackground));
  InitList();

  // Made once and kept. The cancel button stops the export through m_export.
  m_pProgressDlg = new CProgressDlg();
  m_pProgressDlg->Create(this);
  m_pProgressDlg->SetButtonText(LoadLangString(g_hLangModule, IDS_CANCEL));
  m_pProgressDlg->SetCancelHandler([this] { m_export.Cancel(); });

  // With nothing open, ViewButtons leaves every view button dark and disabled.
  ApplyViewButtons();
  // The fifth channel's view button, mirror button and label stay hidden here.
  ShowControl(IDC_BUTTON_CHEXT, false);
  ShowControl(IDC_BUTTON_MIRROR5, false);
  ShowControl(IDC_STATIC_MIRROR5, false);

  // Started after the progress dialog exists, since cancelling goes through it.
  m_export.StartThread();

  ApplyVolume(m_pSliderVolume->GetPos());
  for (int c = 0; c < 5; ++c) ApplyChannelMirror(c, m_anMirror[c]);
  return TRUE;
}

// Keeps the window's top-left corner while giving it the fixed size, then wires the player to the
// records, decoder and audio.
void CVistrelDlg::InitPlayerAndControls() {
  m_abmpSkin[0].LoadBitmap(VistrelSkin::kLogo);
  static_cast<CPictureCtl*>(m_controls[IDC_STATIC_LOGO])->SetBitmapId(VistrelSkin::kLogo);
  const wxPoint corner = GetPosition();
  SetSize(corner.x, corner.y, CViewLayout::kWindowWidth, CViewLayout::kWindowHeight);

  // The callback captures the message target, not the dialog; the destructor releases that target.
  m_records.SetPostMessage([target = GetWinTarget(this)](UINT msg, WPARAM w, LPARAM l) {
    PostWinMessage(target, msg, w, l);
  });
  m_player.SetEventCallback(&m_records, CVistrelRecords::PlayerEventCallback);
  m_player.SetDecoder(&m_decoder);
  m_player.SetAudio(&m_waveBox);
  m_player.SetDataCallback(&m_records, CVistrelRecords::TextDataCallback);

  // Created only once: a repeat call keeps the existing fifth window and its handlers.
  if (!m_pChExtDlg) {
    m_pChExtDlg = new CCHExtDlg(this);
    m_pChExtDlg->Create();
    m_pChExtDlg->SetCloseHandler([this] { OnFifthWindowClosed(); });
    // Keys pressed while it has the focus act as in the main window.
    m_pChExtDlg->SetKeyHandler([this](wxKeyEvent& event) { return PreTranslateKey(event); });
  }
  m_bFifthShown = 0;

  // Zero sizes keep the panes hidden; only their corners are set, at the four quarters' places.
  for (int k = 0; k < 4; ++k) {
    const tViewRect& home = CViewLayout::kQuadRects[k];
    MoveControl(kVideoPaneIds[k], home.x, home.y, 0, 0);
  }
  MoveControl(IDC_STATIC_VIDEO5, 0, 0, 0, 0);

  // The player needs the four panes' slots and the fifth window's video window, so both must exist
  // first.
  m_player.Start(m_apPane[0]->GetSlot(), m_apPane[1]->GetSlot(), m_apPane[2]->GetSlot(),
                 m_apPane[3]->GetSlot(), m_pChExtDlg->GetVideoWnd());
  // The card is checked every 1000 ms until OnDestroy stops this timer.
  m_timers.SetTimer(ID_TIMER_CARD, 1000);
  ResetViewState();

  m_webBrowser = new CWebBrowser;
  m_webBrowser->CreateInParent(this, IDC_MAP_WINDOW);
  // Made at its corner with size 0 and a blank page; UpdateViews moves it when a map view is
  // chosen.
  PlaceMapWindow({629, 91, 0, 0});
  m_webBrowser->Navigate("about:blank");

  m_bFolderList = FALSE;
  m_rcPendingMap = {0, 0, 0, 0};
}

// Drops the cached background so OnPaint rebuilds it from the new skin.
void CVistrelDlg::LoadBackground(BOOL resize) {
  m_abmpSkin[3].DeleteObject();
  m_abmpSkin[3].LoadBitmap(VistrelSkin::kBackground);
  m_background = wxBitmap();
  if (resize && m_abmpSkin[3].IsLoaded()) {
    SetSize(0, 0, m_abmpSkin[3].Width(), m_abmpSkin[3].Height());
    // Centred on the work area; on a screen it does not fit, its left and
    // top edges stay on it (the toolkit's centring would keep the right and
    // bottom ones, putting the left-hand controls off the screen).
    const wxRect area = GetWorkArea(this);
    const wxSize size = GetSize();
    // A 1100 x 690 window on a work area of 1920 x 1040 at (0, 0) goes to (410, 175). On a work
    // area 1024 wide, (1024 − 1100) / 2 is −38, so x is 0.
    Move(area.x + std::max(0, (area.width - size.x) / 2), area.y + std::max(0, (area.height - size.y) / 2));
  }
  Refresh(false);
}

// The default view: window mode, the four panes, no small pane and no map, with the front flag on
// and the rear one off.
void CVistrelDlg::ResetViewState() {
  m_nScreenMode = SCREEN_WINDOW;
  m_nFrontFlag = 1;
  m_nRearFlag = 0;
  m_nViewExtra = 0;
  m_nMapMode = MAP_NONE;
  m_nMainView = VIEW_QUAD;
  m_nSubView = 0;
}

void CVistrelDlg::ApplyChannelMirror(int channel, int state) {
  // Channels the player lacks are ignored: with 2 channels, channel 2 fails 2 < 3 and returns.
  if (channel < 0 || channel >= 5 || m_player.GetChannelCount() < channel + 1) return;
  const tMirrorSkin& skin = VistrelSkin::MirrorSkin(state);
  m_player.SetFlipMode(channel, skin.flipCode);
  // Only states 1 to 3 are kept; any other state is remembered as 0.
  m_anMirror[channel] = (state >= 1 && state <= 3) ? state : 0;
  auto* button = static_cast<CBitmapButtonTransCtl*>(m_controls[kMirrorButtonIds[channel]]);
  button->LoadBitmaps(skin.normal, skin.selected, skin.focus);
  button->Refresh();
}

void CVistrelDlg::LoadLanguage() { ::LoadLanguage(); }

void CVistrelDlg::LoadViewerConfig() {
  const tViewerConfig config = LoadViewerConfigFile();
  m_pSliderBrightness->SetPos(config.brightness);
  m_pSliderVolume->SetPos(config.volume);
  // Every channel, as a move of the slider gives it: channels left at the
  // decoder's default would be drawn and captured unlike the slider shows.
  const int brightness = m_pSliderBrightness->GetPos();
  // Every one of the five channels gets the same brightness.
  for (int c = 0; c < 5; ++c) m_player.SetBrightness(c, brightness);
  // Applied to the player by initialisation's last step.
  for (int c = 0; c < 5; ++c) m_anMirror[c] = config.mirror[c];
}

void CVistrelDlg::SaveConfig() {
  tViewerConfig config;
  config.brightness = m_pSliderBrightness->GetPos();
  config.volume = m_pSliderVolume->GetPos();
  // The mirror states saved are the remembered ones, already limited to 0..3 by
  // ApplyChannelMirror.
  for (int c = 0; c < 5; ++c) config.mirror[c] = m_anMirror[c];
  SaveViewerConfigFile(config);
}

// ---------------------------------------------------------------------------
// Layout and views

wxSize CVistrelDlg::LayoutSize() const {
  return m_nScreenMode == SCREEN_FULL ? PlacementOf(const_cast<CVistrelDlg*>(this)).GetSize() : GetClientSize();
}

// Window mode is ignored, and so is a size already laid out, so repeated moves do not redo the
// layout.
void CVistrelDlg::FollowFullScreenSize() {
  if (m_nScreenMode != SCREEN_FULL || LayoutSize() == m_szFullScreenLaidOut) return;
  LayoutViews(SCREEN_FULL);
  UpdateViews();
}

// Only traces the area; the layout computes its own.
void CVistrelDlg::ComputeVideoArea() {
  const wxSize client = LayoutSize();
  const tViewRect va = CViewLayout::ComputeVideoArea(client.x, client.y);
  TRACE("Width => %d, Hight => %d, X => %d, Y => %d\n", client.x, client.y, va.x, va.y);
}

void CVistrelDlg::LayoutViews(int mode) {
  ComputeVideoArea();
  const wxSize client = LayoutSize();
  // Remembered so FollowFullScreenSize re-lays out only when the size really changes.
  if (mode == SCREEN_FULL) m_szFullScreenLaidOut = client;
  const tLayoutResult r = CViewLayout::LayoutViews(mode, client.x, client.y, m_bFolderList != 0);
  if (r.bResizeWindow) {
    // From where the window is, or goes when it was just placed (back from
    // full screen, a window manager moves it a moment later).
    const wxRect now = PlacementOf(this);
    const wxPoint corner = now.GetPosition();
    const wxRect want(corner, wxSize(r.nWindowWidth, r.nWindowHeight));
    // Placed only when the corner or size differs, so an unchanged window gets no move request.
    if (want != now) PlaceWindow(this, want);
    // Left, top, right, bottom: corner (100, 50) with 1100 x 690 gives {100, 50, 1200, 740}.
    m_rcSavedWindow = {corner.x, corner.y, corner.x + r.nWindowWidth, corner.y + r.nWindowHeight};
  }
  ApplyLayout(r.controls);
  // Full screen's 12-pixel rows are lower than a line of the labels' font;
  // each label gets at least its text's size, from the same top-left corner,
  // as a change of its text gives it.
  if (mode == SCREEN_FULL) {
    // Widened or heightened only, never shrunk: a 40 x 12 row with a 52 x 16 text becomes 52 x 16.
    for (wxStaticText* label : {m_pCurTime, m_pTotalTime, m_pSpeed}) {
      const wxRect rc = label->GetRect();
      const wxSize text = label->GetBestSize();
      if (text.x > rc.width || text.y > rc.height)
        MoveControl(label->GetId(), rc.x, rc.y, std::max(rc.width, text.x), std::max(rc.height, text.y));
    }
  }
  Refresh(false);
}

// Everything CViewLayout::UpdateViews and ViewButtons read, from members, the player and the
// global channel count.
tViewInput CVistrelDlg::GetViewInput() const {
  tViewInput in;
  in.state = GetViewState();
  const wxSize client = LayoutSize();
  in.nClientWidth = client.x;
  in.nClientHeight = client.y;
  in.nReaderState = m_player.GetReaderState();
  in.bRecordingOpen = m_bRecordingOpen;
  in.bFifthWindowVisible = m_pChExtDlg && m_pChExtDlg->IsShown();
  in.nChannels = g_nChannelCount;
  in.bMapReady = m_bMapReady;
  return in;
}

// Under m_syncView, in this order: the buttons, then the panes, then every map move. The map mode
// and pending map rectangle are taken from the result.
void CVistrelDlg::UpdateViews() {
  m_syncView.Lock();
  const tViewResult r = CViewLayout::UpdateViews(GetViewInput());
  ApplyViewButtons(r.buttons);
  ApplyLayout(r.panes);
  for (const tViewRect& rc : r.mapMoves) PlaceMapWindow(rc);
  m_nMapMode = r.nMapMode;
  m_rcPendingMap = r.rcPendingMap;
  Refresh(false);
  m_syncView.Unlock();
  // The calling thread then waits 200 ms outside the lock.
  Sleep(200);
  TRACE("Front => %d, Rear View => %d MapView => %d\n", m_nFrontFlag, m_nRearFlag, m_nMapMode);
}

void CVistrelDlg::ApplyViewButtons() { ApplyViewButtons(CViewLayout::ViewButtons(GetViewInput())); }

// Each button is enabled or disabled first, then given its check; SetCheck acts on skin buttons
// only.
void CVistrelDlg::ApplyViewButtons(const std::vector<tViewButton>& buttons) {
  for (const tViewButton& button : buttons) {
    EnableControl(button.id, button.bEnabled);
    SetCheck(button.id, button.bChecked ? 1 : 0);
  }
}

// Applies the skin-button table first, then the list-type buttons and label pictures of the
// current UI language.
void CVistrelDlg::ApplySkinBitmaps() {
  for (int i = 0; i < VistrelSkin::kSkinButtonCount; ++i) {
    const tSkinButtonSkin& skin = VistrelSkin::kSkinButtons[i];
    ApplySkinButtonSkin(static_cast<CxSkinButtonCtl*>(m_controls[skin.id]), skin);
  }
  const tLanguageSkin& language = VistrelSkin::LanguageSkin(g_wUiLanguage);
  for (const tSkinButtonSkin& skin : language.listTypes)
    ApplySkinButtonSkin(static_cast<CxSkinButtonCtl*>(m_controls[skin.id]), skin);
  m_abmpSkin[1].DeleteObject();
  m_abmpSkin[1].LoadBitmap(language.labelList);
  m_abmpSkin[2].DeleteObject();
  m_abmpSkin[2].LoadBitmap(language.labelSelectAll);
  static_cast<CPictureCtl*>(m_controls[IDC_STATIC_LANG_LIST])->SetBitmapId(language.labelList);
  static_cast<CPictureCtl*>(m_controls[IDC_STATIC_LANG_SELECTALL])
      ->SetBitmapId(language.labelSelectAll);
}

// A nested call only applies its items. The outer one restores the key focus once, after all
// items, so focus never lands on a control that a later item hides.
void CVistrelDlg::ApplyLayout(const CCtlLayoutList& list) {
  const bool outer = !m_bApplyingLayout;
  m_bApplyingLayout = true;
  for (const tCtlLayout& item : list.Items()) ApplyControl(item);
  if (!outer) return;
  m_bApplyingLayout = false;
  if (m_bFocusLost) {
    m_bFocusLost = false;
    KeepKeyFocus();
  }
}

// The enable state comes first, and the logical flag is set before a move, because MoveControl
// shows the control by that flag.
void CVistrelDlg::ApplyControl(const tCtlLayout& item) {
  wxWindow* window = GetControl(item.id);
  if (!window) return;
  if (item.nEnable != tCtlLayout::UNCHANGED) EnableWindow(window, item.nEnable != 0);
  if (item.nShow != tCtlLayout::UNCHANGED) m_logicalShown[item.id] = item.nShow != 0;
  if (item.bMove) {
    MoveControl(item.id, item.rc.x, item.rc.y, item.rc.cx, item.rc.cy);
  } else if (item.nShow != tCtlLayout::UNCHANGED) {
    ShowControl(item.id, item.nShow != 0);
  }
}

// GTK cannot lay out an empty child: a child sized 0 x 0 is hidden and shows
// again with its next real size, when the window means it to be shown.
void CVistrelDlg::MoveControl(int id, int x, int y, int cx, int cy) {
  wxWindow* window = GetControl(id);
  if (!window) return;
  const tViewRect rc = ClampSize({x, y, cx, cy});
  const bool empty = rc.cx == 0 || rc.cy == 0;
  const bool hide = empty || !IsControlShown(id);
  // Checked before hiding, because a hidden control no longer holds the focus.
  const bool hadFocus = hide && HoldsFocus(window);
  if (empty) window->Hide();
  // This flag makes coordinates of −1 be taken as given, not as "keep the current value".
  window->SetSize(rc.x, rc.y, rc.cx, rc.cy, wxSIZE_ALLOW_MINUS_ONE);
  if (!empty) window->Show(IsControlShown(id));
  if (hadFocus) OnFocusedControlLost();
}

// A control still sized 0 stays hidden even when shown. The flag is kept, so its next real move
// shows it.
void CVistrelDlg::ShowControl(int id, bool show) {
  wxWindow* window = GetControl(id);
  if (!window) return;
  m_logicalShown[id] = show;
  const wxSize size = window->GetSize();
  const bool visible = show && size.x > 0 && size.y > 0;
  const bool hadFocus = !visible && HoldsFocus(window);
  window->Show(visible);
  if (hadFocus) OnFocusedControlLost();
}

// True when the focus is the window or one of its children, stopping at the top-level window.
bool CVistrelDlg::HoldsFocus(wxWindow* window) const {
  for (wxWindow* w = FindFocus(); w; w = w->GetParent()) {
    if (w == window) return true;
    if (w->IsTopLevel()) break;
  }
  return false;
}

// While a layout list is applied, the focus is restored later by the outer ApplyLayout.
void CVistrelDlg::OnFocusedControlLost() {
  if (m_bApplyingLayout)
    m_bFocusLost = true;
  else
    KeepKeyFocus();
}

// GTK drops the focus of a control that is hidden or disabled, and then no
// key reaches the dialog until the user clicks into it.
void CVistrelDlg::KeepKeyFocus() {
  const wxWindow* focus = FindFocus();
  // A focus that is still visible and enabled is left alone.
  if (focus && focus->IsShownOnScreen() && focus->IsEnabled()) return;
  // The list in window mode, the screen-mode button of the mode otherwise.
  static const int kTakers[] = {IDC_LIST_FILES, IDC_BUTTON_MAIN_FULLSCREEN, IDC_BUTTON_MAIN_RESTORESIZE,
                                IDC_BUTTON_MAIN_STOP};
  // The first taker that is shown, enabled and focusable gets the focus; with none, the focus
  // stays as it is.
  for (int id : kTakers) {
    wxWindow* window = GetControl(id);
    if (window && window->IsShownOnScreen() && window->IsEnabled() && window->AcceptsFocus()) {
      window->SetFocus();
      return;
    }
  }
}

void CVistrelDlg::EnableControl(int id, bool enable) {
  if (wxWindow* window = GetControl(id)) EnableWindow(window, enable);
}

void CVistrelDlg::EnableWindow(wxWindow* window, bool enable) {
  const bool hadFocus = !enable && HoldsFocus(window);
  window->Enable(enable);
  if (hadFocus) OnFocusedControlLost();
}

// Only skin buttons have a check; for other ids, setting does nothing and reading gives 0.
void CVistrelDlg::SetCheck(int id, int check) {
  if (auto* button = dynamic_cast<CxSkinButtonCtl*>(GetControl(id))) button->SetCheck(check);
}

int CVistrelDlg::GetCheck(int id) const {
  if (auto* button = dynamic_cast<CxSkinButtonCtl*>(GetControl(id))) return button->GetCheck();
  return 0;
}

void CVistrelDlg::PlaceMapWindow(const tViewRect& rc) {
  if (!m_webBrowser) return;
  // Negative sizes become 0 before the browser is moved.
  const tViewRect clamped = ClampSize(rc);
  m_webBrowser->MoveWindow(clamped.x, clamped.y, clamped.cx, clamped.cy);
}

void CVistrelDlg::SetPlayPauseVisible(bool playVisible) {
  ShowControl(IDC_BUTTON_MAIN_PLAY, playVisible);
  ShowControl(IDC_BUTTON_MAIN_PAUSE, !playVisible);
}

// ---------------------------------------------------------------------------
// Labels

void CVistrelDlg::SetLabelText(int id, const wxString& text) {
  wxWindow* window = GetControl(id);
  if (!window) return;
  const wxString current = window->GetLabel();
  if (!current.empty() && current == text) return;
  RefreshRect(window->GetRect(), false);
  window->SetLabel(text);
}

// 3725 seconds gives 01:02:05; a label is set only when its text changes.
void CVistrelDlg::SetTimeLabel(int64_t current, int64_t total) {
  auto format = [](int64_t s) {
    return wxString::Format("%02lld:%02lld:%02lld", (long long)(s / 3600),
                            (long long)((s % 3600) / 60), (long long)(s % 60));
  };
  const wxString cur = format(current), tot = format(total);
  if (m_pCurTime->GetLabel() != cur) m_pCurTime->SetLabel(cur);
  if (m_pTotalTime->GetLabel() != tot) m_pTotalTime->SetLabel(tot);
}

// ---------------------------------------------------------------------------
// Painting

void CVistrelDlg::OnPaint(wxPaintEvent&) {
  const wxSize client = GetClientSize();
  // The painted background is kept for its size and skin, and only the
  // damaged part is copied: a pane's repaint (every video frame) reaches the
  // window beneath it too.
  const bool skin = m_abmpSkin[3].IsLoaded();
  if (!m_background.IsOk() || m_backgroundSize != client || m_bBackgroundSkin != skin) {
    m_background = wxBitmap();
    m_backgroundSize = client;
    m_bBackgroundSkin = skin;
    CPaintBuffer buffer(client.x, client.y);
    if (buffer.Width() > 0 && buffer.Height() > 0) {
      // Black first, so any part the skin bitmap does not cover stays black.
      buffer.DC().FillSolidRect(0, 0, client.x, client.y, RGB(0, 0, 0));
      if (skin) {
        CDC background;
        background.SelectObject(&m_abmpSkin[3]);
        buffer.DC().BitBlt(0, 0, client.x, client.y, &background, 0, 0, SRCCOPY);
      }
      m_background = wxBitmap(RasterToImage(buffer.View()));
    }
  }
  // The video panes paint every pixel of their own: the background under a
  // shown one is never seen, and a new frame in it would repaint it.
  wxRegion damage = GetUpdateRegion();
  damage.Intersect(wxRect(client));
  for (CFramePane* pane : m_apPane)
    if (pane && pane->IsShown()) damage.Subtract(pane->GetRect());
  // A repaint that lies under the panes only (each video frame's) makes no
  // paint context: setting one up looks up the window's theme every time.
  if (m_background.IsOk() && !damage.IsEmpty()) {
    wxPaintDC paint(this);
    wxMemoryDC source(m_background);
    for (wxRegionIterator part(damage); part; ++part) {
      const wxRect box = part.GetRect();
      paint.Blit(box.x, box.y, box.width, box.height, &source, box.x, box.y);
    }
  }
  // After the background, the player redraws its video output.
  m_player.RedrawAll(false);
}

COLORREF CVistrelDlg::BarFill() { return kBarFill; }

// The rectangle is in client coordinates and the DC starts at its corner. In a 690-high client,
// the bottom bar covers y 626 to 690, so a rectangle (300, 640, 50, 30) is filled from (0, 0).
void CVistrelDlg::PaintBackgroundBeneath(const wxRect& rect, CDC& dc) {
  dc.FillSolidRect(0, 0, rect.width, rect.height, RGB(0, 0, 0));
  if (m_abmpSkin[3].IsLoaded()) {
    PaintBitmapBeneath(m_abmpSkin[3], rect, dc);
    return;
  }
  if (m_nScreenMode != SCREEN_FULL) return;
  // Full screen: the bars' fills under the buttons that sit on them.
  const wxSize client = GetClientSize();
  for (const wxRect& bar : {wxRect(0, 0, client.x, 48), wxRect(0, client.y - 64, client.x, 64)}) {
    const wxRect part = bar.Intersect(rect);
    if (part.IsEmpty()) continue;
    dc.FillSolidRect(part.x - rect.x, part.y - rect.y, part.width, part.height, kBarFill);
  }
}

void CVistrelDlg::OnLeftDown(wxMouseEvent& event) {
  // A free spot of the window acts as its caption in window mode.
  if (m_nScreenMode == SCREEN_WINDOW) BeginWindowDrag(this, ClientToScreen(event.GetPosition()));
  event.Skip();
}

// Skipped first so the toolkit's own handling runs. Only a size change can need a new full-screen
// layout; both may move the docked fifth window.
void CVistrelDlg::OnMoveOrSize(wxEvent& event) {
  event.Skip();
  if (event.GetEventType() == wxEVT_SIZE) FollowFullScreenSize();
  DockFifthWindow();
}

// The card timer runs WatchCard whatever the mouse does.
void CVistrelDlg::OnTimer(wxTimerEvent& event) {
  if (event.GetId() == ID_TIMER_PLAYBACK) {
    // Not while a slider is dragged. The time slider also holds the pointer
    // from its press to its release: a quick click is over on the server
    // before the window has handled its release.
    if (!wxGetMouseState().LeftIsDown() && !m_pSliderTime->HasCapture()) UpdatePlayback();
  } else if (event.GetId() == ID_TIMER_CARD) {
    WatchCard();
  }
}

// A key PreTranslateKey handles goes no further.
void CVistrelDlg::OnCharHook(wxKeyEvent& event) {
  if (!PreTranslateKey(event)) event.Skip();
}

void CVistrelDlg::OnChExtMessage(CWinMessageEvent& event) { event.SetResult(OnChExtFullScreen()); }

// ---------------------------------------------------------------------------
// Buttons

void CVistrelDlg::OnButton(wxCommandEvent& event) {
  const int id = event.GetId();
  switch (id) {
    case IDC_BUTTON_MAIN_CLOSE: OnBnClickedButtonMainClose(); return;
    case IDC_BUTTON_MAIN_MINIMIZE: OnBnClickedButtonMainMinimize(); return;
    case IDC_BUTTON_MAIN_STOP: OnBnClickedButtonMainStop(); return;
    case IDC_BUTTON_MAIN_SETTING: OnBnClickedButtonMainSetting(); return;
    case IDC_BUTTON_MAIN_FULLSCREEN: OnBnClickedButtonMainFullScreen(); return;
    case IDC_BUTTON_MAIN_RESTORESIZE: OnBnClickedButtonMainRestoreSize(); return;
    case IDC_CHECK_MUTE: OnBnClickedCheckMute(); return;
    case IDC_BUTTON_SMALLMAP: OnBnClickedButtonSmallMap(); return;
    case IDC_BUTTON_MAP: OnBnClickedButtonMap(); return;
    case IDC_BUTTON_MAIN_ZOOM: OnBnClickedButtonMainZoom(); return;
    case IDC_BUTTON_CHEXT: OnBnClickedButtonChExt(); return;
    case IDC_BUTTON_SUB_CH1: OnBnClickedButtonSubChannel(1); return;
    case IDC_BUTTON_SUB_CH2: OnBnClickedButtonSubChannel(2); return;
    case IDC_BUTTON_SUB_CH3: OnBnClickedButtonSubChannel(3); return;
    case IDC_BUTTON_SUB_CH4: OnBnClickedButtonSubChannel(4); return;
    case IDC_BUTTON_MAIN_ALL: OnBnClickedButtonMainChannel(VIEW_QUAD); return;
    case IDC_BUTTON_MAIN_CH1: OnBnClickedButtonMainChannel(1); return;
    case IDC_BUTTON_MAIN_CH2: OnBnClickedButtonMainChannel(2); return;
    case IDC_BUTTON_MAIN_CH3: OnBnClickedButtonMainChannel(3); return;
    case IDC_BUTTON_MAIN_CH4: OnBnClickedButtonMainChannel(4); return;
    case IDC_BUTTON_DOWNCH: m_export.OnBnClickedButtonDownCh(); return;
    case IDC_BUTTON_FILEDOWNLOAD: m_export.OnBnClickedButtonFileDownload(); return;
    default: break;
  }
  if (OnListPlayButton(id)) return;
  for (int c = 0; c < 5; ++c) {
    if (id == kFlipCheckIds[c]) return OnBnClickedCheckFlip(c);
    // A mirror button steps its channel to the next mirror state.
    if (id == kMirrorButtonIds[c]) return CycleChannelMirror(c);
  }
  event.Skip();
}
