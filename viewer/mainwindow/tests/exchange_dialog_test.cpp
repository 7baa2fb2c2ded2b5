// The main window's export and settings buttons on a card image: the real
// export driver writes the checked recording into the chosen folder, and the
// settings button edits the card's settings file through the real exchange.
#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "controlids.h"
#include "dialogfixture.h"
#include "langstrings.h"
#include "platform/profile.h"
#include "platform/uitest.h"
#include "vistreldlg.h"
#include "platform/testtime.h"

namespace fs = std::filesystem;
using namespace dialogtest;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char kSettings[] = "[bbox]\r\nmodel=P6\r\nvolume=3\r\n";

class ExchangeDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = fs::path(VANTEL_TEST_WORKDIR) / "exchange";
    const fs::path root = MakeCardTree(s_dir);
    fs::create_directories(s_dir / "out");
    s_recording = root / "mov/normal/N_20261210_081500_F.mp4";
    tRecGenResult res;
    s_ok = WriteRecording(s_recording, 2, 2, s_dir / "enc", true, &res);
    s_error = res.strError;
    if (!s_ok) return;
    // The settings file padded to a size the saved text fits.
    std::string cfg = kSettings;
    cfg.resize(600, '\n');
    std::ofstream(root / "cfg/bbox.cfg", std::ios::binary) << cfg;
    std::ofstream(root / "cfg/bbox.ini", std::ios::binary) << "[bbox]\nplatform=W288\n";
    s_image = (s_dir / "card.img").string();
    s_ok = MakeCardImage(root, s_image, 24);
  }

  void SetUp() override {
    ASSERT_TRUE(s_ok) << s_error;
    UseEnvironment(s_dir, s_image);
  }
  void TearDown() override {
    uiseam::Enable(false);
    SetSettingDialogRunner(nullptr);
  }

  // Runs the dialog's loop with the card listed; body runs inside it.
  void Run(const std::function<void(CVistrelDlg&)>& body) {
    CVistrelDlg dlg;
    RunDialog(dlg, [&] {
      // The watch's first tick lists the card.
      if (uitest::PumpUntil([&] { return dlg.GetRowCount() == 1; }, 10000))
        body(dlg);
      else
        ADD_FAILURE() << "the card was not listed";
    });
  }

  static std::string Cat(const std::string& file) {
    const fs::path out = s_dir / "cat.out";
    fs::remove(out);
    Sh("debugfs -R 'cat " + file + "' '" + s_image + "?offset=1048576' >'" + out.string() + "' 2>/dev/null");
    return ReadFile(out);
  }

  static fs::path s_dir, s_recording;
  static std::string s_image, s_error;
  static bool s_ok;
};
fs::path ExchangeDialogTest::s_dir, ExchangeDialogTest::s_recording;
std::string ExchangeDialogTest::s_image, ExchangeDialogTest::s_error;
bool ExchangeDialogTest::s_ok = false;

