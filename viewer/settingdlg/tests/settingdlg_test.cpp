// The settings dialog on real windows: fixture files in, control states after
// Load, file text after Save; reset, refusals, failures, keys, date lists,
// storage bars, and a trace run that never shows the password.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/wmtest.h"
#include "platform/raster.h"
#include "platform/uiwidget.h"
#include "settingdlg.h"
#include "skin.h"
#include "settingsfile.h"
#include "platform/testtime.h"

// Last: GTK's headers after wx's.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

namespace fs = std::filesystem;

namespace {

const char* const kAbsent = "<absent>";
const char* const kPassword = "Tq7_pw9x";  // the camera's password in the fixtures
const char* const kFactoryPassword = "Fp_2468013";

const char* const kBaseCfg =
    "[bbox]\n"
    "model=L20\nversion=1.0.1\nlanguage=kr\nsafe_db_ver=DB_12\n"
    "mem_type=0\nvolume=60\nmotion_sens=1\nevent_sens=1\n"
    "wifi_ssid_1=cam_ap01\nwifi_sspw_1=Tq7_pw9x\n";

class SettingDlgTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterSkinBitmaps();
    m_dir = MakePrivateTempDir("settingdlg");
    ASSERT_FALSE(m_dir.empty());
    setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    fs::create_directory(m_dir + "/work");
    m_cfg = m_dir + "/work/bbox.cfg.vantel_i01";
    m_ini = m_dir + "/work/bbox.ini.vantel_i01";
    SetSettingsClock([this] { return m_now; });
    uiseam::ClearCalls();
  }
  void TearDown() override {
    if (m_dlg) m_dlg->Destroy();
    uitest::PumpPending();
    SetSettingsClock(nullptr);
    fs::remove_all(m_dir);
  }

  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Key(const std::string& key) {
    char value[256];
    GetPrivateProfileStringA("bbox", key.c_str(), kAbsent, value, sizeof value, m_cfg.c_str());
    return value;
  }

  CSettingDlg* Make(const std::string& cfg, const std::string& ini) {
    Put(m_cfg, cfg);
    if (!ini.empty()) Put(m_ini, ini);
    m_dlg = new CSettingDlg(nullptr, m_cfg.c_str(), m_ini.c_str(), nullptr);
    return m_dlg;
  }
  // Shows the dialog (which opens it: texts, Load) without a modal loop.
  CSettingDlg* Open(const std::string& cfg, const std::string& ini) {
    Make(cfg, ini)->Show();
    return m_dlg;
  }

  wxWindow* W(int id) { return m_dlg->FindWindow(id); }
  bool Checked(int id) {
    if (auto* r = dynamic_cast<wxRadioButton*>(W(id))) return r->GetValue();
    return static_cast<wxCheckBox*>(W(id))->GetValue();
  }
  int Sel(int id) { return static_cast<wxChoice*>(W(id))->GetSelection(); }
  int Count(int id) { return static_cast<int>(static_cast<wxChoice*>(W(id))->GetCount()); }
  wxString SelText(int id) { return static_cast<wxChoice*>(W(id))->GetStringSelection(); }
  int Pos(int id) { return static_cast<wxSlider*>(W(id))->GetValue(); }
  wxString Text(int id) {
    if (auto* t = dynamic_cast<wxTextCtrl*>(W(id))) return t->GetValue();
    return W(id)->GetLabel();
  }

  // What a person's click does: the control changes, then it tells the dialog.
  void Click(int id) {
    wxWindow* w = W(id);
    wxEventType type = wxEVT_BUTTON;
    if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
      c->SetValue(!c->GetValue());
      type = wxEVT_CHECKBOX;
    } else if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
      r->SetValue(true);
      type = wxEVT_RADIOBUTTON;
    }
    wxCommandEvent event(type, id);
    event.SetEventObject(w);
    event.SetInt(1);
    w->ProcessWindowEvent(event);
  }
  void Choose(int id, int entry) {
    auto* list = static_cast<wxChoice*>(W(id));
    list->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(list);
    event.SetInt(entry);
    list->ProcessWindowEvent(event);
  }
  void Type(int id, const wxString& text) { static_cast<wxTextCtrl*>(W(id))->SetValue(text); }
  void Press(wxWindow* target, int code) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.SetEventObject(target);
    target->ProcessWindowEvent(key);
  }

  std::string m_dir, m_cfg, m_ini;
  tLocalTime m_now{2025, 3, 5, 7, 8, 9};
  CSettingDlg* m_dlg = nullptr;
};

// ---- files in, controls, files out ---------------------------------------------------

struct tRow {
  const char* name;
  std::string cfg;  // appended to kBaseCfg; its later keys do not override, so
                    // rows replace base keys through the "replace" list
  std::map<std::string, std::string> replace;
  std::string ini;
  tLocalTime clock;
  std::function<void(SettingDlgTest*)> act;    // after Load, before Save
  std::function<void(SettingDlgTest*)> check;  // control states after Load (and act)
  std::map<std::string, std::string> saved;    // keys after Save (kAbsent: not in the file)
};

std::string Fixture(const tRow& row) {
  std::string text = kBaseCfg;
  for (const auto& kv : row.replace) {
    std::string key = kv.first + "=";
    size_t at = text.find("\n" + key);
    if (at != std::string::npos) {
      size_t end = text.find('\n', at + 1);
      text.erase(at + 1, end - at);
    }
    if (kv.second != kAbsent) text += key + kv.second + "\n";
  }
  return text + row.cfg;
}

