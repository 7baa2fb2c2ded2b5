/*
 * Builds and runs the device settings dialog. The constructor places the template's controls on a
 * scrollable panel and binds the handlers. The init-dialog event then fills the language texts and
 * slider ranges, and through Load sets every control from the settings file and the companion
 * file. Handlers keep the rules between controls: exclusive check boxes, the day list following
 * the month, and storage bars following the split. Save writes the controls back key by key and
 * normalizes the file; OnBnClickedButtonSave closes with OK only when that succeeds, and
 * OnBnClickedButtonReset fills defaults mostly taken from the companion file.
 */
#include "settingdlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <vector>

#include "platform/trace.h"
#include "platform/ui.h"
#include "settingsfile.h"
#include "settingtemplate.h"
#include "storagebar.h"

namespace {

// kBarIds and kPercentIds share one index order with the storage shares used by UpdateStorageBars.
const int kBarIds[4] = {IDC_BAR_DRIVING, IDC_BAR_EVENT, IDC_BAR_PARKING, IDC_BAR_MANUAL};
const int kBarBitmaps[4] = {209, 211, 212, 210};
const int kPercentIds[4] = {IDC_PCT_DRIVING, IDC_PCT_EVENT, IDC_PCT_PARKING, IDC_PCT_MANUAL};
// Index i of this array is split value i, as used by SelectStorageSplit and OnStorageRadio.
const int kSplitIds[4] = {IDC_RADIO_SPLIT0, IDC_RADIO_SPLIT1, IDC_RADIO_SPLIT2, IDC_RADIO_SPLIT3};
const int kDateListIds[6] = {IDC_LIST_YEAR, IDC_LIST_MONTH,  IDC_LIST_DAY,
                             IDC_LIST_HOUR, IDC_LIST_MINUTE, IDC_LIST_SECOND};
const int kDateUnitIds[6] = {IDC_UNIT_YEAR, IDC_UNIT_MONTH,  IDC_UNIT_DAY,
                             IDC_UNIT_HOUR, IDC_UNIT_MINUTE, IDC_UNIT_SECOND};

// The captions' texts, in the order they are put in.
const struct {
  int id;
  UINT text;
} kCaptions[] = {
    {535, 1025}, {529, 1001}, {530, 1005}, {531, 1007}, {532, 1009}, {533, 1013}, {534, 1221},
    {539, 1034}, {543, 1046}, {545, 1043}, {541, 1040}, {559, 1002}, {537, 1006}, {588, 1004},
    {611, 1012}, {576, 1012}, {584, 1016}, {612, 1037}, {587, 1020}, {614, 1174}, {589, 1024},
    {607, 1028}, {608, 1033}, {609, 1070}, {610, 1072}, {546, 1049}, {547, 1049}, {548, 1052},
    {549, 1055}, {560, 1105}, {475, 1058}, {437, 1064}, {442, 1066}, {552, 1068}, {553, 1074},
    {554, 1060}, {555, 1062}, {562, 1027}, {556, 1070}, {557, 1072}, {564, 1072}, {776, 1166},
    {443, 1167}, {444, 1015}, {474, 1010}, {463, 1106}, {503, 1014}, {508, 1018}, {563, 1214},
    {779, 1215}, {783, 1216}, {561, 1008}, {773, 1163}, {774, 1164}, {801, 1023}, {775, 1165},
    {590, 1022}, {591, 1026}, {592, 1030}, {807, 1207}, {603, 1035}, {598, 1038}, {602, 1041},
    {604, 1044}, {605, 1047}, {606, 1050}, {777, 1168},
};

const UINT kSaveFailed = IDS_WRITE_FAILED;
const UINT kSaveErrorCaption = IDS_SETTINGS_ERROR;
const UINT kStorageSharesMessage = IDS_STORAGE_SUM;

}  // namespace

CSettingDlg::CSettingDlg(wxWindow* parent, const char* settingsPath, const char* companionPath,
                         HMODULE langModule)
    : m_szSettingsPath(settingsPath), m_szCompanionPath(companionPath), m_hLangModule(langModule) {
  // A caption and a system menu; no resizing.
  Create(parent, IDD_SETTING_DIALOG, wxEmptyString, wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).FaceName("Sans")));
  // The controls stand on a pane that scrolls when the dialog, title bar
  // and all, is sized down to a screen lower or narrower than the template.
  // They lie on one panel in it, which a scroll moves whole: the toolkit
  // moves each child of the scrolled window itself, hidden ones too, and
  // complains at each step of a scroll of every hidden one given a place.
  const wxSize client = ConvertDialogToPixels(wxSize(689, 456));
  // The scrolled window is exactly the client size, so nothing scrolls until the dialog is made
  // smaller.
  auto* pane = new wxScrolled<wxPanel>(this, wxID_ANY, wxPoint(0, 0), client);
  KeepScrollBarsBeside(pane);
  // A virtual size equal to the full template keeps the whole panel reachable by scrolling after
  // the dialog shrinks.
  pane->SetVirtualSize(client);
  // One scroll step is 4 dialog units across and 8 down, converted to pixels.
  pane->SetScrollRate(ConvertDialogToPixels(wxSize(4, 0)).x, ConvertDialogToPixels(wxSize(0, 8)).y);
  m_pPane = new wxPanel(pane, wxID_ANY, wxPoint(0, 0), client);
  SetClientSize(client);
  // Controls are created only now because the template places them on m_pPane.
  CreateControls();
  KeepOnWorkArea(this);

  // The init-dialog event runs OnInitDialog, which loads the files into the controls created
  // above.
  Bind(wxEVT_INIT_DIALOG, &CSettingDlg::OnInitDialogEvent, this);
  Bind(wxEVT_CHAR_HOOK, &CSettingDlg::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CSettingDlg::OnClose, this);
  Bind(wxEVT_CHECKBOX, &CSettingDlg::OnCheckSync, this, IDC_CHECK_SYNC);
  Bind(wxEVT_CHECKBOX, &CSettingDlg::OnCheckMic, this, IDC_CHECK_MIC);
  Bind(wxEVT_CHECKBOX, &CSettingDlg::OnCheckVoice, this, IDC_CHECK_VOICE);
  Bind(wxEVT_CHOICE, &CSettingDlg::OnMonthSelected, this, IDC_LIST_MONTH);
  // All four split buttons share one handler, which maps the event id back to its index.
  for (int id : kSplitIds) Bind(wxEVT_RADIOBUTTON, &CSettingDlg::OnStorageRadio, this, id);
  for (int id : {IDC_RADIO_PARK_MOTION, IDC_RADIO_PARK_LAPSE, IDC_RADIO_PARK_OFF, IDC_RADIO_PARK_SAVING,
                 IDC_RADIO_DRIVE_BASIC, IDC_RADIO_DRIVE_LAPSE})
    Bind(wxEVT_RADIOBUTTON, &CSettingDlg::OnModeRadio, this, id);
  for (int id : {IDC_CHECK_KMH, IDC_CHECK_MPH, IDC_CHECK_SUMMER_ON, IDC_CHECK_SUMMER_OFF,
                 IDC_CHECK_REC_OFF, IDC_CHECK_REC_6H, IDC_CHECK_REC_12H, IDC_CHECK_REC_24H,
                 IDC_CHECK_REC_48H})
    Bind(wxEVT_CHECKBOX, &CSettingDlg::OnHiddenCheck, this, id);
  Bind(wxEVT_BUTTON, &CSettingDlg::OnReset, this, IDC_BUTTON_RESET);
  Bind(wxEVT_BUTTON, &CSettingDlg::OnSave, this, IDC_BUTTON_SAVE);
}

CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::CreateControls() {
  std::vector<wxRadioButton*> none;
  int bar = 0;
  // The template asks for each storage bar through this callback. bar counts the calls, so the
  // bars receive kBarBitmaps in the order the template creates them.
  CreateSettingTemplate(m_pPane, &none, [this, &bar](int id, wxPoint pos) -> wxWindow* {
    return new CStorageBar(m_pPane, id, pos, kBarBitmaps[bar++]);
  });
  // The template hands back hidden radio buttons, and vector::at throws if fewer than three come
  // back. SelectStorageSplit checks the first one to clear the visible split buttons.
  m_pNoSplit = none.at(0);
  m_pNoDriveMode = none.at(1);
  m_pNoParkingMode = none.at(2);

  m_cbVoltage = List(IDC_LIST_VOLTAGE);
  m_sliderMicVolume = Slider(IDC_SLIDER_MIC_VOLUME);
  m_sliderVolume = Slider(IDC_SLIDER_VOLUME);
  m_sliderMotion = Slider(IDC_SLIDER_MOTION);
  m_sliderEvent = Slider(IDC_SLIDER_EVENT);
  m_cbYear = List(IDC_LIST_YEAR);
  m_cbMonth = List(IDC_LIST_MONTH);
  m_cbDay = List(IDC_LIST_DAY);
  m_cbHour = List(IDC_LIST_HOUR);
  m_cbMinute = List(IDC_LIST_MINUTE);
  m_cbSecond = List(IDC_LIST_SECOND);
  m_stViewerVersion = static_cast<wxStaticText*>(Item(IDC_VIEWER_VERSION));
  m_stFirmware = static_cast<wxStaticText*>(Item(IDC_FIRMWARE));
  m_stDbVersion = static_cast<wxStaticText*>(Item(IDC_DB_VERSION));
  m_stModel = static_cast<wxStaticText*>(Item(IDC_MODEL));
  m_cbZone = List(IDC_LIST_ZONE);
  m_cbLanguage = List(IDC_LIST_LANGUAGE);
  // The cast assumes these ids name the CStorageBar objects made by the callback above.
  for (int i = 0; i < 4; ++i) m_pBars[i] = static_cast<CStorageBar*>(Item(kBarIds[i]));
  m_sliderLaneLeft = Slider(IDC_SLIDER_LANE_LEFT);
  m_sliderLaneRight = Slider(IDC_SLIDER_LANE_RIGHT);
  m_cbFlip = List(IDC_LIST_FLIP);
  m_cbLcdOff = List(IDC_LIST_LCD_OFF);
  m_cbBrightness = List(IDC_LIST_BRIGHTNESS);
  m_cbQuality = List(IDC_LIST_QUALITY);
  m_cbRecTime = List(IDC_LIST_REC_TIME);

  for (int id : {IDC_VOLTAGE_WARNING, IDC_WIFI_NOTE_CHARS, IDC_WIFI_NOTE_LENGTH})
    Item(id)->SetForegroundColour(wxColour(255, 0, 0));
}

int CSettingDlg::DoModal() { return ShowModal(); }

// ---- control access -------------------------------------------------------------

wxString CSettingDlg::LangText(UINT id) const { return LoadLangString(m_hLangModule, id); }

// FindWindow searches the dialog's descendants, so ids on the inner panel are found. The typed
// helpers cast without checking and assume the id names a control of that type.
wxWindow* CSettingDlg::Item(int id) const { return FindWindow(id); }
wxCheckBox* CSettingDlg::Check(int id) const { return static_cast<wxCheckBox*>(Item(id)); }
wxChoice* CSettingDlg::List(int id) const { return static_cast<wxChoice*>(Item(id)); }
wxSlider* CSettingDlg::Slider(int id) const { return static_cast<wxSlider*>(Item(id)); }
wxRadioButton* CSettingDlg::Radio(int id) const { return static_cast<wxRadioButton*>(Item(id)); }

// Handles radio buttons and check boxes. Any other control, or an id that is not found, reads as
// unchecked.
bool CSettingDlg::IsChecked(int id) const {
  wxWindow* w = Item(id);
  if (wxRadioButton* r = dynamic_cast<wxRadioButton*>(w)) return r->GetValue();
  if (wxCheckBox* c = dynamic_cast<wxCheckBox*>(w)) return c->GetValue();
  return false;
}

// Sets check boxes only; a radio button id is ignored, so radio groups go through SetRadioGroup
// instead.
void CSettingDlg::SetChecked(int id, bool on) {
  if (wxCheckBox* c = dynamic_cast<wxCheckBox*>(Item(id))) c->SetValue(on);
}

void CSettingDlg::SelectEntry(int listId, int n) {
  wxChoice* list = List(listId);
  // An index outside the list clears the selection instead of failing: index 30 in a 30-entry day
  // list shows no day.
  list->SetSelection(n >= 0 && n < static_cast<int>(list->GetCount()) ? n : wxNOT_FOUND);
}

