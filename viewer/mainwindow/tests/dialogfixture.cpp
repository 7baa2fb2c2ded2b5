/*
 * Helpers for the dialog tests: building a card directory tree and disk image, writing generated
 * recordings, setting the environment, running a dialog's modal loop around a test body, and
 * simulating clicks. Click goes through ClickAt and PointAt, which wait until the pointer has
 * arrived and the display is synced before pressing. RunDialog needs Create to succeed before
 * DoModal; the body runs from CallAfter inside the loop. ShowsOnlyBlack and ShowsPicture share
 * AllBlack, so a pane with no size or off screen makes both false.
 */
#include "dialogfixture.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>

#include "platform/uitest.h"
#include "platform/ui.h"
#include "vistreldlg.h"

namespace dialogtest {

// Returns std::system's raw status; callers treat only 0 as success.
int Sh(const std::string& command) { return std::system(command.c_str()); }

fs::path MakeCardTree(const fs::path& dir) {
  // Clears any earlier tree so every run starts empty; the config folder sits beside root, not
  // inside it.
  fs::remove_all(dir);
  const fs::path root = dir / "root";
  for (const char* c : {"normal", "event", "park", "manual", "saved", "report"})
    fs::create_directories(root / "mov" / c);
  fs::create_directories(root / "cfg");
  fs::create_directories(dir / "vantel");
  return root;
}

bool WriteRecording(const fs::path& path, int channels, int seconds, const fs::path& workDir,
                    bool overListLimit, tRecGenResult* result, int keySeconds) {
  tRecGenOptions o;
  o.nChannels = channels;
  o.nSeconds = seconds;
  o.nFps = 15;
  // The key interval is counted in frames, e.g. 2 seconds at 15 fps gives 30.
  o.nKeyInterval = keySeconds * o.nFps;
  o.strOutput = path.string();
  o.strWorkDir = workDir.string();
  fs::create_directories(workDir);
  fs::create_directories(path.parent_path());
  if (!RecGenWrite(o, result)) return false;
  fs::remove(o.strOutput + ".plan");
  // Pads the file by 1200 KiB after it was written.
  if (overListLimit) fs::resize_file(path, fs::file_size(path) + 1200 * 1024);
  return true;
}

bool WriteCameraSettings(const fs::path& root) {
  return Sh("bash '" VANTEL_SOURCE_DIR "/scripts/demo-card' --settings '" + (root / "cfg").string() + "'") == 0;
}

bool MakeCardImage(const fs::path& root, const std::string& image, int imageMiB) {
  const std::string q = "'" + image + "'";
  // The chain stops at the first failing command; the partition starts at sector 2048, matching
  // the 1 MiB offset, and the file system gets imageMiB minus 4, e.g. 64 gives 60M.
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
  // After the loop returns, the dialog must have been destroyed.
  EXPECT_TRUE(dlg.IsDestroyed());
}

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

std::string Text(const wxRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

void PointAt(wxUIActionSimulator& sim, const wxPoint& at, bool held) {
  sim.MouseMove(at);
  // Unless held, also waits until no window holds the pointer capture.
  EXPECT_TRUE(uitest::PumpUntil([&] { return wxGetMousePosition() == at && (held || !wxWindow::GetCapture()); }))
      << "the pointer did not get to " << at.x << "," << at.y
      << (wxWindow::GetCapture() ? " with no window holding it" : "");
  uitest::SyncDisplay();
  uitest::PumpPending();
}

void ClickAt(const wxPoint& at) {
  wxUIActionSimulator sim;
  PointAt(sim, at);
  sim.MouseClick();
  uitest::PumpPending();
}

void Click(wxWindow* w) {
  const wxRect r = ScreenRect(w);
  // Clicks the centre: a 50x48 control at (1048, 0) is clicked at (1073, 24).
  ClickAt(r.GetPosition() + r.GetSize() / 2);
}

namespace {
// -1 while the window has no size, else 1 when every pixel on screen is black.
int AllBlack(wxWindow* pane) {
  const wxSize size = pane->GetClientSize();
  if (size.x <= 0 || size.y <= 0 || !pane->IsShownOnScreen()) return -1;
  const wxImage shot = uitest::CaptureClient(pane);
  if (!shot.IsOk()) return -1;
  const unsigned char* p = shot.GetData();
  // Checks every byte of the RGB data, so one non-zero channel anywhere gives 0.
  return std::all_of(p, p + (size_t)shot.GetWidth() * shot.GetHeight() * 3,
                     [](unsigned char v) { return v == 0; })
             ? 1
             : 0;
}
}  // namespace

bool ShowsOnlyBlack(wxWindow* pane) { return AllBlack(pane) == 1; }
bool ShowsPicture(wxWindow* pane) { return AllBlack(pane) == 0; }

}  // namespace dialogtest