TEST_F(SettingDlgTest, LoadThenSave) {
  const tLocalTime clock{2025, 3, 5, 7, 8, 9};
  const tRow rows[] = {
      {"value maps", "ldws_l=9\ngmt=9.5\nlcd_bri=2\nlimit_volt=12900\n", {{"volume", "75"}},
       "[bbox]\nuse_hybrid=0\nlimit_volt=12000\n", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_EQ(r->Pos(IDC_SLIDER_VOLUME), 4);
         EXPECT_EQ(r->Pos(IDC_SLIDER_LANE_LEFT), 5);
         EXPECT_EQ(r->Sel(IDC_LIST_ZONE), 12);
         EXPECT_EQ(r->Sel(IDC_LIST_BRIGHTNESS), 1);
         EXPECT_EQ(r->SelText(IDC_LIST_VOLTAGE), "12.0v / 24.0v");
         EXPECT_EQ(r->Count(IDC_LIST_VOLTAGE), 5);
       },
       {{"volume", "100"}, {"ldws_l", "4"}, {"gmt", "0"}, {"lcd_bri", "3"}, {"limit_volt", "12000"}}},
      {"nan zone, 12300 mV, hybrid", "gmt=nan\nlimit_volt=12300\nldws_r=2\n", {},
       "[bbox]\nuse_hybrid=1\n", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_EQ(r->Sel(IDC_LIST_ZONE), 12);
         EXPECT_EQ(r->SelText(IDC_LIST_VOLTAGE), "12.2v / 24.4v");
         EXPECT_EQ(r->Count(IDC_LIST_VOLTAGE), 9);
         EXPECT_EQ(r->Pos(IDC_SLIDER_LANE_RIGHT), 3);
       },
       {{"gmt", "0"}, {"limit_volt", "12200"}, {"ldws_r", "2"}, {"volume", "60"}}},
      {"clock not synchronised", "", {}, "", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_FALSE(r->Checked(IDC_CHECK_SYNC));
         EXPECT_FALSE(r->W(IDC_LIST_YEAR)->IsEnabled());
         EXPECT_EQ(r->SelText(IDC_LIST_YEAR), "2025");
         EXPECT_EQ(r->Count(IDC_LIST_YEAR), 10);
       },
       {{"sync_time", "0000,00,00,00,00,00"}}},
      {"clock synchronised", "", {}, "", clock,
       [](SettingDlgTest* t) { t->Click(IDC_CHECK_SYNC); },
       [](SettingDlgTest* t) {
         auto* r = t;
         for (int id : {IDC_LIST_YEAR, IDC_LIST_SECOND, IDC_UNIT_YEAR, IDC_UNIT_SECOND})
           EXPECT_TRUE(r->W(id)->IsEnabled()) << id;
       },
       {{"sync_time", "2025,03,05,07,08,09"}}},
      {"synchronised at 00:30", "", {}, "", {2025, 3, 5, 0, 30, 0},
       [](SettingDlgTest* t) { t->Click(IDC_CHECK_SYNC); },
       [](SettingDlgTest* t) { EXPECT_EQ(t->Sel(IDC_LIST_HOUR), -1); },
       {{"sync_time", "2025,03,05,00,30,00"}}},
      {"gated model keeps lcd_mute", "lcd_mute=7\n", {{"model", "P6_ARNO"}, {"version", "1.0.3"}}, "",
       clock, [](SettingDlgTest* t) { t->Click(IDC_CHECK_SPEAKER); },
       [](SettingDlgTest* t) { EXPECT_FALSE(t->W(IDC_CHECK_SPEAKER)->IsShown()); },
       {{"lcd_mute", "7"}}},
      {"speaker model writes lcd_mute", "lcd_mute=1\n", {{"model", "P6_ARNO"}, {"version", "1.0.4"}}, "",
       clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_TRUE(r->W(IDC_CHECK_SPEAKER)->IsShown());
         EXPECT_FALSE(r->Checked(IDC_CHECK_SPEAKER));
       },
       {{"lcd_mute", "1"}}},
      {"not Korean", "safe_drive=1\ntlds=1\n", {{"language", "us"}}, "[bbox]\nuse_safe_drive=1\n", clock,
       nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         for (int id : {IDC_CHECK_SAFE_DRIVE, IDC_CHECK_TLDS}) {
           EXPECT_FALSE(r->Checked(id)) << id;
           EXPECT_FALSE(r->W(id)->IsEnabled()) << id;
         }
         EXPECT_FALSE(r->W(IDC_DB_VERSION)->IsShown());
         EXPECT_FALSE(r->W(IDC_CAP_471)->IsEnabled());
       },
       {{"safe_drive", "0"}, {"tlds", "0"}, {"language", "us"}}},
      {"Korean", "safe_drive=1\ntlds=1\n", {}, "[bbox]\nuse_safe_drive=1\n", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_TRUE(r->Checked(IDC_CHECK_SAFE_DRIVE));
         EXPECT_TRUE(r->W(IDC_CHECK_SAFE_DRIVE)->IsEnabled());
         EXPECT_TRUE(r->Checked(IDC_CHECK_TLDS));
         EXPECT_FALSE(r->W(IDC_CHECK_TLDS)->IsShown());
         EXPECT_TRUE(r->W(IDC_DB_VERSION)->IsShown());
         EXPECT_EQ(r->Text(IDC_DB_VERSION), "DB_12");
       },
       {{"safe_drive", "1"}, {"tlds", "1"}}},
      {"Wi-Fi editing off", "", {{"wifi_ssid_1", kAbsent}, {"wifi_sspw_1", kAbsent}},
       "[bbox]\nwifi_use=0\n", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_EQ(r->Text(IDC_EDIT_SSID), "N/A");
         EXPECT_FALSE(r->W(IDC_EDIT_SSID)->IsEnabled());
         EXPECT_FALSE(r->W(IDC_EDIT_PASSWORD)->IsEnabled());
       },
       {{"wifi_ssid_1", kAbsent}, {"wifi_sspw_1", kAbsent}, {"mem_type", "0"}}},
      {"radios outside their values", "", {{"parking_mode", "9"}, {"drive_type", "5"}, {"mem_type", "8"}},
       "", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         for (int id : {IDC_RADIO_PARK_MOTION, IDC_RADIO_PARK_LAPSE, IDC_RADIO_PARK_SAVING, IDC_RADIO_PARK_OFF})
           EXPECT_FALSE(r->Checked(id)) << id;
         EXPECT_TRUE(r->Checked(IDC_RADIO_DRIVE_BASIC));
         EXPECT_TRUE(r->Checked(IDC_RADIO_SPLIT0));
       },
       {{"parking_mode", "9"}, {"drive_type", "0"}, {"mem_type", "0"}}},
      {"mirror offered", "cam_flip_ch1=1\n", {}, "[bbox]\nuse_cam_flip_ch1=1\n", clock, nullptr,
       [](SettingDlgTest* t) {
         auto* r = t;
         EXPECT_TRUE(r->W(IDC_LIST_FLIP)->IsShown());
         EXPECT_EQ(r->Sel(IDC_LIST_FLIP), 1);
       },
       {{"cam_flip_ch1", "1"}}},
      {"mirror not offered", "cam_flip_ch1=1\n", {}, "", clock, nullptr,
       [](SettingDlgTest* t) { EXPECT_FALSE(t->W(IDC_LIST_FLIP)->IsShown()); },
       {{"cam_flip_ch1", "1"}}},
  };
  for (const tRow& row : rows) {
    SCOPED_TRACE(row.name);
    m_now = row.clock;
    Open(Fixture(row), row.ini);
    if (row.act) row.act(this);
    row.check(this);
    Click(IDC_BUTTON_SAVE);
    EXPECT_TRUE(m_dlg->IsSaved());
    EXPECT_FALSE(m_dlg->IsShown());
    EXPECT_TRUE(uiseam::MessageBoxCalls().empty());
    for (const auto& kv : row.saved) EXPECT_EQ(Key(kv.first), kv.second) << kv.first;
    EXPECT_EQ(Key("version"), row.replace.count("version") ? row.replace.at("version") : "1.0.1");
    m_dlg->Destroy();
    m_dlg = nullptr;
    uitest::PumpPending();
    fs::remove(m_ini);
  }
}