int CSettingDlg::ListNumber(int listId) const {
  wxChoice* list = List(listId);
  int sel = list->GetSelection();
  if (sel == wxNOT_FOUND) return 0;
  // The value comes from the selected entry's text, not its index: the entry "31" gives 31, and no
  // selection gives 0.
  return SettingAtoi(list->GetString(sel).utf8_str());
}

// ---- data exchange and opening ---------------------------------------------------

void CSettingDlg::DoDataExchange(bool saveAndValidate) {
  struct {
    int id;
    int* sel;
  } lists[] = {{IDC_LIST_VOLTAGE, &m_nVoltageSel}, {IDC_LIST_YEAR, &m_nYearSel},
               {IDC_LIST_MONTH, &m_nMonthSel},     {IDC_LIST_DAY, &m_nDaySel},
               {IDC_LIST_HOUR, &m_nHourSel},       {IDC_LIST_MINUTE, &m_nMinuteSel},
               {IDC_LIST_SECOND, &m_nSecondSel},   {IDC_LIST_ZONE, &m_nZoneSel}};
  if (saveAndValidate) {
    // Saving stores selection indexes, which are wxNOT_FOUND (-1) when nothing is selected.
    // Loading feeds them back through SelectEntry, which turns any out-of-range index into no
    // selection.
    for (auto& l : lists) *l.sel = List(l.id)->GetSelection();
    m_strViewerVersion = m_stViewerVersion->GetLabel();
    m_strFirmwareVersion = m_stFirmware->GetLabel();
  } else {
    for (auto& l : lists) SelectEntry(l.id, *l.sel);
    m_stViewerVersion->SetLabel(m_strViewerVersion);
    m_stFirmware->SetLabel(m_strFirmwareVersion);
  }
}

void CSettingDlg::OnInitDialogEvent(wxInitDialogEvent&) { OnInitDialog(); }

bool CSettingDlg::OnInitDialog() {
  // Runs before ApplyLanguageTexts and Load, which fill the lists and set their selections again
  // from the files.
  DoDataExchange(false);
  ApplyLanguageTexts();
  // The split buttons are cached here, after the template has built them.
  for (int i = 0; i < 4; ++i) m_pRadioSplit[i] = Radio(kSplitIds[i]);
  SetupSlider(IDC_SLIDER_MIC_VOLUME, 3);
  SetupSlider(IDC_SLIDER_VOLUME, 4);
  SetupSlider(IDC_SLIDER_MOTION, 3);
  SetupSlider(IDC_SLIDER_EVENT, 3);
  SetupSlider(IDC_SLIDER_LANE_LEFT, 5);
  SetupSlider(IDC_SLIDER_LANE_RIGHT, 5);
  // Load runs after the sliders have their ranges and the lists their entries, because it selects
  // positions and entries in them.
  Load();

  // The number is only traced.
  int lang = ReadSettingNumber(m_szSettingsPath, CFG_LANG);
  TRACE("szDefLang = %s\n", lang ? "us" : "kr");

  // For any language other than Korean, the safe-drive and TLDS controls and their captions are
  // turned off after Load, overriding what Load set.
  if (!IsLanguageKorean(m_strLanguage)) {
    Item(IDC_CAP_471)->Disable();
    SetChecked(IDC_CHECK_SAFE_DRIVE, false);
    Item(IDC_CHECK_SAFE_DRIVE)->Disable();
    Item(IDC_CAP_473)->Disable();
    SetChecked(IDC_CHECK_TLDS, false);
    Item(IDC_CHECK_TLDS)->Disable();
  }
  m_bSaved = false;
  return true;
}

void CSettingDlg::ApplyLanguageTexts() {
  SetTitle(LangText(1107));
  for (const auto& c : kCaptions) Item(c.id)->SetLabel(LangText(c.text));

  m_cbZone->Clear();
  // The zone texts are ids 1135 to 1160 without 1141, 25 entries in all. MakeZoneMap then supplies
  // the map that Load, Save, Reset and ApplyRegionPreset use between zone offsets and entries.
  for (UINT id = 1135; id <= 1160; ++id)
    if (id != 1141) m_cbZone->Append(LangText(id));
  m_mapZones = MakeZoneMap();

  // fill appends to whatever the list already holds; only the zone list is cleared first.
  auto fill = [this](wxChoice* list, std::initializer_list<UINT> ids) {
    for (UINT id : ids) list->Append(LangText(id));
  };
  Item(IDC_CAP_LCD_OFF)->SetLabel(LangText(1169));
  Item(IDC_CAP_CLOCK_SCREEN)->SetLabel(LangText(1170));
  fill(m_cbLcdOff, {1011, 1171, 1172, 1170});
  Item(IDC_CAP_BRIGHTNESS)->SetLabel(LangText(1210));
  fill(m_cbBrightness, {1211, 1212});
  Item(IDC_CAP_QUALITY)->SetLabel(LangText(1217));
  fill(m_cbQuality, {1218, 1220});
  Item(IDC_CAP_REC_TIME)->SetLabel(LangText(1223));
  fill(m_cbRecTime, {1018, 1224, 1225, 1226, 1227});
  Item(IDC_CAP_PASSWORD)->SetLabel(LangText(1031));
  Item(IDC_WIFI_NOTE_LENGTH)->SetLabel(LangText(1228));
  Item(IDC_WIFI_NOTE_CHARS)->SetLabel(LangText(1229));
  Item(IDC_CAP_FLIP)->SetLabel(LangText(1019));
  fill(m_cbFlip, {1018, 1014});
}

void CSettingDlg::SetupSlider(int id, int maximum) {
  wxSlider* slider = Slider(id);
  // Every key and page step moves one position, so a slider set up with 5 has exactly five
  // positions.
  slider->SetRange(1, maximum);
  slider->SetTickFreq(1);
  slider->SetLineSize(1);
  slider->SetPageSize(1);
}

// ---- rules between controls -------------------------------------------------------

void CSettingDlg::SelectStorageSplit(int split) {
  // Checking the hidden button first unchecks all four visible ones, so after the next line
  // exactly one visible button is checked.
  m_pNoSplit->SetValue(true);
  // A split value outside 1 to 3 checks button 0, but the bars still receive the value as given.
  int checked = (split >= 1 && split <= 3) ? split : 0;
  Radio(kSplitIds[checked])->SetValue(true);
  UpdateStorageBars(split);
}

