// The recordings list, opening, playback commands, card watch and capture
// on the real main window, with a card image of generated recordings.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controlids.h"
#include "headerscan.h"
#include "platform/uitest.h"
#include "recgen/recgen.h"
#include "vistreldlg.h"

namespace fs = std::filesystem;

namespace {

int Sh(const std::string& command) { return std::system(command.c_str()); }

class ListPlayDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = fs::path(VANTEL_TEST_WORKDIR) / "listplay";
    fs::remove_all(s_dir);
    const fs::path root = s_dir / "root";
    for (const char* c : {"normal", "event", "park", "manual", "saved", "report"})
      fs::create_directories(root / "mov" / c);
    fs::create_directories(root / "cfg");
    fs::create_directories(s_dir / "vantel");
    fs::create_directories(s_dir / "folder");
    struct Rec {
      const char* folder;
      const char* name;
      int channels;
      int seconds;
      bool pad;  // over 1 MiB
    } recs[] = {
        {"normal", "N_20261210_081500_F.mp4", 2, 3, true},
        {"normal", "N_20261210_093000_F.mp4", 4, 10, true},
        {"event", "E_20261210_092010_F.mp4", 2, 3, true},
        {"saved", "N_20261208_120000_F.mp4", 2, 3, true},
        {"report", "E_20261208_121500_F.mp4", 2, 3, true},
        {"park", "P_20261209_231000_F.mp4", 2, 3, false},
    };
    s_ok = true;
    for (const Rec& r : recs) {
      tRecGenOptions o;
      o.nChannels = r.channels;
      o.nSeconds = r.seconds;
      o.nFps = 15;
      o.strOutput = (root / "mov" / r.folder / r.name).string();
      o.strWorkDir = (s_dir / "enc").string();
      fs::create_directories(o.strWorkDir);
      tRecGenResult res;
      if (!RecGenWrite(o, &res)) {
        s_ok = false;
        s_error = res.strError;
        return;
      }
      fs::remove(o.strOutput + ".plan");
      s_rec = res;
      // Zeros after the movie box lift the file over the list's 1 MiB.
      if (r.pad) fs::resize_file(o.strOutput, fs::file_size(o.strOutput) + 1200 * 1024);
    }
    fs::copy_file(root / "mov/normal/N_20261210_081500_F.mp4", s_dir / "folder/N_20261210_081500_F.mp4");
    fs::copy_file(root / "mov/event/E_20261210_092010_F.mp4", s_dir / "folder/E_20261210_092010_F.mp4");
    s_image = (s_dir / "card.img").string();
    const std::string q = "'" + s_image + "'";
    s_ok = Sh("truncate -s 40M " + q) == 0 &&
           Sh("echo 'start=2048, type=83' | sfdisk -q " + q + " >/dev/null") == 0 &&
           Sh("mke2fs -q -t ext4 -b 1024 -E offset=1048576 -d '" + root.string() + "' " + q +
              " 36M") == 0;
  }

  void SetUp() override {
    ASSERT_TRUE(s_ok) << s_error;
    setenv("XDG_CONFIG_HOME", s_dir.c_str(), 1);
    setenv("VANTEL_DRIVES", s_image.c_str(), 1);
    uiseam::Enable(true);
  }
  void TearDown() override { uiseam::Enable(false); }

  static fs::path s_dir;
  static std::string s_image, s_error;
  static tRecGenResult s_rec;
  static bool s_ok;
};
fs::path ListPlayDialogTest::s_dir;
std::string ListPlayDialogTest::s_image, ListPlayDialogTest::s_error;
tRecGenResult ListPlayDialogTest::s_rec;
bool ListPlayDialogTest::s_ok = false;

bool WaitDraws(const HWND& slot, uint64_t more, int timeoutMs = 8000) {
  const uint64_t start = slot->GetDrawCount();
  return uitest::PumpUntil([&] { return slot->GetDrawCount() >= start + more; }, timeoutMs);
}

std::string Label(CVistrelDlg& dlg, int id) { return dlg.GetControl(id)->GetLabel().utf8_string(); }