TEST_F(SettingDlgTest, SavedFileHasTheCameraLayout) {
  std::string cfg = std::string("[bbox]\r\nmodel = L20\r\n\r\nwifi_ssid_1=cam_ap01\r\nwifi_sspw_1=") +
                    kPassword + "\r\n" + std::string(600, '\0');
  Open(cfg, "");
  Click(IDC_BUTTON_SAVE);
  ASSERT_TRUE(m_dlg->IsSaved());
  std::string text = Get(m_cfg);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find("\n\n["), std::string::npos);
  EXPECT_EQ(text.rfind("[bbox]\nmodel=L20\n", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(Key("mem_type"), "0");
}

TEST_F(SettingDlgTest, DamagedFilesOpenWithDefaults) {
  const std::string inputs[] = {
      std::string("\x7f" "ELF\x01\x02\xff\xfe\x00\x00garbage\n=\n[\n", 20),
      std::string("[bbox]\nmodel=") + std::string(10000, 'x') + "\nvolume=99999999999999\n",
      std::string(),
  };
  for (const std::string& cfg : inputs) {
    Open(cfg, cfg);
    EXPECT_TRUE(Checked(IDC_RADIO_SPLIT0));
    EXPECT_EQ(Pos(IDC_SLIDER_VOLUME), 4);
    EXPECT_EQ(Sel(IDC_LIST_ZONE), 21);  // gmt 9
    EXPECT_EQ(Sel(IDC_LIST_LCD_OFF), 1);
    m_dlg->Destroy();
    m_dlg = nullptr;
  }
}

TEST_F(SettingDlgTest, TextsComeFromTheGivenLanguageModule) {
  HMODULE english = LoadLibraryW(L"qvt_lang_en.so");
  ASSERT_NE(english, nullptr);
  Put(m_cfg, kBaseCfg);
  m_dlg = new CSettingDlg(nullptr, m_cfg.c_str(), m_ini.c_str(), english);
  m_dlg->Show();
  EXPECT_EQ(m_dlg->GetTitle(), "Dashcam settings");
  EXPECT_EQ(Text(IDC_BUTTON_RESET), "Reset settings");
  EXPECT_EQ(Count(IDC_LIST_ZONE), 25);
  EXPECT_EQ(static_cast<wxChoice*>(W(IDC_LIST_ZONE))->GetString(12), LoadLangString(english, 1148));
  Type(IDC_EDIT_SSID, "abc");
  Click(IDC_BUTTON_SAVE);
  auto calls = uiseam::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "The Wi-Fi SSID has fewer than 4 characters.");
  EXPECT_EQ(calls[0].caption, "Dashcam settings error");
  m_dlg->Destroy();
  m_dlg = nullptr;
  FreeLibrary(english);
}

// ---- refusals and failures -----------------------------------------------------------

TEST_F(SettingDlgTest, RefusedSaveShowsItsMessageAndWritesNothing) {
  const std::string ini = "[bbox]\nwifi_use=1\n";
  struct {
    const char* name;
    const char* password;
    UINT text;
  } cases[] = {
      {"abc", kPassword, 1230},       {"abcdefghijklmno", kPassword, 1231},
      {"ab d", kPassword, 1232},      {"cam_ap01", "1234567", 1233},
      {"cam_ap01", "12345678901", 1234}, {"cam_ap01", "1234 5678", 1235},
  };
  Open(kBaseCfg, ini);
  for (const auto& c : cases) {
    uiseam::ClearCalls();
    Type(IDC_EDIT_SSID, c.name);
    Type(IDC_EDIT_PASSWORD, c.password);
    Click(IDC_BUTTON_SAVE);
    auto calls = uiseam::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].text, LoadLangString(nullptr, c.text));
    EXPECT_EQ(calls[0].caption, LoadLangString(nullptr, 1120));
    EXPECT_EQ(calls[0].style, MB_OK);
    EXPECT_FALSE(m_dlg->IsSaved());
    EXPECT_TRUE(m_dlg->IsShown());
    EXPECT_EQ(Text(IDC_EDIT_SSID), c.name);  // entries stay as the user left them
  }
  EXPECT_EQ(Get(m_cfg), kBaseCfg);
  EXPECT_EQ(Get(m_ini), ini);
}

TEST_F(SettingDlgTest, BytesAboveAsciiAreOneCharacterEachAndRefused) {
  std::string cfg = kBaseCfg;
  cfg.replace(cfg.find("wifi_ssid_1=cam_ap01"), 20, "wifi_ssid_1=caf\xe9_ap");
  cfg.replace(cfg.find("model=L20"), 9, "model=M\xfc\xff");
  Open(cfg, "");
  EXPECT_EQ(Text(IDC_EDIT_SSID), wxString(L"caf\u00e9_ap"));
  EXPECT_EQ(Text(IDC_MODEL), wxString(L"M\u00fc\u00ff"));
  Click(IDC_BUTTON_SAVE);
  auto calls = uiseam::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, LoadLangString(nullptr, 1232));
  EXPECT_EQ(Get(m_cfg), cfg);
}