void CSettingDlg::SetRadioGroup(int id) {
  // Only the six mode buttons act here; any other id changes nothing.
  switch (id) {
    case IDC_RADIO_PARK_MOTION:
    case IDC_RADIO_PARK_LAPSE:
    case IDC_RADIO_PARK_OFF:
    case IDC_RADIO_PARK_SAVING:
    case IDC_RADIO_DRIVE_BASIC:
    case IDC_RADIO_DRIVE_LAPSE:
      // Checking one button of a group unchecks the others.
      Radio(id)->SetValue(true);
      break;
  }
}

// Keeps the speed-unit and summer-time boxes as exclusive pairs: on checks the first box of the
// pair and off checks the second. Effect and speaker are set directly.
void CSettingDlg::SetCheckPair(int id, bool on) {
  switch (id) {
    case IDC_CHECK_KMH:
    case IDC_CHECK_MPH:
      SetChecked(IDC_CHECK_KMH, on);
      SetChecked(IDC_CHECK_MPH, !on);
      break;
    case IDC_CHECK_SUMMER_ON:
    case IDC_CHECK_SUMMER_OFF:
      SetChecked(IDC_CHECK_SUMMER_ON, on);
      SetChecked(IDC_CHECK_SUMMER_OFF, !on);
      break;
    case IDC_CHECK_EFFECT:
    case IDC_CHECK_SPEAKER:
      SetChecked(id, on);
      break;
    case IDC_CHECK_REC_OFF:
    case IDC_CHECK_REC_6H:
    case IDC_CHECK_REC_12H:
    case IDC_CHECK_REC_24H:
    case IDC_CHECK_REC_48H:
      // Walks the id range, which relies on IDC_CHECK_REC_OFF to IDC_CHECK_REC_48H being
      // consecutive. With on false the off box is checked, so one box always stays checked.
      for (int box = IDC_CHECK_REC_OFF; box <= IDC_CHECK_REC_48H; ++box) SetChecked(box, false);
      SetChecked(on ? id : IDC_CHECK_REC_OFF, true);
      break;
  }
}

void CSettingDlg::UpdateDayList() {
  int year = ListNumber(IDC_LIST_YEAR);
  int month = ListNumber(IDC_LIST_MONTH);
  int length = DaysInMonth(year, month);
  if (length == 0) return;  // no month selected: the day list stays as it is
  int count = static_cast<int>(m_cbDay->GetCount());
  TRACE("%d, %d\n", count, length);
  // An unchanged length keeps the current day. Otherwise the list is rebuilt and day 1 selected,
  // so switching from a 31-day month to a 30-day one resets the day.
  if (count == length) return;
  m_cbDay->Clear();
  for (int day = 1; day <= length; ++day) m_cbDay->Append(wxString::Format("%d", day));
  m_cbDay->SetSelection(0);
}

void CSettingDlg::UpdateStorageBars(int split) {
  // shares holds SHARE_COUNT fractions for the model and split; each fraction sets one percent
  // label and one bar.
  const float* shares = StorageShares(m_strModel, split);
  Item(IDC_STORAGE_SIZE)->SetLabel(StorageSizeLabel(m_strModel));
  for (int i = 0; i < SHARE_COUNT; ++i) {
    Item(kPercentIds[i])->SetLabel(wxString::Format("%2d%%", StorageSharePercent(shares[i])));
    wxRect r = m_pBars[i]->GetRect();
    // wxRect holds a width and height, while StorageBarRect works on edges, so the rect is
    // converted there and back: x 10 with width 50 becomes left 10 and right 60.
    RECT bar = {r.x, r.y, r.x + r.width, r.y + r.height};
    RECT moved = StorageBarRect(bar, shares[i]);
    m_pBars[i]->SetSize(moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top);
  }
  // Repaints the dialog after the bars have moved.
  Refresh();
}

void CSettingDlg::SetDateListsToLocalTime() {
  tLocalTime now = SettingsLocalTime();
  m_cbYear->Clear();
  // Ten years, from four before the current year to five after, so entry 4 is the current year.
  for (int year = now.nYear - 4; year <= now.nYear + 5; ++year)
    m_cbYear->Append(wxString::Format("%d", year));
  m_cbYear->SetSelection(4);
  SelectEntry(IDC_LIST_MONTH, now.nMonth - 1);
  // The day list is rebuilt for the new month before the day is selected; otherwise a day past a
  // stale list's end would select nothing.
  UpdateDayList();
  SelectEntry(IDC_LIST_DAY, now.nDay - 1);
  // The hour list runs "1" to "24": at 00:xx no entry is selected.
  SelectEntry(IDC_LIST_HOUR, now.nHour - 1);
  SelectEntry(IDC_LIST_MINUTE, now.nMinute);
  SelectEntry(IDC_LIST_SECOND, now.nSecond);
}

// units also switches the unit captions. Load and Reset disable only the lists.
void CSettingDlg::EnableDateLists(bool enable, bool units) {
  for (int id : kDateListIds) Item(id)->Enable(enable);
  if (units)
    for (int id : kDateUnitIds) Item(id)->Enable(enable);
}

// The date lists and their captions follow the sync box.
void CSettingDlg::OnCheckSync(wxCommandEvent&) { EnableDateLists(IsChecked(IDC_CHECK_SYNC), true); }

void CSettingDlg::OnCheckMic(wxCommandEvent&) { m_sliderMicVolume->Enable(IsChecked(IDC_CHECK_MIC)); }

void CSettingDlg::OnCheckVoice(wxCommandEvent&) {}

void CSettingDlg::OnMonthSelected(wxCommandEvent&) { UpdateDayList(); }

void CSettingDlg::OnStorageRadio(wxCommandEvent& event) {
  for (int i = 0; i < 4; ++i)
    if (event.GetId() == kSplitIds[i]) UpdateStorageBars(i);
}

void CSettingDlg::OnModeRadio(wxCommandEvent& event) { SetRadioGroup(event.GetId()); }

