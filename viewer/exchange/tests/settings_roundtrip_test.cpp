// The settings exchange with the real settings dialog: a save on a card file
// with CR LF line ends reaches the card as the dialog's normalised text with
// line feeds only, and nothing else on the card changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange_fixtures.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "settingdlg.h"
#include "settingids.h"
#include "settingsexchange.h"
#include "skin.h"

using namespace cardtest;
using namespace exchangetest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(SettingsRoundTrip, TheRealDialogsSaveReachesTheCardNormalised) {
  RegisterSkinBitmaps();
  const std::string dir = FreshDir("roundtrip");
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  const std::string tree = dir + "/tree";
  fs::create_directories(tree + "/cfg");
  fs::create_directories(tree + "/mov/normal");
  std::string cfg =
      "[bbox]\r\nmodel=L20\r\nversion=1.0.1\r\nlanguage=kr\r\nsafe_db_ver=DB_12\r\n"
      "mem_type=0\r\nvolume=60\r\nmotion_sens=1\r\nevent_sens=1\r\n"
      "wifi_ssid_1=cam_ap01\r\nwifi_sspw_1=Tq7_pw9x\r\n";
  // Room for the keys a save adds: the camera's files carry padding too.
  cfg += std::string(2500, ' ') + "\r\n";
  WriteBytes(tree + "/cfg/bbox.cfg", Bytes(cfg));
  WriteBytes(tree + "/cfg/bbox.ini", Bytes("[bbox]\nch1_resol=1920\nch2_resol=1280\n"));
  const std::string image = MakeCard(dir, tree, 4096, 16);
  const auto before = ReadBytes(image);
  const auto blocks = DebugfsBlocks(image, kPartitionOffset, "/cfg/bbox.cfg");
  ASSERT_EQ(blocks.size(), 1u);

  DrivesEnv drives(image);
  TestHost host;
  ASSERT_TRUE(host.OpenCard());
  std::vector<uint8_t> savedCopy;
  CSettingsExchange exchange(host, [&](const char* settings, const char* companion) {
    CSettingDlg dlg(nullptr, settings, companion, nullptr);
    dlg.CallAfter([&] {
      wxCommandEvent click(wxEVT_BUTTON, IDC_BUTTON_SAVE);
      click.SetEventObject(dlg.FindWindow(IDC_BUTTON_SAVE));
      dlg.FindWindow(IDC_BUTTON_SAVE)->GetEventHandler()->ProcessEvent(click);
    });
    dlg.DoModal();
    savedCopy = ReadBytes(settings);
    return dlg.IsSaved();
  });
  bool shown = true;
  EXPECT_TRUE(exchange.OpenSettings(&shown));
  EXPECT_FALSE(shown);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(uiseam::MessageBoxCalls().empty());

  // The card holds the saved copy without CR bytes, cut to the file's size.
  std::vector<uint8_t> expected;
  for (uint8_t c : savedCopy)
    if (c != '\r') expected.push_back(c);
  expected.resize(cfg.size(), 0);
  std::string out;
  Shell("debugfs -R 'cat /cfg/bbox.cfg' " + Q(Spec(image, kPartitionOffset)) + " 2>/dev/null", &out);
  EXPECT_TRUE(Bytes(out) == expected) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("sync_time="), std::string::npos) << out;
  // Only the file's own block changed.
  auto after = ReadBytes(image);
  ASSERT_EQ(after.size(), before.size());
  const size_t at = static_cast<size_t>(kPartitionOffset + blocks[0] * 4096);
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < at || i >= at + 4096) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  std::string fsck;
  EXPECT_TRUE(FsckClean(image, kPartitionOffset, &fsck)) << fsck;
}

}  // namespace