TEST_F(SettingDlgTest, WriteFailureShowsWriteErrorAndKeepsTheDialogOpen) {
  Open(kBaseCfg, "");
  fs::remove_all(m_dir + "/work");
  Click(IDC_BUTTON_SAVE);
  auto calls = uiseam::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, LoadLangString(nullptr, 1222));
  EXPECT_EQ(calls[0].caption, LoadLangString(nullptr, 1120));
  EXPECT_FALSE(m_dlg->IsSaved());
  EXPECT_TRUE(m_dlg->IsShown());
  EXPECT_EQ(m_dlg->Save(), 7);
}

TEST_F(SettingDlgTest, NormalizeFailureIsAFailedSave) {
  Open(kBaseCfg, "");
  fs::create_directories(m_cfg + ".temp/inner");
  EXPECT_EQ(m_dlg->Save(), 7);
  EXPECT_FALSE(m_dlg->IsSaved());
}

// ---- reset ---------------------------------------------------------------------------

TEST_F(SettingDlgTest, ResetTakesFactoryValuesAndWritesNothing) {
  ASSERT_TRUE(WriteAppProfileString("Settings", "FactoryWifiPassword", kFactoryPassword));
  const std::string cfg = std::string(kBaseCfg) + "ldws=1\nfvsa=1\nlimit_volt=12400\nrec_time=4\n";
  const std::string ini =
      "[bbox]\nwifi_use=0\nuse_cam_flip_ch1=1\ncam_flip_ch1=1\nlcd_offtime=180\nlimit_volt=11800\n";
  Open(cfg, ini);
  const std::string before = Get(m_cfg);
  Click(IDC_RADIO_SPLIT2);
  Click(IDC_RADIO_PARK_SAVING);
  Click(IDC_BUTTON_RESET);

  EXPECT_TRUE(Checked(IDC_RADIO_SPLIT0));  // the split last loaded
  EXPECT_TRUE(Checked(IDC_RADIO_PARK_MOTION));
  EXPECT_TRUE(Checked(IDC_RADIO_DRIVE_BASIC));
  EXPECT_FALSE(W(IDC_EDIT_SSID)->IsEnabled());  // Wi-Fi enabling as loaded
  EXPECT_TRUE(W(IDC_LIST_FLIP)->IsShown());     // mirror visibility as loaded
  EXPECT_EQ(Sel(IDC_LIST_FLIP), 1);
  EXPECT_EQ(Text(IDC_EDIT_SSID), "P6_WIFI");
  EXPECT_EQ(Text(IDC_EDIT_PASSWORD), kFactoryPassword);
  EXPECT_EQ(SelText(IDC_LIST_VOLTAGE), "11.8v / 23.6v");
  EXPECT_EQ(Sel(IDC_LIST_LCD_OFF), 2);
  EXPECT_EQ(Sel(IDC_LIST_ZONE), 21);
  EXPECT_EQ(Sel(IDC_LIST_REC_TIME), 0);
  EXPECT_EQ(Pos(IDC_SLIDER_VOLUME), 4);
  EXPECT_EQ(Pos(IDC_SLIDER_LANE_LEFT), 1);
  EXPECT_FALSE(Checked(IDC_CHECK_LDWS));
  EXPECT_TRUE(Checked(IDC_CHECK_ADAS_ALARM));
  EXPECT_FALSE(Checked(IDC_CHECK_SYNC));
  EXPECT_EQ(Get(m_cfg), before);
  EXPECT_EQ(Get(m_ini), ini);
  EXPECT_FALSE(m_dlg->IsSaved());
}

TEST_F(SettingDlgTest, ResetKeepsTheLoadedSplit) {
  std::string cfg = kBaseCfg;
  cfg.replace(cfg.find("mem_type=0"), 10, "mem_type=2");
  Open(cfg, "[bbox]\nwifi_use=1\n");
  Click(IDC_RADIO_SPLIT3);
  Click(IDC_BUTTON_RESET);
  EXPECT_TRUE(Checked(IDC_RADIO_SPLIT2));
  EXPECT_TRUE(W(IDC_EDIT_SSID)->IsEnabled());
  EXPECT_FALSE(W(IDC_LIST_FLIP)->IsShown());
  // No factory password in the profile: the box is left empty.
  EXPECT_EQ(Text(IDC_EDIT_PASSWORD), "");
  EXPECT_EQ(Get(m_cfg), cfg);
}

// ---- keys ----------------------------------------------------------------------------

TEST_F(SettingDlgTest, EscapeAndEnterCloseWritingNothing) {
  struct {
    int key;
    int focus;
    int result;
  } cases[] = {{WXK_ESCAPE, IDC_EDIT_SSID, wxID_CANCEL},
               {WXK_RETURN, IDC_EDIT_SSID, wxID_OK},
               {WXK_NUMPAD_ENTER, IDC_CHECK_MIC, wxID_OK}};
  for (const auto& c : cases) {
    Make(kBaseCfg, "");
    m_dlg->CallAfter([this, c] {
      Click(IDC_RADIO_SPLIT2);
      Type(IDC_EDIT_SSID, "changed_ap");
      W(c.focus)->SetFocus();
      Press(W(c.focus), c.key);
      if (m_dlg->IsModal()) m_dlg->EndModal(-1);  // the key did not close it
    });
    EXPECT_EQ(m_dlg->DoModal(), c.result) << c.key;
    EXPECT_FALSE(m_dlg->IsSaved());
    EXPECT_EQ(Get(m_cfg), kBaseCfg);
    m_dlg->Destroy();
    m_dlg = nullptr;
  }
}

TEST_F(SettingDlgTest, SaveButtonClosesTheModalDialog) {
  Make(kBaseCfg, "");
  m_dlg->CallAfter([this] { Click(IDC_BUTTON_SAVE); });
  EXPECT_EQ(m_dlg->DoModal(), wxID_OK);
  EXPECT_TRUE(m_dlg->IsSaved());
  EXPECT_EQ(Key("sync_time"), "0000,00,00,00,00,00");
}

// ---- date lists ------------------------------------------------------------------------

TEST_F(SettingDlgTest, FebruaryFollowsTheLeapYears) {
  const int cases[][2] = {{2024, 29}, {2000, 29}, {2023, 28}, {2100, 28}};
  for (const auto& c : cases) {
    m_now = {c[0], 2, 10, 12, 0, 0};
    Open(kBaseCfg, "");
    EXPECT_EQ(SelText(IDC_LIST_YEAR), wxString::Format("%d", c[0]));
    EXPECT_EQ(Count(IDC_LIST_DAY), c[1]) << c[0];
    EXPECT_EQ(Sel(IDC_LIST_DAY), 9);
    m_dlg->Destroy();
    m_dlg = nullptr;
  }
}