// Clicking MPH calls the pair with KMH off, which checks MPH. The record-time boxes fall to the
// default and each becomes the only checked box of its group.
void CSettingDlg::OnHiddenCheck(wxCommandEvent& event) {
  switch (event.GetId()) {
    case IDC_CHECK_KMH: SetCheckPair(IDC_CHECK_KMH, true); break;
    case IDC_CHECK_MPH: SetCheckPair(IDC_CHECK_KMH, false); break;
    case IDC_CHECK_SUMMER_ON: SetCheckPair(IDC_CHECK_SUMMER_ON, true); break;
    case IDC_CHECK_SUMMER_OFF: SetCheckPair(IDC_CHECK_SUMMER_ON, false); break;
    default: SetCheckPair(event.GetId(), true); break;
  }
}

// ---- closing ---------------------------------------------------------------------

void CSettingDlg::CloseWithOk() {
  // Selections are copied into the members before the dialog ends, so the caller can read them
  // after DoModal returns.
  DoDataExchange(true);
  EndDialog(wxID_OK);
}

void CSettingDlg::CloseWithCancel() { EndDialog(wxID_CANCEL); }

void CSettingDlg::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    // A held key closes nothing: its first press went to another window
    // (this dialog's message box), or the dialog would be closed already.
    case WXK_ESCAPE:
      if (!IsHeldKeyRepeat()) CloseWithCancel();
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (IsHeldKeyRepeat()) return;
      // A focused push button takes Enter itself; elsewhere Enter is OK. The
      // dialog's own focus counts: while the dialog is modal the toolkit
      // hands it the keys typed into the program's other windows too.
      if (dynamic_cast<wxButton*>(FindOwnFocus(this))) break;
      CloseWithOk();
      return;
  }
  // Other keys, and Enter on a focused button, continue to normal processing.
  event.Skip();
}

// Closing the window counts as Cancel, and nothing is written.
void CSettingDlg::OnClose(wxCloseEvent&) { CloseWithCancel(); }

void CSettingDlg::OnReset(wxCommandEvent&) { OnBnClickedButtonReset(); }

void CSettingDlg::OnSave(wxCommandEvent&) { OnBnClickedButtonSave(); }

void CSettingDlg::OnBnClickedButtonSave() {
  // Save returns 0 on success, the refusal code from CheckWifiEntries, or 7 when a write fails.
  int r = Save();
  if (r == 0) {
    m_bSaved = true;
    CloseWithOk();
    return;
  }
  // Codes 1 to 6 pick message 1229 + code, so 3 gives 1232. Code 7 means a write failed, and any
  // other code shows the storage-share message. The dialog stays open after a failure.
  UINT text = (r >= 1 && r <= 6) ? 1229 + r : r == 7 ? kSaveFailed : kStorageSharesMessage;
  MessageBox(this, LangText(text), LangText(kSaveErrorCaption), MB_OK);
}

// ---- sliders and the voltage list --------------------------------------------------

void CSettingDlg::SetSliderFromValue(int id, int value, int kind) {
  // A position of 0 or less means the value has no slider position, and the slider keeps its
  // place.
  int position = SliderPositionForValue(value, kind);
  if (position > 0) Slider(id)->SetValue(position);
}

int CSettingDlg::GetSliderValue(int id, int kind) {
  return SliderValueForPosition(Slider(id)->GetValue(), kind);
}

void CSettingDlg::FillVoltageList(int useHybrid) {
  m_cbVoltage->Clear();
  // Lists the first VoltageEntryCount entries of the shared table; the count depends on the hybrid
  // flag.
  for (int i = 0; i < VoltageEntryCount(useHybrid); ++i)
    m_cbVoltage->Append(g_tVoltageEntries[i].szText);
  m_cbVoltage->SetSelection(0);
}

void CSettingDlg::SelectVoltage(int millivolts, int useHybrid, int companionLimit) {
  SelectEntry(IDC_LIST_VOLTAGE, VoltageEntryFor(millivolts, useHybrid, companionLimit));
}

int CSettingDlg::GetVoltage(int useHybrid, int companionLimit) {
  return VoltageForEntry(m_cbVoltage->GetSelection(), useHybrid, companionLimit);
}

// ---- load, save, reset --------------------------------------------------------------