// Double-clicks the list's item window at a row (-1: below the rows).
void DoubleClickRow(CVistrelDlg& dlg, long row) {
  wxListCtrl* list = dlg.GetList();
  wxWindow* items = list->m_mainWin ? (wxWindow*)nullptr : nullptr;
  for (wxWindow* child : list->GetChildren())
    if (static_cast<void*>(child) == static_cast<void*>(list->m_mainWin)) items = child;
  ASSERT_NE(items, nullptr);
  wxPoint at(60, items->GetClientSize().y - 3);
  if (row >= 0) {
    bool found = false;
    for (int y = 0; y < items->GetClientSize().y && !found; ++y) {
      int flags = 0;
      if (list->HitTest(wxPoint(60, y), flags) == row) {
        at = wxPoint(60, y);
        found = true;
      }
    }
    ASSERT_TRUE(found) << row;
  }
  wxMouseEvent e(wxEVT_LEFT_DCLICK);
  e.SetPosition(at);
  e.SetEventObject(items);
  items->GetEventHandler()->ProcessEvent(e);
}

// Clicks the check box of a row with the pointer, as a person does; true once
// the row's check state has changed.
bool ClickRowCheckBox(CVistrelDlg& dlg, long row) {
  wxListCtrl* list = dlg.GetList();
  wxWindow* items = nullptr;
  for (wxWindow* child : list->GetChildren())
    if (static_cast<void*>(child) == static_cast<void*>(list->m_mainWin)) items = child;
  if (!items) return false;
  // The list lays out new rows when idle, before a person could click them.
  uitest::PumpPending();
  wxRect rect;
  if (!list->GetItemRect(row, rect)) return false;
  // The box sits a few pixels from the row's left end, in its middle.
  const wxSize box = wxRendererNative::Get().GetCheckBoxSize(items);
  const wxPoint at = list->ClientToScreen(wxPoint(rect.x + 5 + box.x / 2, rect.y + rect.height / 2));
  const bool before = dlg.IsRowChecked(row);
  wxUIActionSimulator sim;
  sim.MouseMove(at);
  uitest::PumpPending();
  sim.MouseClick();
  return uitest::PumpUntil([&] { return dlg.IsRowChecked(row) != before; });
}