TEST_F(SettingDlgTest, MonthAndYearChoices) {
  m_now = {2024, 1, 10, 12, 0, 0};
  Open(kBaseCfg, "");
  ASSERT_EQ(Count(IDC_LIST_DAY), 31);
  Choose(IDC_LIST_MONTH, 2);  // March: as long as January, the day stays
  EXPECT_EQ(Count(IDC_LIST_DAY), 31);
  EXPECT_EQ(Sel(IDC_LIST_DAY), 9);
  Choose(IDC_LIST_MONTH, 1);  // February 2024: refilled, day 1
  EXPECT_EQ(Count(IDC_LIST_DAY), 29);
  EXPECT_EQ(Sel(IDC_LIST_DAY), 0);
  Choose(IDC_LIST_DAY, 28);
  Choose(IDC_LIST_YEAR, 5);  // 2025: the year list has no handler
  EXPECT_EQ(Count(IDC_LIST_DAY), 29);
  EXPECT_EQ(Sel(IDC_LIST_DAY), 28);
  static_cast<wxChoice*>(W(IDC_LIST_MONTH))->SetSelection(wxNOT_FOUND);
  m_dlg->UpdateDayList();  // no month: the day list stays
  EXPECT_EQ(Count(IDC_LIST_DAY), 29);
  Choose(IDC_LIST_MONTH, 1);
  EXPECT_EQ(Count(IDC_LIST_DAY), 28);
}

// ---- storage bars ------------------------------------------------------------------------

TEST_F(SettingDlgTest, StorageRadioRedrawsTheBarsAtOnce) {
  Open(kBaseCfg, "");
  const int bars[4] = {IDC_BAR_DRIVING, IDC_BAR_EVENT, IDC_BAR_PARKING, IDC_BAR_MANUAL};
  const int pct[4] = {IDC_PCT_DRIVING, IDC_PCT_EVENT, IDC_PCT_PARKING, IDC_PCT_MANUAL};
  wxRect before[4];
  const int split0[4] = {145, 72, 58, 14};
  for (int i = 0; i < 4; ++i) {
    before[i] = W(bars[i])->GetRect();
    EXPECT_EQ(before[i].width, split0[i]) << i;
  }
  EXPECT_EQ(Text(IDC_STORAGE_SIZE), "2GB");
  Click(IDC_RADIO_SPLIT2);
  const int widths[4] = {87, 58, 130, 14};
  const char* texts[4] = {"30%", "20%", "45%", " 5%"};
  for (int i = 0; i < 4; ++i) {
    wxRect r = W(bars[i])->GetRect();
    EXPECT_EQ(r.width, widths[i]) << i;
    EXPECT_EQ(r.x, before[i].x);
    EXPECT_EQ(r.y, before[i].y);
    EXPECT_EQ(r.height, before[i].height);
    EXPECT_EQ(Text(pct[i]), texts[i]);
  }
  EXPECT_EQ(Get(m_cfg), kBaseCfg);  // the split reaches the file only by a save
  Click(IDC_BUTTON_SAVE);
  EXPECT_EQ(Key("mem_type"), "2");
}

TEST_F(SettingDlgTest, DialogOnScreen) {
  std::string cfg = kBaseCfg;
  cfg.replace(cfg.find("model=L20"), 9, "model=P6_DU");
  Make(cfg, "[bbox]\nuse_cam_flip_ch1=1\n");
  ASSERT_TRUE(uitest::ShowAndWait(m_dlg));
  EXPECT_EQ(Text(IDC_STORAGE_SIZE), "2GB / 6GB");
  EXPECT_EQ(Text(IDC_VIEWER_VERSION), "1.0.0.1");
  EXPECT_EQ(Text(IDC_FIRMWARE), "1.0.1");
  EXPECT_EQ(Text(IDC_MODEL), "P6_DU");
  wxSize client = m_dlg->GetClientSize();
  EXPECT_EQ(client, m_dlg->ConvertDialogToPixels(wxSize(689, 456)));
  // The driving bar is drawn at its share's length, and not beyond it.
  uitest::RepaintNow(m_dlg);
  wxRect bar = W(IDC_BAR_DRIVING)->GetRect();
  EXPECT_EQ(bar.width, 203);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(209));
  wxImage picture = RasterToImage(bitmap.View());
  int y = bar.y + bar.height / 2;
  // A compositing window manager shows the dialog on the screen a moment
  // after it painted (after the window's opening animation).
  wxImage shot;
  uitest::PumpUntil([&] {
    shot = uitest::CaptureClient(m_dlg);
    return shot.IsOk() && shot.GetRed(bar.x + 1, y) == picture.GetRed(0, bar.height / 2) &&
           shot.GetBlue(bar.x + 1, y) == picture.GetBlue(0, bar.height / 2);
  });
  ASSERT_TRUE(shot.IsOk());
  for (int x : {bar.x + 1, bar.x + 100, bar.x + 202}) {
    EXPECT_EQ(shot.GetRed(x, y), picture.GetRed(0, bar.height / 2)) << x;
    EXPECT_EQ(shot.GetBlue(x, y), picture.GetBlue(0, bar.height / 2)) << x;
  }
  EXPECT_NE(shot.GetBlue(bar.x + 210, y), picture.GetBlue(0, bar.height / 2));
  if (const char* dir = std::getenv("VANTEL_SCREENSHOT_DIR"))
    shot.SaveFile(wxString::FromUTF8(dir) + "/settingdlg.png", wxBITMAP_TYPE_PNG);
}

// ---- the password stays out of the logs --------------------------------------------------

TEST_F(SettingDlgTest, TracedRunNeverShowsThePassword) {
  ASSERT_TRUE(DebugTraceEnabled());
  ASSERT_TRUE(WriteAppProfileString("Settings", "FactoryWifiPassword", kFactoryPassword));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Open(kBaseCfg, "[bbox]\nwifi_use=1\n");
  Click(IDC_BUTTON_RESET);
  Type(IDC_EDIT_PASSWORD, kPassword);
  char value[30];
  m_dlg->ParseSettingLine((std::string("wifi_sspw_1= ") + kPassword + "\n").c_str(), value);
  Click(IDC_BUTTON_SAVE);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(m_dlg->IsSaved());
  EXPECT_EQ(Key("wifi_sspw_1"), kPassword);
  EXPECT_NE(err.find("szDefLang = kr"), std::string::npos);  // the trace was on
  for (const char* secret : {kPassword, kFactoryPassword}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(err.find(secret), std::string::npos) << secret;
  }
}

