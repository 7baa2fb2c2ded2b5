// The camera settings dialog: edits the working copies of the camera's
// settings file and companion file, which its caller copied off the card.
//
//   CSettingDlg dlg(nullptr, cfgCopy, iniCopy, g_hLangModule);
//   dlg.DoModal();
//   if (dlg.IsSaved()) ... write the settings copy back to the card ...
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>

#include "langstrings.h"
#include "settingids.h"
#include "settingsrules.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxWindow;
class CStorageBar;

class CSettingDlg : public wxDialog {
 public:
  // The paths must stay valid until the dialog is destroyed.
  CSettingDlg(wxWindow* parent, const char* settingsPath, const char* companionPath,
              HMODULE langModule);
  ~CSettingDlg() override;

  // Runs the dialog modally; the result is that of the closing command.
  int DoModal();
  // True exactly when the dialog was closed by a successful save.
  bool IsSaved() const { return m_bSaved; }

  // The seven operations, in their slot order.
  virtual void Load();
  virtual void SelectLanguageEntry(const wxString& code);
  virtual void ApplyRegionPreset();
  virtual void WriteLanguageKey(int entry);
  virtual void SetModelName(const wxString& model);
  // 0 saved; 1..6 a refused Wi-Fi entry (nothing written); 7 the working copy
  // could not be written.
  virtual int Save();
  virtual void FormatTimeParts(int minutes);

  void OnBnClickedButtonSave();
  void OnBnClickedButtonReset();

  // Operations the rules between controls use.
  void ApplyLanguageTexts();
  void SetupSlider(int id, int maximum);
  void SelectStorageSplit(int split);
  void SetRadioGroup(int id);
  void SetCheckPair(int id, bool on);
  void UpdateDayList();
  void UpdateStorageBars(int split);
  void SetSliderFromValue(int id, int value, int kind);
  int GetSliderValue(int id, int kind);
  void FillVoltageList(int useHybrid);
  void SelectVoltage(int millivolts, int useHybrid, int companionLimit);
  int GetVoltage(int useHybrid, int companionLimit);
  bool DeleteFolderFiles(const char* folder);
  void ParseSettingLine(const char* line, char* value);

  // The class library's exchange between the members and the controls.
  void DoDataExchange(bool saveAndValidate);

 protected:
  bool OnInitDialog();

 private:
  void CreateControls();
  wxString LangText(UINT id) const;
  wxWindow* Item(int id) const;
  wxCheckBox* Check(int id) const;
  wxChoice* List(int id) const;
  wxSlider* Slider(int id) const;
  wxRadioButton* Radio(int id) const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool on);
  // Selects entry n, or nothing when n lies outside the list (as Win32 does).
  void SelectEntry(int listId, int n);
  int ListNumber(int listId) const;
  void SetDateListsToLocalTime();
  void EnableDateLists(bool enable, bool units);
  void CloseWithOk();
  void CloseWithCancel();

  void OnInitDialogEvent(wxInitDialogEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCheckSync(wxCommandEvent& event);
  void OnCheckMic(wxCommandEvent& event);
  void OnCheckVoice(wxCommandEvent& event);
  void OnMonthSelected(wxCommandEvent& event);
  void OnStorageRadio(wxCommandEvent& event);
  void OnModeRadio(wxCommandEvent& event);
  void OnHiddenCheck(wxCommandEvent& event);
  void OnReset(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);

  // Members in the class's declaration order.
  ZoneMap m_mapZones;
  const char* m_szSettingsPath;
  const char* m_szCompanionPath;
  HMODULE m_hLangModule;
  bool m_bSaved = false;
  wxChoice* m_cbVoltage = nullptr;
  int m_nVoltageSel = 0;
  int m_nStorageSplit = 0;
  wxSlider* m_sliderMicVolume = nullptr;
  wxSlider* m_sliderVolume = nullptr;
  wxSlider* m_sliderMotion = nullptr;
  wxSlider* m_sliderEvent = nullptr;
  wxChoice* m_cbYear = nullptr;
  int m_nYearSel = 0;
  wxChoice* m_cbMonth = nullptr;
  int m_nMonthSel = 0;
  wxChoice* m_cbDay = nullptr;
  int m_nDaySel = 0;
  wxChoice* m_cbHour = nullptr;
  int m_nHourSel = 0;
  wxChoice* m_cbMinute = nullptr;
  int m_nMinuteSel = 0;
  wxChoice* m_cbSecond = nullptr;
  int m_nSecondSel = 0;
  wxStaticText* m_stViewerVersion = nullptr;
  wxString m_strViewerVersion = wxS("1.0.0.1");
  wxString m_strFirmwareVersion;
  wxStaticText* m_stFirmware = nullptr;
  wxStaticText* m_stDbVersion = nullptr;
  wxStaticText* m_stModel = nullptr;
  int m_nUseHybrid = 0;
  int m_nCompanionLimitVolt = 0;
  wxChoice* m_cbZone = nullptr;
  int m_nZoneSel = 0;
  wxChoice* m_cbLanguage = nullptr;
  wxRadioButton* m_pRadioSplit[4] = {};
  CStorageBar* m_pBars[4] = {};
  std::wstring m_strModel;
  std::wstring m_strVersion;
  std::wstring m_strLanguage;
  bool m_bWifiUse = false;
  bool m_bCamFlipAllowed = false;
  wxSlider* m_sliderLaneLeft = nullptr;
  wxSlider* m_sliderLaneRight = nullptr;
  wxChoice* m_cbFlip = nullptr;
  wxChoice* m_cbLcdOff = nullptr;
  wxChoice* m_cbBrightness = nullptr;
  wxChoice* m_cbQuality = nullptr;
  wxChoice* m_cbRecTime = nullptr;

  // "None checked" of each radio group: wxGTK cannot uncheck a radio button.
  wxWindow* m_pPane = nullptr;  // the controls' parent, scrolled whole on a small screen
  wxRadioButton* m_pNoSplit = nullptr;
  wxRadioButton* m_pNoDriveMode = nullptr;
  wxRadioButton* m_pNoParkingMode = nullptr;
};