void CSettingDlg::Load() {
  // cfg is the settings file holding the current values. ini is the companion file, which supplies
  // feature switches and the defaults that Reset uses.
  const char* cfg = m_szSettingsPath;
  const char* ini = m_szCompanionPath;

  m_strVersion = WideFromBytes(ReadSettingText(cfg, CFG_VERSION));
  m_strModel = WideFromBytes(ReadSettingText(cfg, CFG_MODEL));
  std::wstring dbVersion = WideFromBytes(ReadSettingText(cfg, CFG_SAFE_DB_VER));
  m_strLanguage = WideFromBytes(ReadSettingText(cfg, CFG_LANGUAGE));
  m_stFirmware->SetLabel(m_strVersion);
  m_stModel->SetLabel(m_strModel);
  m_stDbVersion->SetLabel(dbVersion);

  int split = ReadSettingNumber(cfg, CFG_MEM_TYPE);
  // A split outside 0 to 3 reads as 0; m_nStorageSplit keeps the result for Reset.
  m_nStorageSplit = (split >= 0 && split <= 3) ? split : 0;
  SelectStorageSplit(m_nStorageSplit);

  m_nCompanionLimitVolt = ReadCompanionNumber(ini, INI_LIMIT_VOLT);
  // Any nonzero hybrid value becomes 1 before the voltage list is chosen.
  m_nUseHybrid = ReadCompanionNumber(ini, INI_USE_HYBRID) != 0 ? 1 : 0;
  FillVoltageList(m_nUseHybrid);
  SelectVoltage(ReadSettingNumber(cfg, CFG_LIMIT_VOLT), m_nUseHybrid, m_nCompanionLimitVolt);

  int mic = ReadSettingNumber(cfg, CFG_MIC);
  SetChecked(IDC_CHECK_MIC, mic != 0);
  // The mic volume slider is usable only while the mic is on, a rule OnCheckMic keeps afterwards.
  m_sliderMicVolume->Enable(mic != 0);
  SetChecked(IDC_CHECK_VOICE, ReadSettingNumber(cfg, CFG_VOICE_ALARM) != 0);
  SetChecked(IDC_CHECK_EFFECT, ReadSettingNumber(cfg, CFG_AUDIO_EFFECT) != 0);

  // The speaker box is the inverse of the mute key: 0 checks it, and Save writes "0" when it is
  // checked.
  SetChecked(IDC_CHECK_SPEAKER, ReadSettingNumber(cfg, CFG_LCD_MUTE) == 0);
  Item(IDC_CHECK_SPEAKER)->Show(IsFeatureSupported(m_strModel, m_strVersion));

  int volume = ReadSettingNumber(cfg, CFG_VOLUME);
  SetSliderFromValue(IDC_SLIDER_VOLUME, volume, SLIDER_VOLUME);
  // Both sliders take the one volume value.
  SetSliderFromValue(IDC_SLIDER_MIC_VOLUME, volume, SLIDER_VOLUME);
  SetSliderFromValue(IDC_SLIDER_MOTION, ReadSettingNumber(cfg, CFG_MOTION_SENS), SLIDER_MOTION);
  SetSliderFromValue(IDC_SLIDER_EVENT, ReadSettingNumber(cfg, CFG_EVENT_SENS), SLIDER_EVENT);

  SetChecked(IDC_CHECK_LDWS, ReadSettingNumber(cfg, CFG_LDWS) == 1);
  SetChecked(IDC_CHECK_FVSA, ReadSettingNumber(cfg, CFG_FVSA) == 1);

  bool korean = IsLanguageKorean(m_strLanguage);
  // Safe drive needs the companion switch at 1 and a Korean language; otherwise it is unchecked
  // and disabled.
  if (ReadCompanionNumber(ini, INI_USE_SAFE_DRIVE) == 1 && korean) {
    SetChecked(IDC_CHECK_SAFE_DRIVE, ReadSettingNumber(cfg, CFG_SAFE_DRIVE) == 1);
  } else {
    SetChecked(IDC_CHECK_SAFE_DRIVE, false);
    Item(IDC_CHECK_SAFE_DRIVE)->Disable();
  }
  if (korean) {
    // In Korean the TLDS value is loaded, but the box is hidden and disabled, and the database
    // version is shown instead.
    SetChecked(IDC_CHECK_TLDS, ReadSettingNumber(cfg, CFG_TLDS) != 0);
    Item(IDC_CHECK_TLDS)->Hide();
    Item(IDC_CHECK_TLDS)->Disable();
    Item(IDC_CAP_DB_VERSION)->Show();
    m_stDbVersion->Show();
  } else {
    SetChecked(IDC_CHECK_TLDS, false);
    Item(IDC_CHECK_TLDS)->Disable();
    Item(IDC_CAP_DB_VERSION)->Hide();
    m_stDbVersion->Hide();
  }
  SetChecked(IDC_CHECK_ADAS_ALARM, ReadSettingNumber(cfg, CFG_ADAS_ALARM) == 1);

  m_sliderLaneLeft->SetValue(LaneSliderPositionOnLoad(ReadSettingNumber(cfg, CFG_LDWS_L)));
  m_sliderLaneRight->SetValue(LaneSliderPositionOnLoad(ReadSettingNumber(cfg, CFG_LDWS_R)));

  // The zone map built in ApplyLanguageTexts must already exist, since the GMT offset is looked up
  // in it.
  SelectEntry(IDC_LIST_ZONE, ZoneEntryForGmt(m_mapZones, ReadSettingDecimal(cfg, CFG_GMT)));
  Item(IDC_CHECK_SUMMER_ON)->Disable();
  SelectEntry(IDC_LIST_REC_TIME, RecTimeEntry(ReadSettingNumber(cfg, CFG_REC_TIME)));

  // The helpers map stored values to button ids, and SetRadioGroup ignores any id outside the six
  // mode buttons.
  SetRadioGroup(DriveTypeRadio(ReadSettingNumber(cfg, CFG_DRIVE_TYPE)));
  SetRadioGroup(ParkingModeRadio(ReadSettingNumber(cfg, CFG_PARKING_MODE)));
  Item(IDC_CHECK_KMH)->Disable();

  int lcdOff = LcdOffEntry(ReadSettingNumber(cfg, CFG_LCD_OFFTIME));
  // A negative entry means the stored time has no entry, and the list keeps its selection.
  if (lcdOff >= 0) SelectEntry(IDC_LIST_LCD_OFF, lcdOff);
  SelectEntry(IDC_LIST_BRIGHTNESS, LcdBrightnessEntry(ReadSettingNumber(cfg, CFG_LCD_BRI)));
  SelectEntry(IDC_LIST_QUALITY, RecQualityEntry(ReadSettingNumber(cfg, CFG_REC_QUAL)));
  Item(IDC_CHECK_782)->Disable();

  // The date lists show the current local time but stay disabled until the sync box is checked.
  SetDateListsToLocalTime();
  EnableDateLists(false, false);

  SetModelName(m_strModel);

  // The Wi-Fi boxes are always filled but are editable only when the companion file enables them;
  // Save writes them only in that case.
  m_bWifiUse = ReadCompanionNumber(ini, INI_WIFI_USE) != 0;
  wxTextCtrl* ssid = static_cast<wxTextCtrl*>(Item(IDC_EDIT_SSID));
  wxTextCtrl* password = static_cast<wxTextCtrl*>(Item(IDC_EDIT_PASSWORD));
  ssid->ChangeValue(WideFromBytes(ReadSettingText(cfg, CFG_WIFI_SSID_1)));
  password->ChangeValue(WideFromBytes(ReadSettingText(cfg, CFG_WIFI_SSPW_1)));
  ssid->Enable(m_bWifiUse);
  password->Enable(m_bWifiUse);

  m_bCamFlipAllowed = ReadCompanionNumber(ini, INI_USE_CAM_FLIP_CH1) != 0;
  // The flip caption and list appear only when the companion file allows it, and Save and Reset
  // check the same flag.
  if (m_bCamFlipAllowed) {
    Item(IDC_CAP_FLIP)->Enable();
    Item(IDC_CAP_FLIP)->Show();
    m_cbFlip->Enable();
    m_cbFlip->Show();
    SelectEntry(IDC_LIST_FLIP, CamFlipEntry(ReadSettingNumber(cfg, CFG_CAM_FLIP_CH1)));
  } else {
    Item(IDC_CAP_FLIP)->Disable();
    Item(IDC_CAP_FLIP)->Hide();
    m_cbFlip->Disable();
    m_cbFlip->Hide();
  }
}