// ---- keys and places on a desktop (bare, or under the window manager VANTEL_TEST_WM) --------

using uitest::UnderWindowManager;
using uitest::WindowManager;

std::string RectText(const wxRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// A left click at a screen point, once the pointer is there.
void ClickAt(const wxPoint& at) {
  wxUIActionSimulator sim;
  sim.MouseMove(at);
  EXPECT_TRUE(uitest::PumpUntil([&] { return wxGetMousePosition() == at; }));
  sim.MouseClick();
  uitest::PumpPending();
}

// A widget's rectangle on the screen from its place in its top-level window
// and that window's place as the server has it.
wxRect ServerRectOf(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, originX = 0, originY = 0;
  if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return wxRect();
  gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
  GtkAllocation alloc;
  gtk_widget_get_allocation(widget, &alloc);
  return wxRect(originX + x, originY + y, alloc.width, alloc.height);
}

wxRect ServerRectOf(wxWindow* control) { return ServerRectOf(static_cast<GtkWidget*>(control->GetHandle())); }

// The scroll bars of a scrolled pane that are shown: the vertical one, then
// the horizontal one.
std::vector<GtkWidget*> ShownScrollBars(wxWindow* pane) {
  std::vector<GtkWidget*> shown;
  GtkWidget* outer = static_cast<GtkWidget*>(pane->GetHandle());
  if (!GTK_IS_SCROLLED_WINDOW(outer)) return shown;
  for (GtkWidget* bar : {gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(outer)),
                         gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(outer))})
    if (bar && gtk_widget_get_visible(bar) && gtk_widget_get_child_visible(bar)) shown.push_back(bar);
  return shown;
}

// The part of a scrolled pane its scroll bars leave uncovered, on the screen.
wxRect ShownPartOf(wxWindow* pane) {
  wxRect shown = ServerRectOf(static_cast<GtkWidget*>(pane->GetConnectWidget()));
  // Scroll bars drawn over the content (overlay scrolling) cover its edges.
  for (GtkWidget* bar : ShownScrollBars(pane)) {
    const wxRect barRect = ServerRectOf(bar);
    if (!barRect.Intersects(shown)) continue;
    if (barRect.height > barRect.width) shown.width = std::min(shown.width, barRect.x - shown.x);
    else shown.height = std::min(shown.height, barRect.y - shown.y);
  }
  return shown;
}

// What the toolkit complains of (its criticals and warnings) while this
// lives; the complaints still reach stderr.
class CToolkitComplaints {
 public:
  CToolkitComplaints() {
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL);
    for (const char* domain : kDomains) m_handlers.push_back(g_log_set_handler(domain, levels, &Record, this));
  }
  ~CToolkitComplaints() {
    for (size_t i = 0; i < m_handlers.size(); ++i) g_log_remove_handler(kDomains[i], m_handlers[i]);
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_text;
  }

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib-GObject"};
  static void Record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    auto* self = static_cast<CToolkitComplaints*>(data);
    {
      std::lock_guard<std::mutex> hold(self->m_lock);
      self->m_text += std::string(domain) + ": " + message + "\n";
    }
    g_log_default_handler(domain, level, message, nullptr);
  }
  std::vector<guint> m_handlers;
  std::mutex m_lock;
  std::string m_text;
};

// A person's drag of a scroll bar's slider to the bar's far end, in steps.
void DragScrollBar(GtkWidget* bar) {
  const wxRect r = ServerRectOf(bar);
  const bool vertical = r.height > r.width;
  // The slider starts at the bar's near end; the pointer stays on the screen.
  const wxPoint from = vertical ? wxPoint(r.x + r.width / 2, r.y + 6) : wxPoint(r.x + 6, r.y + r.height / 2);
  const wxPoint to = vertical ? wxPoint(from.x, r.GetBottom() - 2) : wxPoint(r.GetRight() - 2, from.y);
  wxUIActionSimulator sim;
  auto moveTo = [&](const wxPoint& at) {
    sim.MouseMove(at);
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxGetMousePosition() == at; }));
  };
  moveTo(from);
  sim.MouseDown();
  const int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) moveTo(from + (to - from) * i / kSteps);
  sim.MouseUp();
  uitest::PumpPending();
}

bool IsActiveOnScreen(wxWindow* top) {
  GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
  return widget && gtk_window_is_active(GTK_WINDOW(widget));
}

// The message box on screen (a toolkit dialog of no window of the test's own).
GtkWindow* ShownMessageBox() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WINDOW(l->data);
  g_list_free(all);
  return found;
}

// The pointer onto the message box's upper half (its text, not a button).
void PointAtBox(wxUIActionSimulator& sim) {
  GtkWindow* box = ShownMessageBox();
  if (!box) return;
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(box)), &x, &y);
  sim.MouseMove(x + gtk_widget_get_allocated_width(GTK_WIDGET(box)) / 2,
                y + gtk_widget_get_allocated_height(GTK_WIDGET(box)) / 4);
}

// Steps a person takes while a dialog runs its own loop (and a message box
// of it runs one more): each step waits for what it needs, then acts. A timer
// drives them from inside whichever loop runs; the last step ends the dialog,
// and a step that waits in vain ends the run (onEnd), naming itself.
class CPersonScript {
 public:
  struct tStep {
    const char* what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  CPersonScript(std::vector<tStep> steps, std::function<void()> onEnd)
      : m_steps(std::move(steps)), m_onEnd(std::move(onEnd)) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
  }
  void Start() {
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::ScaledMs(10000));
    m_timer.Start(20);
  }
  size_t Done() const { return m_next; }
  const char* Stuck() const { return m_stuck; }

 private:
  void Tick() {
    if (m_next >= m_steps.size()) return;
    tStep& step = m_steps[m_next];
    if (step.ready()) {
      ++m_next;
      m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::ScaledMs(10000));
      if (m_next == m_steps.size()) m_timer.Stop();
      step.act();
    } else if (std::chrono::steady_clock::now() > m_deadline) {
      m_stuck = step.what;
      m_next = m_steps.size();
      m_timer.Stop();
      // A box still open is answered first; the dialog's own loop ends next.
      if (GtkWindow* box = ShownMessageBox()) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
      wxTheApp->CallAfter(m_onEnd);
    }
  }

  std::vector<tStep> m_steps;
  std::function<void()> m_onEnd;
  wxTimer m_timer;
  size_t m_next = 0;
  const char* m_stuck = nullptr;
  std::chrono::steady_clock::time_point m_deadline;
};

