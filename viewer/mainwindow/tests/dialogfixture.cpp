#include "dialogfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/uitest.h"
#include "platform/ui.h"
#include "vistreldlg.h"

namespace dialogtest {

int Sh(const std::string& command) { return std::system(command.c_str()); }

fs::path MakeCardTree(const fs::path& dir) {
  fs::remove_all(dir);
  const fs::path root = dir / "root";
  for (const char* c : {"normal", "event", "park", "manual", "saved", "report"})
    fs::create_directories(root / "mov" / c);
  fs::create_directories(root / "cfg");
  fs::create_directories(dir / "vantel");
  return root;
}

bool WriteRecording(const fs::path& path, int channels, int seconds, const fs::path& workDir,
                    bool overListLimit, tRecGenResult* result) {
  tRecGenOptions o;
  o.nChannels = channels;
  o.nSeconds = seconds;
  o.nFps = 15;
  o.strOutput = path.string();
  o.strWorkDir = workDir.string();
  fs::create_directories(workDir);
  fs::create_directories(path.parent_path());
  if (!RecGenWrite(o, result)) return false;
  fs::remove(o.strOutput + ".plan");
  if (overListLimit) fs::resize_file(path, fs::file_size(path) + 1200 * 1024);
  return true;
}

bool MakeCardImage(const fs::path& root, const std::string& image, int imageMiB) {
  const std::string q = "'" + image + "'";
  return Sh("truncate -s " + std::to_string(imageMiB) + "M " + q) == 0 &&
         Sh("echo 'start=2048, type=83' | sfdisk -q " + q + " >/dev/null") == 0 &&
         Sh("mke2fs -q -t ext4 -b 1024 -E offset=1048576 -d '" + root.string() + "' " + q + " " +
            std::to_string(imageMiB - 4) + "M") == 0;
}

void UseEnvironment(const fs::path& configHome, const std::string& drives) {
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  setenv("VANTEL_DRIVES", drives.c_str(), 1);
  uiseam::Enable(true);
}

void RunDialog(CVistrelDlg& dlg, const std::function<void()>& body) {
  ASSERT_TRUE(dlg.Create());
  dlg.CallAfter([&] {
    EXPECT_TRUE(uitest::ShowAndWait(&dlg, 10000));
    body();
    if (!dlg.IsDestroyed()) dlg.Close();
  });
  dlg.DoModal();
  EXPECT_TRUE(dlg.IsDestroyed());
}

}  // namespace dialogtest