int CSettingDlg::Save() {
  const char* cfg = m_szSettingsPath;
  std::wstring name = static_cast<wxTextCtrl*>(Item(IDC_EDIT_SSID))->GetValue().ToStdWstring();
  std::wstring password =
      static_cast<wxTextCtrl*>(Item(IDC_EDIT_PASSWORD))->GetValue().ToStdWstring();
  // With Wi-Fi editing off the boxes cannot be corrected, and the file's
  // values stay as they are.
  if (m_bWifiUse) {
    // Entries are checked before anything is written, so a refused name or password leaves the
    // file untouched.
    int refused = CheckWifiEntries(name, password);
    if (refused) return refused;
  }

  bool ok = true;
  // After the first failed write ok stays false and every later write is skipped. A null value is
  // skipped without counting as a failure.
  auto text = [&](eCfgKey key, const char* value) {
    if (ok && value) ok = WriteSettingText(cfg, key, value);
  };
  auto number = [&](eCfgKey key, int value) {
    if (ok) ok = WriteSettingNumber(cfg, key, value);
  };
  // Check boxes are stored as the text "1" or "0".
  auto flag = [&](eCfgKey key, int box) { text(key, IsChecked(box) ? "1" : "0"); };

  if (m_bWifiUse) {
    text(CFG_WIFI_SSID_1, BytesFromWide(name).c_str());
    text(CFG_WIFI_SSPW_1, BytesFromWide(password).c_str());
  }
  number(CFG_MEM_TYPE, StorageSplitForChecked(IsChecked(IDC_RADIO_SPLIT0), IsChecked(IDC_RADIO_SPLIT1),
                                              IsChecked(IDC_RADIO_SPLIT2), IsChecked(IDC_RADIO_SPLIT3)));
  flag(CFG_MIC, IDC_CHECK_MIC);
  flag(CFG_VOICE_ALARM, IDC_CHECK_VOICE);
  flag(CFG_AUDIO_EFFECT, IDC_CHECK_EFFECT);
  // The mute key is written only where Load showed the speaker box, inverted back to mute.
  if (IsFeatureSupported(m_strModel, m_strVersion))
    text(CFG_LCD_MUTE, IsChecked(IDC_CHECK_SPEAKER) ? "0" : "1");
  number(CFG_VOLUME, GetSliderValue(IDC_SLIDER_VOLUME, SLIDER_VOLUME));
  number(CFG_EVENT_SENS, GetSliderValue(IDC_SLIDER_EVENT, SLIDER_EVENT));
  number(CFG_MOTION_SENS, GetSliderValue(IDC_SLIDER_MOTION, SLIDER_MOTION));
  flag(CFG_LDWS, IDC_CHECK_LDWS);
  flag(CFG_FVSA, IDC_CHECK_FVSA);
  flag(CFG_SAFE_DRIVE, IDC_CHECK_SAFE_DRIVE);
  flag(CFG_ADAS_ALARM, IDC_CHECK_ADAS_ALARM);
  flag(CFG_TLDS, IDC_CHECK_TLDS);
  number(CFG_LDWS_L, GetSliderValue(IDC_SLIDER_LANE_LEFT, SLIDER_LANE));
  number(CFG_LDWS_R, GetSliderValue(IDC_SLIDER_LANE_RIGHT, SLIDER_LANE));
  number(CFG_GMT, GmtForZoneEntry(m_mapZones, m_cbZone->GetSelection()));
  text(CFG_REC_TIME, RecTimeText(m_cbRecTime->GetSelection()));
  number(CFG_LIMIT_VOLT, GetVoltage(m_nUseHybrid, m_nCompanionLimitVolt));
  text(CFG_LCD_OFFTIME, LcdOffText(m_cbLcdOff->GetSelection()));
  text(CFG_LCD_BRI, LcdBrightnessText(m_cbBrightness->GetSelection()));
  text(CFG_REC_QUAL, RecQualityText(m_cbQuality->GetSelection()));
  // With no drive or parking button checked, the key is not written and the file keeps its value.
  if (IsChecked(IDC_RADIO_DRIVE_BASIC))
    text(CFG_DRIVE_TYPE, "0");
  else if (IsChecked(IDC_RADIO_DRIVE_LAPSE))
    text(CFG_DRIVE_TYPE, "1");
  if (IsChecked(IDC_RADIO_PARK_MOTION))
    text(CFG_PARKING_MODE, "1");
  else if (IsChecked(IDC_RADIO_PARK_OFF))
    text(CFG_PARKING_MODE, "0");
  else if (IsChecked(IDC_RADIO_PARK_LAPSE))
    text(CFG_PARKING_MODE, "2");
  else if (IsChecked(IDC_RADIO_PARK_SAVING))
    text(CFG_PARKING_MODE, "3");

  // The sync time is always written; FormatSyncTime receives the sync flag along with the list
  // values.
  text(CFG_SYNC_TIME,
       FormatSyncTime(IsChecked(IDC_CHECK_SYNC), ListNumber(IDC_LIST_YEAR), ListNumber(IDC_LIST_MONTH),
                      ListNumber(IDC_LIST_DAY), ListNumber(IDC_LIST_HOUR), ListNumber(IDC_LIST_MINUTE),
                      ListNumber(IDC_LIST_SECOND))
           .c_str());
  if (m_bCamFlipAllowed) text(CFG_CAM_FLIP_CH1, CamFlipText(m_cbFlip->GetSelection()));

  // The file is normalized only after every write succeeded; any failure returns 7.
  if (ok) ok = NormalizeConfigFile(cfg);
  return ok ? 0 : 7;
}