// The message box shown and, under a window manager, the active window.
bool BoxHasKeys() {
  GtkWindow* box = ShownMessageBox();
  return box && (!UnderWindowManager() || gtk_window_is_active(box));
}

// A person's first step to a refused save: once the dialog is open with the
// keys, a 2-letter SSID, then a click on Save.
CPersonScript::tStep RefusedSave(wxWindow* dlg, wxUIActionSimulator& sim) {
  return {"the dialog opens",
          [dlg] { return dlg->IsShownOnScreen() && (!UnderWindowManager() || IsActiveOnScreen(dlg)); },
          [dlg, &sim] {
            static_cast<wxTextCtrl*>(dlg->FindWindow(IDC_EDIT_SSID))->SetValue("ab");
            const wxRect save = dlg->FindWindow(IDC_BUTTON_SAVE)->GetScreenRect();
            sim.MouseMove(save.GetPosition() + save.GetSize() / 2);
            sim.MouseClick();
          }};
}

// The program's main window behind the dialog, as the viewer has it: a
// borderless top-level window that the modal dialog belongs to.
class CStandInMain {
 public:
  CStandInMain() {
    m_window = new wxDialog(nullptr, wxID_ANY, "Vantel 3K", wxPoint(60, 40), wxSize(1100, 690), wxBORDER_NONE);
    wxTheApp->SetTopWindow(m_window);
    uitest::ShowAndWait(m_window);
  }
  ~CStandInMain() {
    wxTheApp->SetTopWindow(nullptr);
    m_window->Destroy();
    uitest::PumpPending();
  }
  wxWindow* Window() const { return m_window; }

 private:
  wxDialog* m_window;
};

// A refused save's box closed with Enter hands the keys back to the dialog:
// Enter again reaches the dialog's focused Save button (another box), not
// another window of the program; the dialog with the user's edits stays open
// through every key meant for a box.
TEST_F(SettingDlgTest, AClosedMessageBoxHandsTheKeysBackToTheDialog) {
  SCOPED_TRACE("window manager " + WindowManager());
  CStandInMain main;
  uiseam::Enable(false);
  Make(kBaseCfg, "");
  wxUIActionSimulator sim;
  auto pointAtBox = [&] {
    // On a bare server the keys follow the pointer.
    if (!UnderWindowManager()) PointAtBox(sim);
  };
  auto dialogHasKeys = [&] {
    return !ShownMessageBox() && m_dlg->IsShown() && (!UnderWindowManager() || IsActiveOnScreen(m_dlg));
  };
  const int kKept = 4711;
  CPersonScript script(
      {RefusedSave(m_dlg, sim),
       {"the refusal's box", BoxHasKeys, [&] {
          pointAtBox();
          sim.Char(WXK_RETURN);
        }},
       {"the keys back to the dialog", dialogHasKeys, [&] { sim.Char(WXK_RETURN); }},
       {"Enter on Save again: another box", BoxHasKeys, [&] {
          pointAtBox();
          sim.Char(WXK_ESCAPE);
        }},
       {"the keys back to the dialog again", dialogHasKeys, [&] { m_dlg->EndModal(kKept); }}},
      [&] {
        if (m_dlg->IsModal()) m_dlg->EndModal(kKept + 1);
      });
  m_dlg->CallAfter([&] { script.Start(); });
  const int result = m_dlg->DoModal();
  EXPECT_EQ(script.Stuck(), nullptr) << "waited in vain for " << script.Stuck();
  EXPECT_EQ(result, kKept) << "the dialog was closed by a key (" << result << ")";
  EXPECT_FALSE(m_dlg->IsSaved());
  EXPECT_EQ(Get(m_cfg), kBaseCfg);
}

// A key held on after it closed the refusal's box (the server repeats it to
// the dialog) closes nothing: it was meant for the box.
TEST_F(SettingDlgTest, AKeyHeldFromTheBoxClosesNothing) {
  SCOPED_TRACE("window manager " + WindowManager());
  CStandInMain main;
  uiseam::Enable(false);
  for (int key : {WXK_ESCAPE, WXK_RETURN}) {
    SCOPED_TRACE(key == WXK_ESCAPE ? "Escape" : "Enter");
    Make(kBaseCfg, "");
    int hooked = 0;  // presses of the key that reached the dialog
    m_dlg->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
      if (event.GetKeyCode() == key) ++hooked;
      event.Skip();
    });
    wxUIActionSimulator sim;
    const int kKept = 4711;
    CPersonScript script(
        {RefusedSave(m_dlg, sim),
         {"the refusal's box", BoxHasKeys,
          [&] {
            if (!UnderWindowManager()) PointAtBox(sim);
            sim.KeyDown(key);
          }},
         {"the key's repeats on the dialog", [&] { return !ShownMessageBox() && hooked >= 3; }, [&] { sim.KeyUp(key); }},
         {"the key let go", [&] { return !ShownMessageBox(); }, [&] { m_dlg->EndModal(kKept); }}},
        [&] {
          if (m_dlg->IsModal()) m_dlg->EndModal(kKept + 1);
        });
    m_dlg->CallAfter([&] { script.Start(); });
    const int result = m_dlg->DoModal();
    sim.KeyUp(key);
    EXPECT_EQ(script.Stuck(), nullptr) << "waited in vain for " << script.Stuck();
    EXPECT_EQ(result, kKept) << "the dialog was closed by the held key (" << result << ")";
    EXPECT_EQ(Get(m_cfg), kBaseCfg);
    m_dlg->Destroy();
    m_dlg = nullptr;
    uitest::PumpPending();
  }
}