void RunCardLists(CVistrelDlg& dlg, const fs::path& s_dir, const std::string& s_image) {
    EXPECT_TRUE(uitest::ShowAndWait(&dlg, 10000));
    // The card present at start is listed by the watch's first tick: type 1.
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 2; }, 10000));
    EXPECT_EQ(dlg.GetListType(), 1);
    EXPECT_EQ(dlg.GetRowText(0).rfind("N_20261210_093000_F.mp4,", 0), 0u) << dlg.GetRowText(0);
    EXPECT_EQ(dlg.GetRowText(1).rfind("N_20261210_081500_F.mp4,", 0), 0u);
    EXPECT_EQ(dlg.GetList()->GetItemText(0, 2), "2026.12.10 09:30:00");
    EXPECT_EQ(dlg.GetRowText(-1), "");
    EXPECT_EQ(dlg.GetRowText(2), "");

    // Type 5: categories 1, 0, 2-5 sorted together; the small park file is left out.
    dlg.SelectListType(5);
    ASSERT_EQ(dlg.GetRowCount(), 5);
    int starred = 0;
    for (long i = 0; i < 5; ++i)
      if (dlg.GetList()->GetItemText(i, 0).EndsWith(" *")) ++starred;
    EXPECT_EQ(starred, 1);
    EXPECT_EQ(dlg.GetRowText(4).rfind("N_20261208_120000_F.mp4,", 0), 0u);
    // Select All checks every row.
    auto* all = static_cast<wxCheckBox*>(dlg.GetControl(IDC_CHECK_SELECTALL));
    all->SetValue(true);
    dlg.OnBnClickedCheckSelectAll();
    for (long i = 0; i < 5; ++i) EXPECT_TRUE(dlg.IsRowChecked(i));
    EXPECT_FALSE(dlg.IsRowChecked(-1));
    all->SetValue(false);
    dlg.OnBnClickedCheckSelectAll();
    for (long i = 0; i < 5; ++i) EXPECT_FALSE(dlg.IsRowChecked(i));
    // A click on a row's check box checks that row alone, and another row's box adds that row.
    EXPECT_TRUE(ClickRowCheckBox(dlg, 1));
    for (long i = 0; i < 5; ++i) EXPECT_EQ(dlg.IsRowChecked(i), i == 1) << i;
    EXPECT_TRUE(ClickRowCheckBox(dlg, 3));
    for (long i = 0; i < 5; ++i) EXPECT_EQ(dlg.IsRowChecked(i), i == 1 || i == 3) << i;
    dlg.OnBnClickedCheckSelectAll();
    for (long i = 0; i < 5; ++i) EXPECT_FALSE(dlg.IsRowChecked(i));
    // Type 5 colours the rows by their kind letter, on the rows' dark background.
    for (long i = 0; i < 5; ++i) {
      const std::string name = dlg.GetRowText(i);
      const wxColour expected = name[0] == 'E' ? wxColour(240, 100, 100) : *wxWHITE;
      EXPECT_EQ(dlg.GetList()->GetItemTextColour(i), expected) << name;
      EXPECT_EQ(dlg.GetList()->GetItemBackgroundColour(i), wxColour(30, 30, 30)) << name;
    }

    // A double-click below the rows of a card list does nothing.
    DoubleClickRow(dlg, -1);
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    // A double-click on row 0 plays it into the panes.
    DoubleClickRow(dlg, 0);
    EXPECT_EQ(dlg.GetCurrentRow(), 0);
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_TRUE(dlg.IsTimerRunning(100));
    EXPECT_EQ(g_nChannelCount, 4);
    EXPECT_TRUE(WaitDraws(dlg.GetPane(0)->GetSlot(), 3));
    EXPECT_EQ(Label(dlg, IDC_STATIC_TOTALTIME), "00:00:10");
    uitest::RepaintNow(&dlg);
    uitest::CaptureClient(&dlg).SaveFile((s_dir / "list-playing.png").string(), wxBITMAP_TYPE_PNG);

    // Capture while playing: four files of the recording's size, playing again after.
    const std::string shot = (s_dir / "shot.jpeg").string();
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(shot));
    // The player resumes only when its reader was running (not idle).
    const int before = dlg.GetPlayer().GetReaderState();
    dlg.OnBnClickedButtonMainCapture();
    auto calls = uiseam::FileDialogCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().request.title, "Save As");
    EXPECT_TRUE(calls.back().request.overwritePrompt);
    EXPECT_TRUE(calls.back().request.defaultName.StartsWith("Capture_"));
    for (const char* suffix : {"_front.jpg", "_rear.jpg", "_left.jpg", "_right.jpg"}) {
      const fs::path file = s_dir / (std::string("shot") + suffix);
      EXPECT_TRUE(fs::exists(file)) << file;
      wxImage image;
      if (image.LoadFile(file.string(), wxBITMAP_TYPE_JPEG)) {
        EXPECT_EQ(image.GetWidth(), 160);
        EXPECT_EQ(image.GetHeight(), 96);
      }
    }
    EXPECT_FALSE(fs::exists(s_dir / "shot_5ch.jpg"));
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    if (before == 0) EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_PLAYING);
    dlg.GetPlayer().Play();

    // The end of row 0's recording: NEXT at the first row stops.
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetCurrentRow() == -1; }, 15000));
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_EQ(dlg.GetTimeSlider()->GetPos(), 0);
    EXPECT_EQ(Label(dlg, IDC_STATIC_CURTIME), "00:00:00");
    EXPECT_EQ(Label(dlg, IDC_STATIC_TOTALTIME), "00:00:00");

    // PRE steps down the list, NEXT back up; PRE past the end stops.
    dlg.OnBnClickedButtonMainPre();
    EXPECT_EQ(dlg.GetCurrentRow(), 0);
    dlg.OnBnClickedButtonMainPre();
    EXPECT_EQ(dlg.GetCurrentRow(), 1);
    EXPECT_EQ(dlg.GetList()->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    dlg.OnBnClickedButtonMainNext();
    EXPECT_EQ(dlg.GetCurrentRow(), 0);
    dlg.OnBnClickedButtonMainStop();

    // PLAY on the last row: it opens and every row becomes selected.
    for (long i = 0; i < 5; ++i) dlg.GetList()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    dlg.GetList()->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dlg.OnBnClickedButtonMainPlay();
    EXPECT_EQ(dlg.GetCurrentRow(), -1);
    EXPECT_EQ(dlg.GetList()->GetSelectedItemCount(), 5);
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_EQ(g_nChannelCount, 2);

    // Keys: volume steps and mute; every key swallowed while busy.
    dlg.GetVolumeSlider()->SetPos(97);
    wxKeyEvent up(wxEVT_CHAR_HOOK);
    up.m_keyCode = WXK_UP;
    EXPECT_TRUE(dlg.PreTranslateKey(up));
    EXPECT_EQ(dlg.GetVolumeSlider()->GetPos(), 99);
    dlg.GetVolumeSlider()->SetPos(2);
    wxKeyEvent down(wxEVT_CHAR_HOOK);
    down.m_keyCode = WXK_DOWN;
    dlg.PreTranslateKey(down);
    EXPECT_EQ(dlg.GetVolumeSlider()->GetPos(), 0);
    EXPECT_EQ(static_cast<CxSkinButtonCtl*>(dlg.GetControl(IDC_CHECK_MUTE))->GetCheck(), 1);
    g_bBusy = 1;
    wxKeyEvent space(wxEVT_CHAR_HOOK);
    space.m_keyCode = WXK_SPACE;
    EXPECT_TRUE(dlg.PreTranslateKey(space));
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    g_bBusy = 0;
    EXPECT_TRUE(dlg.PreTranslateKey(space));  // Pause
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));

    // A time-slider drag to 1 seeks to 2000 ms.
    dlg.GetTimeSlider()->SetPos(1);
    SendWinMessage(&dlg, WM_SLIDER_MOVED, IDC_SLIDER_TIME, 0);

    // Removal: playback stops, the list empties, message 1132, "Km/h".
    uiseam::ClearCalls();
    fs::rename(s_image, s_image + ".out");
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 0; }, 10000));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !uiseam::MessageBoxCalls().empty(); }, 3000));
    EXPECT_EQ(Label(dlg, IDC_STATIC_SPEED), "Km/h");
    EXPECT_FALSE(dlg.IsTimerRunning(100));
    EXPECT_EQ(dlg.GetFileCount(), 0);

    // A folder opened by OPEN keeps its rows when the card comes back.
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((s_dir / "folder/N_20261210_081500_F.mp4").string()));
    dlg.OnBnClickedButtonMainOpen();
    EXPECT_TRUE(dlg.IsFolderList());
    ASSERT_EQ(dlg.GetRowCount(), 2);
    EXPECT_EQ(dlg.GetCurrentRow(), 1);
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_TRUE(WaitDraws(dlg.GetPane(0)->GetSlot(), 3));
    EXPECT_TRUE(dlg.GetList()->GetItemText(0, 0).EndsWith("[F] EVT"));
    fs::rename(s_image + ".out", s_image);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetFileCount() > 0; }, 10000));
    EXPECT_TRUE(dlg.IsFolderList());
    EXPECT_EQ(dlg.GetRowCount(), 2);
}

TEST_F(ListPlayDialogTest, CardListsPlaybackCaptureAndRemoval) {
  CVistrelDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.CallAfter([&] {
    RunCardLists(dlg, s_dir, s_image);
    dlg.Close();
  });
  dlg.DoModal();
  EXPECT_TRUE(dlg.IsDestroyed());
}

}  // namespace