// One window for the whole card: the watch lists a card once per run. The
// last step closes it during an export.
TEST_F(ExchangeDialogTest, ExportDownChAndSettingsOnTheCard) {
  const fs::path out = s_dir / "out";
  const fs::path exported = out / "N_20261210_081500_F.mp4";
  const fs::path later = s_dir / "later";
  fs::create_directories(later);
  std::string seenText;
  bool seenCompanion = false;
  int runs = 0;
  SetSettingDialogRunner([&](const char* settingsPath, const char* companionPath) {
    ++runs;
    seenText = ReadFile(settingsPath);
    seenCompanion = fs::exists(companionPath);
    std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << "[bbox]\r\nmodel=P7\r\nvolume=3\r\n";
    return true;
  });
  Run([&](CVistrelDlg& dlg) {
    // FileDownload with nothing checked: no folder asked, one message.
    uiseam::ClearCalls();
    wxCommandEvent download(wxEVT_BUTTON, IDC_BUTTON_FILEDOWNLOAD);
    dlg.GetControl(IDC_BUTTON_FILEDOWNLOAD)->GetEventHandler()->ProcessEvent(download);
    EXPECT_EQ(uiseam::MessageBoxCalls().size(), 1u);
    EXPECT_TRUE(uiseam::FileDialogCalls().empty());

    // Row 0 checked, the folder answered: the real driver exports it.
    uiseam::ClearCalls();
    dlg.GetList()->CheckItem(0, true);
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(out.string()));
    dlg.GetControl(IDC_BUTTON_FILEDOWNLOAD)->GetEventHandler()->ProcessEvent(download);
    const auto calls = uiseam::FileDialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.kind, FILEDLG_FOLDER);
    EXPECT_FALSE(calls[0].request.title.empty());
    EXPECT_TRUE(uitest::PumpUntil([&] { return g_bBusy == 0 && fs::exists(exported); }, 20000));
    uitest::PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(dlg.GetTitle().StartsWith("Make File 000/001 [N_20261210_081500_F.mp4]")) << dlg.GetTitle();
    EXPECT_TRUE(uiseam::MessageBoxCalls().empty());
    EXPECT_EQ(GetAppProfileString("Info", "TargetFolder", ""), out.string());

    // "Down CH" steps through the card's channels and back to all.
    CExportDriver& driver = dlg.GetExportDriver();
    const int channels = driver.m_nCardChannelCount;
    wxCommandEvent downCh(wxEVT_BUTTON, IDC_BUTTON_DOWNCH);
    for (int i = 1; i <= channels + 1; ++i) {
      dlg.GetControl(IDC_BUTTON_DOWNCH)->GetEventHandler()->ProcessEvent(downCh);
      EXPECT_EQ(driver.m_nDownloadChannel, i > channels ? 0 : i) << i;
    }

    // The settings button: the exchange copies the card's files, the
    // (stand-in) dialog saves, the text reaches the card; no message.
    uiseam::ClearCalls();
    wxCommandEvent setting(wxEVT_BUTTON, IDC_BUTTON_MAIN_SETTING);
    dlg.GetControl(IDC_BUTTON_MAIN_SETTING)->GetEventHandler()->ProcessEvent(setting);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(uiseam::MessageBoxCalls().empty());

    // The card goes away: nothing to copy, no dialog, message 1119.
    fs::rename(s_image, s_image + ".out");
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 0; }, 10000));
    uitest::PumpUntil([&] { return !uiseam::MessageBoxCalls().empty(); }, 3000);
    uiseam::ClearCalls();
    dlg.OnBnClickedButtonMainSetting();
    EXPECT_EQ(runs, 1);
    const auto boxes = uiseam::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadLangString(g_hLangModule, IDS_NO_SETTINGS_ON_PATH));
    fs::rename(s_image + ".out", s_image);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 1; }, 10000));

    // The card is found again while the settings dialog is open: the
    // arrival lists the card and reads its channel count, and the dialog's
    // edits still reach the card.
    const std::string writeFailed = LoadLangString(g_hLangModule, IDS_WRITE_FAILED).utf8_string();
    auto texts = [] {
      std::vector<std::string> out;
      for (const auto& box : uiseam::MessageBoxCalls()) out.push_back(box.text.utf8_string());
      return out;
    };
    const std::string noCard = LoadLangString(g_hLangModule, IDS_CARD_NOT_FOUND).utf8_string();
    SetSettingDialogRunner([&](const char* settingsPath, const char*) {
      ++runs;
      fs::rename(s_image, s_image + ".out");
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 0; }, 10000));
      fs::rename(s_image + ".out", s_image);
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 1; }, 10000));
      std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << "[bbox]\r\nmodel=P8\r\nvolume=3\r\n";
      return true;
    });
    uiseam::ClearCalls();
    dlg.OnBnClickedButtonMainSetting();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(texts(), std::vector<std::string>{noCard});  // the removal's, none from the save
    EXPECT_EQ(Cat("/cfg/bbox.cfg").substr(0, 25), "[bbox]\nmodel=P8\nvolume=3\n");

    // Another card renamed over the image while the dialog is open: the path
    // never disappears, yet the watch sees a removal and then the new card,
    // and the save is refused before anything is written to either card.
    const std::string other = (s_dir / "other.img").string();
    ASSERT_TRUE(MakeCardImage(s_dir / "root", other, 24));
    const std::string otherBytes = ReadFile(other);
    ASSERT_EQ(link(s_image.c_str(), (s_image + ".held").c_str()), 0);
    SetSettingDialogRunner([&](const char* settingsPath, const char*) {
      ++runs;
      fs::rename(other, s_image);
      EXPECT_TRUE(uitest::PumpUntil([&] { return !uiseam::MessageBoxCalls().empty(); }, 10000));
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 1; }, 10000));
      std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << "[bbox]\r\nmodel=P9\r\nvolume=3\r\n";
      return true;
    });
    uiseam::ClearCalls();
    dlg.OnBnClickedButtonMainSetting();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(texts(), (std::vector<std::string>{noCard, writeFailed}));
    EXPECT_TRUE(ReadFile(s_image) == otherBytes);
    // The first card back in its place, untouched by the refused save.
    fs::rename(s_image + ".held", s_image);
    EXPECT_EQ(Cat("/cfg/bbox.cfg").substr(0, 25), "[bbox]\nmodel=P8\nvolume=3\n");
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 0; }, 10000));
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 1; }, 10000));

    // A close during an export: the close button is refused while busy, the
    // window's close returns once the worker has seen the flag clear.
    std::atomic<bool> inRun{false};
    driver.SetRunHook([&](int, uint64_t) {
      inRun = true;
      for (int i = 0; i < testtime::ScaledMs(10000) / 10 && g_bBusy; ++i) usleep(10000);
    });
    uiseam::ClearCalls();
    dlg.GetList()->CheckItem(0, true);
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(later.string()));
    dlg.GetControl(IDC_BUTTON_FILEDOWNLOAD)->GetEventHandler()->ProcessEvent(download);
    ASSERT_TRUE(uitest::PumpUntil([&] { return inRun.load(); }, 10000));
    dlg.OnBnClickedButtonMainClose();
    EXPECT_FALSE(dlg.IsDestroyed());
    EXPECT_TRUE(uiseam::MessageBoxCalls().empty());
    dlg.Close();
    EXPECT_TRUE(dlg.IsDestroyed());
    EXPECT_EQ(g_bBusy.load(), 0);
  });
  // The interrupted export left nothing behind.
  EXPECT_TRUE(fs::is_empty(later));
  // An intact recording exported whole is its bytes on the card; nothing else is left.
  ASSERT_TRUE(fs::exists(exported));
  EXPECT_TRUE(ReadFile(exported) == ReadFile(s_recording));
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_EQ(entry.path(), exported) << "left behind: " << entry.path();
  // The next window starts with the folder chosen last.
  CVistrelDlg next;
  EXPECT_EQ(next.GetExportDriver().m_strTargetFolder, later.string());

  EXPECT_EQ(seenText.substr(0, sizeof kSettings - 1), kSettings);
  EXPECT_TRUE(seenCompanion);
  // The card holds the saved text without CR, then zeros up to the file's size.
  const std::string card = Cat("/cfg/bbox.cfg");
  ASSERT_EQ(card.size(), 600u);
  EXPECT_EQ(card.substr(0, 25), "[bbox]\nmodel=P8\nvolume=3\n");
  EXPECT_EQ(card.find_first_not_of('\0', 25), std::string::npos);
  EXPECT_EQ(Sh("e2fsck -fn '" + s_image + "?offset=1048576' >/dev/null 2>&1"), 0);
}

}  // namespace