// A message box waits for its window's size only after the program has just
// resized the window: a shown dialog with a title bar has its size, and one
// the program resizes has it once the toolkit has laid it out.
TEST_F(SettingDlgTest, TheBoxWaitsOnlyForASizeTheProgramGave) {
  SCOPED_TRACE("window manager " + WindowManager());
  Make(kBaseCfg, "");
  ASSERT_TRUE(uitest::ShowAndWait(m_dlg));
  ASSERT_TRUE(uitest::PumpUntil([&] {
    return gtk_widget_get_allocated_width(static_cast<GtkWidget*>(m_dlg->GetHandle())) == m_dlg->GetClientSize().x;
  }));
  EXPECT_TRUE(WaitForWindowSize(m_dlg, 1000)) << "a dialog that has its size is waited for";
  const wxSize smaller = m_dlg->GetClientSize() - wxSize(40, 30);
  m_dlg->SetClientSize(smaller);
  EXPECT_TRUE(WaitForWindowSize(m_dlg, testtime::ScaledMs(5000))) << "the new size is never laid out";
  EXPECT_EQ(gtk_widget_get_allocated_width(static_cast<GtkWidget*>(m_dlg->GetHandle())), smaller.x);
  EXPECT_EQ(gtk_widget_get_allocated_height(static_cast<GtkWidget*>(m_dlg->GetHandle())), smaller.y);
}

// The dialog lies on the screen's work area, title bar and all, sized down
// where the screen is lower or narrower than the dialog; its controls scroll
// into reach, and Save, scrolled to, saves.
TEST_F(SettingDlgTest, DialogFitsTheWorkArea) {
  SCOPED_TRACE("window manager " + WindowManager());
  CStandInMain main;
  CToolkitComplaints complaints;
  Make(kBaseCfg, "");
  m_dlg->CallAfter([&] {
    const wxRect area = GetWorkArea(m_dlg);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_dlg->IsShownOnScreen() && (!UnderWindowManager() || IsActiveOnScreen(m_dlg)); }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return area.Contains(FrameRectOf(m_dlg)); }))
        << "the work area " << RectText(area) << ", the dialog with its frame " << RectText(FrameRectOf(m_dlg));
    // The scrolled pane the controls lie in, and a control's place in its
    // whole (unscrolled) content.
    wxWindow* content = W(IDC_BUTTON_SAVE)->GetParent();
    wxScrolled<wxPanel>* pane = nullptr;
    for (wxWindow* w = content; w && !pane; w = w->GetParent()) pane = dynamic_cast<wxScrolled<wxPanel>*>(w);
    ASSERT_NE(pane, nullptr);
    auto inContent = [pane](wxWindow* control) {
      wxPoint at = control->GetPosition();
      for (wxWindow* w = control->GetParent(); w != pane; w = w->GetParent()) at += w->GetPosition();
      return pane->CalcUnscrolledPosition(at);
    };
    // The pointer on the vertical scroll bar, as a person reaching for it:
    // scroll bars drawn over the content widen then.
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(pane->GetHandle()));
    if (bar && gtk_widget_get_visible(bar) && gtk_widget_get_child_visible(bar)) {
      const wxRect before = ShownPartOf(pane);
      const wxPoint onBar(before.GetRight() + 2, before.y + before.height / 2);
      wxUIActionSimulator sim;
      sim.MouseMove(onBar);
      EXPECT_TRUE(uitest::PumpUntil([&] {
        int natural = 0;
        gtk_widget_get_preferred_width(bar, nullptr, &natural);
        return wxGetMousePosition() == onBar && (gtk_widget_get_state_flags(bar) & GTK_STATE_FLAG_PRELIGHT) &&
               gtk_widget_get_allocated_width(bar) == natural;
      })) << "the scroll bar never takes the pointer";
    }
    // Each scroll bar dragged to its far end, as a person does, scrolls the
    // controls, the toolkit quiet (below).
    for (GtkWidget* shownBar : ShownScrollBars(pane)) {
      pane->Scroll(0, 0);
      uitest::RepaintNow(m_dlg);
      const wxPoint start = pane->GetViewStart();
      DragScrollBar(shownBar);
      EXPECT_TRUE(uitest::PumpUntil([&] { return pane->GetViewStart() != start; }))
          << "a drag of the scroll bar at " << RectText(ServerRectOf(shownBar)) << " scrolled nothing";
    }
    // Every control and frame can be scrolled into the part of the pane the
    // scroll bars leave, whole, as the server places it: scrolled just far
    // enough to bring its lower right corner into view.
    const wxRect shown = ShownPartOf(pane);
    int unitX = 1, unitY = 1;
    pane->GetScrollPixelsPerUnit(&unitX, &unitY);
    for (wxWindow* child : content->GetChildren()) {
      if (!child->IsShown()) continue;
      const wxRect at(inContent(child), child->GetSize());
      const int needX = at.GetRight() + 1 - shown.width, needY = at.GetBottom() + 1 - shown.height;
      pane->Scroll(needX > 0 ? (needX + unitX - 1) / std::max(unitX, 1) : 0,
                   needY > 0 ? (needY + unitY - 1) / std::max(unitY, 1) : 0);
      uitest::RepaintNow(m_dlg);
      const wxRect r = ServerRectOf(child);
      EXPECT_TRUE(shown.Contains(r) && area.Contains(r))
          << "control " << child->GetId() << " (" << child->GetClassInfo()->GetClassName() << ") at "
          << RectText(r) << ", the pane's shown part " << RectText(shown);
    }
    // Scrolled to its far corner, as a person does with the scroll bars: the
    // pane's last pixels come out from under the bars.
    pane->Scroll(10000, 10000);
    uitest::RepaintNow(m_dlg);
    const wxRect corner = ShownPartOf(pane);
    const wxRect whole(corner.GetPosition() - pane->CalcUnscrolledPosition(wxPoint(0, 0)), pane->GetVirtualSize());
    EXPECT_TRUE(corner.Contains(whole.GetBottomRight()))
        << "the pane's content at " << RectText(whole) << ", its shown part " << RectText(corner);
    const wxRect save = ServerRectOf(W(IDC_BUTTON_SAVE));
    EXPECT_TRUE(corner.Contains(save)) << "Save at " << RectText(save) << ", the pane's shown part " << RectText(corner);
    ClickAt(save.GetPosition() + save.GetSize() / 2);
    if (m_dlg->IsModal()) m_dlg->EndModal(-1);
  });
  m_dlg->DoModal();
  EXPECT_TRUE(m_dlg->IsSaved()) << "Save was out of reach";
  EXPECT_EQ(complaints.Text(), "") << "the toolkit's complaints while the dialog was scrolled";
}

}  // namespace