void CSettingDlg::OnBnClickedButtonReset() {
  const char* ini = m_szCompanionPath;
  if (m_nStorageSplit > 3) m_nStorageSplit = 0;
  // Reset keeps the storage split read by Load rather than a fixed value.
  SelectStorageSplit(m_nStorageSplit);
  // The default voltage is the companion file's limit.
  SelectVoltage(ReadCompanionNumber(ini, INI_LIMIT_VOLT), m_nUseHybrid, m_nCompanionLimitVolt);

  SetChecked(IDC_CHECK_MIC, true);
  m_sliderMicVolume->Enable();
  SetChecked(IDC_CHECK_VOICE, true);
  m_sliderVolume->Enable();
  // The values 100 and 1 are converted to slider positions; a value with no position leaves the
  // slider where it was.
  SetSliderFromValue(IDC_SLIDER_VOLUME, 100, SLIDER_VOLUME);
  SetSliderFromValue(IDC_SLIDER_MIC_VOLUME, 100, SLIDER_VOLUME);
  SetSliderFromValue(IDC_SLIDER_MOTION, 1, SLIDER_MOTION);
  SetSliderFromValue(IDC_SLIDER_EVENT, 1, SLIDER_EVENT);

  // Turns summer time off by checking the off box.
  SetCheckPair(IDC_CHECK_SUMMER_ON, false);
  SelectEntry(IDC_LIST_REC_TIME, 0);
  SetRadioGroup(IDC_RADIO_DRIVE_BASIC);
  SetRadioGroup(IDC_RADIO_PARK_MOTION);
  SetCheckPair(IDC_CHECK_EFFECT, true);
  SetCheckPair(IDC_CHECK_SPEAKER, true);

  bool korean = IsLanguageKorean(m_strLanguage);
  if (ReadCompanionNumber(ini, INI_USE_SAFE_DRIVE) == 1 && korean) {
    SetChecked(IDC_CHECK_SAFE_DRIVE, ReadCompanionNumber(ini, INI_SAFE_DRIVE) == 1);
  } else {
    SetChecked(IDC_CHECK_SAFE_DRIVE, false);
    Item(IDC_CHECK_SAFE_DRIVE)->Disable();
  }
  // TLDS takes its companion default only in Korean, and stays disabled either way.
  SetChecked(IDC_CHECK_TLDS, korean && ReadCompanionNumber(ini, INI_TLDS) != 0);
  Item(IDC_CHECK_TLDS)->Disable();

  SetChecked(IDC_CHECK_ADAS_ALARM, true);
  SetChecked(IDC_CHECK_LDWS, false);
  SetChecked(IDC_CHECK_FVSA, false);
  SetSliderFromValue(IDC_SLIDER_LANE_LEFT, 0, SLIDER_LANE);
  SetSliderFromValue(IDC_SLIDER_LANE_RIGHT, 0, SLIDER_LANE);
  // The zone defaults to GMT offset 9, looked up through the zone map.
  SelectEntry(IDC_LIST_ZONE, ZoneEntryForGmt(m_mapZones, 9));

  SetDateListsToLocalTime();
  SetChecked(IDC_CHECK_SYNC, false);
  EnableDateLists(false, false);

  // As in Load, a negative entry leaves the LCD-off list unchanged.
  int lcdOff = LcdOffEntry(ReadCompanionNumber(ini, INI_LCD_OFFTIME));
  if (lcdOff >= 0) SelectEntry(IDC_LIST_LCD_OFF, lcdOff);
  SetChecked(IDC_CHECK_782, false);
  SelectEntry(IDC_LIST_BRIGHTNESS, 1);
  SelectEntry(IDC_LIST_QUALITY, 1);

  // The Wi-Fi boxes are reset from the companion file even when editing is off; Save ignores them
  // in that case.
  static_cast<wxTextCtrl*>(Item(IDC_EDIT_SSID))
      ->ChangeValue(WideFromBytes(ReadCompanionText(ini, INI_WIFI_SSID_1)));
  static_cast<wxTextCtrl*>(Item(IDC_EDIT_PASSWORD))
      ->ChangeValue(WideFromBytes(ReadCompanionText(ini, INI_WIFI_SSPW_1)));

  if (m_bCamFlipAllowed) {
    int flip = ReadCompanionNumber(ini, INI_CAM_FLIP_CH1);
    // Only 0 and 1 are applied, and they are used directly as entry indexes.
    if (flip == 0 || flip == 1) SelectEntry(IDC_LIST_FLIP, flip);
  }
}

// ---- operations nothing in the viewer calls ------------------------------------------

void CSettingDlg::SelectLanguageEntry(const wxString& code) {
  // Any code other than jp, zh and yue selects entry 0.
  int entry = code == "jp" ? 1 : code == "zh" ? 2 : code == "yue" ? 3 : 0;
  SelectEntry(IDC_LIST_LANGUAGE, entry);
}

void CSettingDlg::ApplyRegionPreset() {
  tRegionPreset preset = RegionPresetFor(m_stModel->GetLabel().ToStdWstring());
  SelectEntry(IDC_LIST_LANGUAGE, preset.nLanguageEntry);
  auto zone = m_mapZones.find(preset.fZoneHours);
  // An offset missing from the zone map selects entry 0.
  SelectEntry(IDC_LIST_ZONE, zone == m_mapZones.end() ? 0 : zone->second);
}

void CSettingDlg::WriteLanguageKey(int entry) {
  // The inverse of SelectLanguageEntry; entry 0 and any unknown entry are written as "us".
  const char* code = entry == 1 ? "jp" : entry == 2 ? "zh" : entry == 3 ? "yue" : "us";
  WriteBboxKey(m_szSettingsPath, g_szBboxKeys[BBOX_LANGUAGE], code);
}

void CSettingDlg::SetModelName(const wxString&) {}

void CSettingDlg::FormatTimeParts(int minutes) {
  tLocalTime now = SettingsLocalTime();
  // Adds minutes to the current time and wraps the total into one day: 23:50 plus 20 gives 1450 %
  // 1440 = 10, which formats as "00" and "10".
  long total = (static_cast<long>(now.nHour) * 60 + now.nMinute + minutes) % (24 * 60);
  // C++ % keeps the sign of a negative total: 00:05 minus 10 gives -5, raised to 1435, which
  // formats as "23" and "55".
  if (total < 0) total += 24 * 60;
  char hour[16], minute[16];
  std::snprintf(hour, sizeof hour, "%02ld", total / 60);
  std::snprintf(minute, sizeof minute, "%02ld", total % 60);
  // The texts are dropped: nothing uses them.
}

// The :: qualifier is needed because this member's name hides the free function it forwards to.
bool CSettingDlg::DeleteFolderFiles(const char* folder) { return ::DeleteFolderFiles(folder); }

// Forwards to the free function of the same name, reached through :: past the member that hides
// it.
void CSettingDlg::ParseSettingLine(const char* line, char* value) { ::ParseSettingLine(line, value); }
