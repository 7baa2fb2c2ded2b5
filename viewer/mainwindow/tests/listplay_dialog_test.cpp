// The recordings list, opening, playback commands, card watch and capture
// on the real main window, with a card image of generated recordings.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "controlids.h"
#include "dialogfixture.h"
#include "headerscan.h"
#include "demuxer/recscan.h"
#include "platform/testtime.h"
#include "platform/uitest.h"
#include "vistreldlg.h"

namespace fs = std::filesystem;
using namespace dialogtest;

// Set by the window's card watch.
extern std::atomic<unsigned char> g_bCardPresent;

namespace {

// The five-channel recording, kept off the card.
const char kFive[] = "N_20261211_080000_F.mp4";
// A long two-channel recording in a folder of its own.
const char kTwo[] = "N_20261211_090000_F.mp4";

class ListPlayDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = fs::path(VANTEL_TEST_WORKDIR) / "listplay";
    const fs::path root = MakeCardTree(s_dir);
    fs::create_directories(s_dir / "folder");
    struct Rec {
      fs::path path;
      int channels;
      int seconds;
      bool pad;  // over 1 MiB
    } recs[] = {
        {root / "mov/normal/N_20261210_081500_F.mp4", 2, 3, true},
        // Long enough that it is still being read after the waits for its
        // first pictures, however slowly they come.
        {root / "mov/normal/N_20261210_093000_F.mp4", 4, 40, true},
        {root / "mov/event/E_20261210_092010_F.mp4", 2, 3, true},
        {root / "mov/saved/N_20261208_120000_F.mp4", 2, 3, true},
        {root / "mov/report/E_20261208_121500_F.mp4", 2, 3, true},
        {root / "mov/park/P_20261209_231000_F.mp4", 2, 3, false},
        {s_dir / "five" / kFive, 5, 30, false},
        {s_dir / "two" / kTwo, 2, 30, false},
    };
    s_ok = true;
    for (const Rec& r : recs) {
      tRecGenResult res;
      if (!WriteRecording(r.path, r.channels, r.seconds, s_dir / "enc", r.pad, &res)) {
        s_ok = false;
        s_error = res.strError;
        return;
      }
    }
    fs::copy_file(root / "mov/normal/N_20261210_081500_F.mp4", s_dir / "folder/N_20261210_081500_F.mp4");
    fs::copy_file(root / "mov/event/E_20261210_092010_F.mp4", s_dir / "folder/E_20261210_092010_F.mp4");
    s_image = (s_dir / "card.img").string();
    s_ok = MakeCardImage(root, s_image, 40);
  }

  void SetUp() override {
    ASSERT_TRUE(s_ok) << s_error;
    UseEnvironment(s_dir, s_image);
  }
  void TearDown() override { uiseam::Enable(false); }

  // No card in any drive, none believed present: folder lists only.
  void WithoutCard() {
    g_bCardPresent = 0;
    setenv("VANTEL_DRIVES", (s_dir / "no-card.img").c_str(), 1);
  }

  static fs::path s_dir;
  static std::string s_image, s_error;
  static bool s_ok;
};
fs::path ListPlayDialogTest::s_dir;
std::string ListPlayDialogTest::s_image, ListPlayDialogTest::s_error;
bool ListPlayDialogTest::s_ok = false;

// What a folder may hold beside recordings. Files are hard links to real
// recordings, so that only the name decides.
enum class eEntry { SmallFile, LargeFile, Fifo, Folder, LinkToFile, LinkToFolder, DanglingLink };
struct tFolderEntry {
  const char* name;
  eEntry kind;
  const char* listedAs;  // the row's kind, "" when OPEN leaves it out
};
// In the list's order (newest first, names without a time last).
const tFolderEntry kFolderEntries[] = {
    {"P_20261211_110000_F.mp4", eEntry::LinkToFile, "[F] PAK"},
    {"N_20261211_100000_F.mp4", eEntry::LargeFile, "[F] REC"},
    // Under 1 MiB: a folder list keeps every size.
    {"E_20261211_090000_F.mp4", eEntry::SmallFile, "[F] EVT"},
    // Any name holding "mp4".
    {"M_20261211_080000_F.mp4.part", eEntry::SmallFile, "[F] MAN"},
    {"x.mp4", eEntry::SmallFile, " [F] ETC"},
    {"N_20261211_120000_F.mp4", eEntry::Fifo, ""},
    {"N_20261211_130000_F.mp4", eEntry::Folder, ""},
    {"N_20261211_140000_F.mp4", eEntry::LinkToFolder, ""},
    {"N_20261211_150000_F.mp4", eEntry::DanglingLink, ""},
    {"A_B.mp4", eEntry::SmallFile, ""},
    {"a_b.mp4", eEntry::SmallFile, ""},
    {"N_20261211_160000_B.mp4", eEntry::LargeFile, ""},
    {"clip.MP4", eEntry::SmallFile, ""},
    {"notes.txt", eEntry::SmallFile, ""},
};

// Opens the writing end of a FIFO whenever something holds its reading end:
// an open for reading, which would wait for ever, is seen and released.
class FifoReaderWatch {
 public:
  explicit FifoReaderWatch(const fs::path& fifo)
      : m_thread([this, fifo] {
          while (!m_stop) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
              m_opened = true;
              close(fd);
            }
            usleep(2000);
          }
        }) {}
  ~FifoReaderWatch() {
    m_stop = true;
    m_thread.join();
  }
  bool Opened() const { return m_opened; }

 private:
  std::atomic<bool> m_stop{false}, m_opened{false};
  std::thread m_thread;
};

bool WaitDraws(const HWND& slot, uint64_t more, int timeoutMs = 8000) {
  const uint64_t start = slot->GetDrawCount();
  return uitest::PumpUntil([&] { return slot->GetDrawCount() >= start + more; }, timeoutMs);
}

// Waits until every one of the slots has drawn `more` pictures since the call:
// a capture writes the pictures of all the channels it names.
bool WaitAllDraw(const std::vector<HWND>& slots, uint64_t more, int timeoutMs = 8000) {
  std::vector<uint64_t> start;
  for (const HWND& slot : slots) start.push_back(slot->GetDrawCount());
  return uitest::PumpUntil([&] {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i]->GetDrawCount() < start[i] + more) return false;
    return true;
  }, timeoutMs);
}

std::vector<HWND> PaneSlots(CVistrelDlg& dlg, int panes) {
  std::vector<HWND> slots;
  for (int k = 0; k < panes; ++k) slots.push_back(dlg.GetPane(k)->GetSlot());
  return slots;
}

std::string Label(CVistrelDlg& dlg, int id) { return dlg.GetControl(id)->GetLabel().utf8_string(); }

// Captures through the capture button into base + ".jpeg": the user is asked
// where with an overwrite prompt, and the first `pictures` channels are
// written beside it at the recording's size, the others not.
void CaptureInto(CVistrelDlg& dlg, const fs::path& base, int pictures) {
  static const char* const kSuffixes[5] = {"_front.jpg", "_rear.jpg", "_left.jpg", "_right.jpg",
                                           "_5ch.jpg"};
  const size_t asked = uiseam::FileDialogCalls().size();
  uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(base.string() + ".jpeg"));
  dlg.OnBnClickedButtonMainCapture();
  const auto calls = uiseam::FileDialogCalls();
  ASSERT_EQ(calls.size(), asked + 1) << "the capture did not ask where to save";
  EXPECT_EQ(calls.back().request.kind, FILEDLG_SAVE);
  EXPECT_EQ(calls.back().request.title, "Save As");
  EXPECT_TRUE(calls.back().request.overwritePrompt);
  EXPECT_TRUE(calls.back().request.defaultName.StartsWith("Capture_"));
  for (int c = 0; c < 5; ++c) {
    const fs::path file = base.string() + kSuffixes[c];
    if (c >= pictures) {
      EXPECT_FALSE(fs::exists(file)) << file;
      continue;
    }
    wxImage image;
    EXPECT_TRUE(fs::exists(file) && image.LoadFile(file.string(), wxBITMAP_TYPE_JPEG)) << file;
    if (image.IsOk()) {
      EXPECT_EQ(image.GetWidth(), 160) << file;
      EXPECT_EQ(image.GetHeight(), 96) << file;
    }
  }
}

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
    auto* all = static_cast<CCheckBoxCtl*>(dlg.GetControl(IDC_CHECK_SELECTALL));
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
    EXPECT_TRUE(WaitAllDraw(PaneSlots(dlg, 4), 3));
    EXPECT_EQ(Label(dlg, IDC_STATIC_TOTALTIME), "00:00:40");
    uitest::RepaintNow(&dlg);
    uitest::CaptureClient(&dlg).SaveFile((s_dir / "list-playing.png").string(), wxBITMAP_TYPE_PNG);

    // PAUSE at once: the panes have just begun (three pictures each) and the
    // reader runs at most 3 s ahead of the clock, so it is idle inside the recording.
    dlg.OnButtonMainPause();
    ASSERT_EQ(dlg.GetPlayer().GetReaderState(), E2W_READER_IDLE);
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));

    // Capture while paused: four files of the recording's size; still paused after.
    CaptureInto(dlg, s_dir / "paused", 4);
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_STOPPED);

    // PLAY resumes; capture while the reader runs again: playing again after.
    dlg.OnBnClickedButtonMainPlay();
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return dlg.GetPlayer().GetReaderState() == E2W_READER_RUNNING; }, 15000));
    CaptureInto(dlg, s_dir / "shot", 4);
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_PLAYING);

    // A time-slider drag to 37 s; the end of row 0's recording: NEXT at the first row stops.
    dlg.GetTimeSlider()->SetPos(36);
    SendWinMessage(&dlg, WM_SLIDER_MOVED, IDC_SLIDER_TIME, 36);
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

    // PLAY on the last row: it opens and stays the current row, alone selected.
    for (long i = 0; i < 5; ++i) dlg.GetList()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    dlg.GetList()->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dlg.OnBnClickedButtonMainPlay();
    EXPECT_EQ(dlg.GetCurrentRow(), 4);
    EXPECT_EQ(dlg.GetList()->GetSelectedItemCount(), 1);
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    EXPECT_EQ(g_nChannelCount, 2);
    // Pause acts once the reader's thread has taken the play request.
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetPlayer().GetReaderState() == E2W_READER_RUNNING; }));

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

    // A time-slider drag to 1 seeks to 2000 ms: the paused clock goes there at
    // once (a picture drawn at the new place may add a frame), and the time shown follows.
    dlg.GetTimeSlider()->SetPos(1);
    SendWinMessage(&dlg, WM_SLIDER_MOVED, IDC_SLIDER_TIME, 1);
    EXPECT_GE(dlg.GetPlayer().GetPlayTimeMs(), 2000);
    EXPECT_LT(dlg.GetPlayer().GetPlayTimeMs(), 2500);
    EXPECT_TRUE(uitest::PumpUntil([&] { return Label(dlg, IDC_STATIC_CURTIME) == "00:00:02"; }))
        << Label(dlg, IDC_STATIC_CURTIME);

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
  RunDialog(dlg, [&] { RunCardLists(dlg, s_dir, s_image); });
}

// A five-channel recording opened from a folder: capture writes the fifth
// channel too while its window is shown, and only then.
TEST_F(ListPlayDialogTest, CaptureWritesTheFifthChannelWhileItsWindowShows) {
  WithoutCard();
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((s_dir / "five" / kFive).string()));
    dlg.OnBnClickedButtonMainOpen();
    ASSERT_EQ(dlg.GetRowCount(), 1);
    EXPECT_EQ(dlg.GetCurrentRow(), 0);
    EXPECT_EQ(g_nChannelCount, 5);
    EXPECT_TRUE(dlg.GetControl(IDC_BUTTON_CHEXT)->IsEnabled());
    CCHExtDlg* ext = dlg.GetChExtDlg();
    ASSERT_NE(ext, nullptr);
    // Room on the left for the window docked there.
    dlg.Move(ext->GetSize().x, 0);
    uitest::PumpPending();
    dlg.OnBnClickedButtonChExt();
    ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    std::vector<HWND> slots = PaneSlots(dlg, 4);
    slots.push_back(ext->GetVideoWnd());
    EXPECT_TRUE(WaitAllDraw(slots, 3));
    // Paused well inside the 30 s recording: the panes have just begun.
    dlg.OnButtonMainPause();
    ASSERT_EQ(dlg.GetPlayer().GetReaderState(), E2W_READER_IDLE);
    uitest::RepaintNow(ext);
    uitest::CaptureClient(ext).SaveFile((s_dir / "fifth-window.png").string(), wxBITMAP_TYPE_PNG);

    CaptureInto(dlg, s_dir / "five", 5);
    EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));

    // CH_EXT again hides the window: four pictures, no "_5ch.jpg".
    dlg.OnBnClickedButtonChExt();
    EXPECT_FALSE(ext->IsShown());
    CaptureInto(dlg, s_dir / "hidden", 4);
    EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_STOPPED);
  });
}

bool Black(const HWND& slot) {
  CFrameSlot::Canvas canvas(*slot);
  const uint8_t* p = canvas.Data();
  return std::all_of(p, p + (size_t)canvas.Stride() * canvas.Height(), [](uint8_t v) { return v == 0; });
}

// A recording with fewer channels than the last one leaves nothing of it:
// the panes it does not use are black, in the main window, in the fifth
// channel's window and in full screen, and a capture writes only the
// channels that have a picture of the open recording.
TEST_F(ListPlayDialogTest, ANewRecordingKeepsNoPictureOfTheLastOne) {
  WithoutCard();
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    CCHExtDlg* ext = dlg.GetChExtDlg();
    ASSERT_NE(ext, nullptr);
    auto open = [&](const fs::path& file) {
      uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(file.string()));
      dlg.OnBnClickedButtonMainOpen();
      // Its reader takes the play request on its own thread.
      EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetPlayer().GetReaderState() == E2W_READER_RUNNING; }))
          << file;
    };
    auto pane = [&](int k) { return dlg.GetPane(k)->GetSlot(); };

    // Five channels, the fifth in its window.
    open(s_dir / "five" / kFive);
    dlg.Move(ext->GetSize().x, 0);
    uitest::PumpPending();
    dlg.OnBnClickedButtonChExt();
    ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(WaitDraws(pane(k), 2)) << k;
    EXPECT_TRUE(WaitDraws(ext->GetVideoWnd(), 2));

    // Two channels: the other panes go black, the fifth window goes away
    // (black, for when it shows again).
    open(s_dir / "two" / kTwo);
    EXPECT_EQ(g_nChannelCount, 2);
    EXPECT_TRUE(WaitDraws(pane(0), 2));
    EXPECT_TRUE(WaitDraws(pane(1), 2));
    dlg.OnButtonMainPause();
    EXPECT_TRUE(Black(pane(2)));
    EXPECT_TRUE(Black(pane(3)));
    EXPECT_FALSE(ext->IsShown());
    EXPECT_TRUE(Black(ext->GetVideoWnd()));
    EXPECT_TRUE(uitest::PumpUntil([&] { return ShowsOnlyBlack(dlg.GetPane(2)); }))
        << "the unused pane still shows a picture";
    CaptureInto(dlg, s_dir / "two-after-five", 2);

    // Five channels again, the fifth shown and enlarged to full screen; then two.
    open(s_dir / "five" / kFive);
    dlg.OnBnClickedButtonChExt();
    ASSERT_TRUE(uitest::PumpUntil([&] { return ext->IsShownOnScreen(); }));
    EXPECT_TRUE(WaitDraws(ext->GetVideoWnd(), 2));
    PostWinMessage(&dlg, WM_CHEXT_FULLSCREEN, 0, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetViewState().nScreenMode == 2; }));
    EXPECT_TRUE(WaitDraws(pane(4), 2));
    open(s_dir / "two" / kTwo);
    dlg.OnButtonMainPause();
    EXPECT_TRUE(Black(pane(4)));
    EXPECT_TRUE(Black(ext->GetVideoWnd()));
    // The recording has no fifth channel to fill the screen with: the four panes.
    EXPECT_EQ(dlg.GetViewState().nMainView, VIEW_QUAD);
    EXPECT_FALSE(dlg.GetPane(4)->IsShown());
    // Back to the window: the fifth window stays away.
    dlg.OnBnClickedButtonMainRestoreSize();
    uitest::PumpPending();
    EXPECT_FALSE(ext->IsShown());
  });
}

// OPEN on a folder lists the regular files (links followed) whose names hold
// "mp4" and not "_B." or "_b.", newest first; the FIFO is never opened.
TEST_F(ListPlayDialogTest, FolderListKeepsRecordingNamesOnly) {
  WithoutCard();
  const fs::path dir = s_dir / "names";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path small = s_dir / "root/mov/park/P_20261209_231000_F.mp4";
  const fs::path large = s_dir / "root/mov/normal/N_20261210_081500_F.mp4";
  ASSERT_LT(fs::file_size(small), 1024u * 1024u);
  ASSERT_GT(fs::file_size(large), 1024u * 1024u);
  fs::path fifo;
  for (const tFolderEntry& e : kFolderEntries) {
    const fs::path at = dir / e.name;
    switch (e.kind) {
      case eEntry::SmallFile: fs::create_hard_link(small, at); break;
      case eEntry::LargeFile: fs::create_hard_link(large, at); break;
      case eEntry::Fifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
        fifo = at;
        break;
      case eEntry::Folder: fs::create_directory(at); break;
      case eEntry::LinkToFile: fs::create_symlink(large, at); break;
      case eEntry::LinkToFolder: fs::create_directory_symlink(s_dir / "folder", at); break;
      case eEntry::DanglingLink: fs::create_symlink(dir / "gone.mp4", at); break;
    }
  }
  std::vector<const tFolderEntry*> listed;
  for (const tFolderEntry& e : kFolderEntries)
    if (*e.listedAs) listed.push_back(&e);

  FifoReaderWatch watch(fifo);
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    for (const char* chosen : {"N_20261211_100000_F.mp4", "N_20261211_120000_F.mp4"}) {
      SCOPED_TRACE(chosen);
      uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((dir / chosen).string()));
      dlg.OnBnClickedButtonMainOpen();
      EXPECT_TRUE(dlg.IsFolderList());
      ASSERT_EQ(dlg.GetRowCount(), (int)listed.size());
      for (size_t i = 0; i < listed.size(); ++i) {
        const tFolderEntry& e = *listed[i];
        const std::string text = dlg.GetRowText((int)i);
        EXPECT_EQ(text.substr(0, text.find(',')), e.name) << i;
        EXPECT_TRUE(dlg.GetList()->GetItemText((long)i, 0).EndsWith(e.listedAs)) << e.name;
        // A link lists its target's size.
        const double mib = (double)fs::file_size(e.kind == eEntry::SmallFile ? small : large) / 1048576;
        EXPECT_EQ(text.substr(text.find(',') + 1), wxString::Format("%.2f,0", mib).utf8_string()) << e.name;
      }
    }
    // Every kind label is shown whole: the list draws the first column's text
    // after the check box, 2 + box + 2 x 5 pixels in, and cuts a text wider
    // than what is left less 8 pixels.
    wxListCtrl* list = dlg.GetList();
    const int box = wxRendererNative::Get().GetCheckBoxSize(list).x;
    for (long i = 0; i < list->GetItemCount(); ++i) {
      const wxString kind = list->GetItemText(i, 0);
      EXPECT_LE(list->GetTextExtent(kind).x, list->GetColumnWidth(0) - (2 + box + 10) - 8) << kind;
    }
    // And the columns still fit beside each other in the list.
    int total = 0;
    for (int c = 0; c < list->GetColumnCount(); ++c) total += list->GetColumnWidth(c);
    EXPECT_LE(total, 468 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list));
    uitest::RepaintNow(&dlg);
    uitest::CaptureScreen(list->GetScreenRect()).SaveFile((s_dir / "folder-list.png").string(), wxBITMAP_TYPE_PNG);
    // The FIFO chosen is no row: the last row opened instead, not the FIFO.
    EXPECT_EQ(dlg.GetCurrentRow(), (int)listed.size() - 1);
    EXPECT_FALSE(watch.Opened());
  });
  EXPECT_FALSE(watch.Opened());
}

// The window as a recording's open leaves it: the row playing, marked alone.
void ExpectPlaying(CVistrelDlg& dlg, int row, const char* total) {
  EXPECT_TRUE(dlg.IsRecordingOpen());
  EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
  EXPECT_EQ(Label(dlg, IDC_STATIC_TOTALTIME), total);
  EXPECT_EQ(dlg.GetList()->GetSelectedItemCount(), 1);
  EXPECT_EQ(dlg.GetList()->GetItemState(row, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED)
      << "the row playing is not the one marked";
  EXPECT_TRUE(WaitDraws(dlg.GetPane(0)->GetSlot(), 1)) << "no picture";
}

// As STOP leaves the window: nothing looks like playback.
void ExpectStopped(CVistrelDlg& dlg) {
  EXPECT_FALSE(dlg.IsRecordingOpen());
  EXPECT_EQ(dlg.GetPlayer().GetPlayFlag(), E2W_PLAY_STOPPED);
  EXPECT_FALSE(dlg.IsTimerRunning(100));
  EXPECT_TRUE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
  EXPECT_EQ(Label(dlg, IDC_STATIC_CURTIME), "00:00:00");
  EXPECT_EQ(Label(dlg, IDC_STATIC_TOTALTIME), "00:00:00");
  EXPECT_EQ(dlg.GetTimeSlider()->GetPos(), 0);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(dlg.GetPane(k)->IsShown()) << "pane " << k;
}

// One thing done to the list, and the row playing after it (-1: stopped).
struct tStep {
  const char* what;
  std::function<void()> act;
  int row;
};

// Each step in turn; the rows played are 30-second recordings.
template <size_t N>
void RunSteps(CVistrelDlg& dlg, const tStep (&steps)[N]) {
  for (const tStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(dlg.GetCurrentRow(), step.row);
    if (step.row >= 0)
      ExpectPlaying(dlg, step.row, "00:00:30");
    else
      ExpectStopped(dlg);
  }
}

// What a camera leaves between its recordings with nothing to play in it:
// zeros (begun as the power went), random bytes, an empty file.
enum class eNothing { Zeros, Noise, Empty };
void WriteNothingToPlay(const fs::path& file, eNothing kind, size_t size = 3 << 20) {
  std::string bytes(kind == eNothing::Empty ? 0 : size, '\0');
  if (kind == eNothing::Noise) {
    std::mt19937 random(43);
    for (char& c : bytes) c = static_cast<char>(random());
  }
  std::ofstream(file, std::ios::binary) << bytes;
}

// A card's files with nothing to play in them. The steps through the list go
// past them both ways, also where they are the list's first or last row; a
// double-click or PLAY on one opens the next row up the list (the next one in
// time, as the end of a recording does), and above the first row playback
// stops.
TEST_F(ListPlayDialogTest, StepsGoPastAFileWithNothingToPlay) {
  const fs::path dir = s_dir / "nothing";
  const fs::path normal = MakeCardTree(dir) / "mov/normal";
  // In the list's order: rows 0 to 4.
  const char* const kRows[] = {"N_20261210_102100_F.mp4", "N_20261210_102000_F.mp4", "N_20261210_101900_F.mp4",
                               "N_20261210_101800_F.mp4", "N_20261210_101700_F.mp4"};
  for (int row : {1, 3}) {
    tRecGenResult res;
    ASSERT_TRUE(WriteRecording(normal / kRows[row], 2, 30, dir / "enc", true, &res)) << res.strError;
  }
  WriteNothingToPlay(normal / kRows[0], eNothing::Noise);
  WriteNothingToPlay(normal / kRows[2], eNothing::Zeros);
  WriteNothingToPlay(normal / kRows[4], eNothing::Zeros);
  const std::string image = (dir / "card.img").string();
  ASSERT_TRUE(MakeCardImage(dir / "root", image, 40));
  UseEnvironment(dir, image);
  g_bCardPresent = 0;

  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 5; }, 10000));
    for (int row = 0; row < 5; ++row) ASSERT_EQ(dlg.GetRowText(row).rfind(kRows[row], 0), 0u) << row;
    const auto key = [&](int code) {
      wxKeyEvent e(wxEVT_CHAR_HOOK);
      e.m_keyCode = code;
      dlg.PreTranslateKey(e);
    };
    // PLAY after STOP on a row selected alone.
    const auto play = [&](long row) {
      dlg.OnBnClickedButtonMainStop();
      for (long i = 0; i < dlg.GetRowCount(); ++i) dlg.GetList()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
      dlg.GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      dlg.OnBnClickedButtonMainPlay();
    };
    const tStep steps[] = {
        {"a double-click on 10:20", [&] { DoubleClickRow(dlg, 1); }, 1},
        {"PgDn from 10:20", [&] { key(WXK_PAGEDOWN); }, 3},
        {"PgUp from 10:18", [&] { key(WXK_PAGEUP); }, 1},
        {"PRE from 10:20", [&] { dlg.OnBnClickedButtonMainPre(); }, 3},
        {"NEXT from 10:18", [&] { dlg.OnBnClickedButtonMainNext(); }, 1},
        {"NEXT from 10:20, below the first row", [&] { dlg.OnBnClickedButtonMainNext(); }, -1},
        {"PRE from no row, onto the first row", [&] { dlg.OnBnClickedButtonMainPre(); }, 1},
        {"PgDn from 10:20 again", [&] { key(WXK_PAGEDOWN); }, 3},
        {"PgDn from 10:18, above the last row", [&] { key(WXK_PAGEDOWN); }, -1},
        {"a double-click on 10:18", [&] { DoubleClickRow(dlg, 3); }, 3},
        {"a double-click on the zeros below 10:20", [&] { DoubleClickRow(dlg, 2); }, 1},
        {"a double-click on the zeros of the last row", [&] { DoubleClickRow(dlg, 4); }, 3},
        {"PLAY on the zeros below 10:20", [&] { play(2); }, 1},
        {"PLAY on the zeros of the last row", [&] { play(4); }, 3},
        {"a double-click on the random bytes of the first row", [&] { DoubleClickRow(dlg, 0); }, -1},
        {"PLAY on the random bytes of the first row", [&] { play(0); }, -1},
    };
    RunSteps(dlg, steps);
    uitest::RepaintNow(&dlg);
    uitest::CaptureClient(&dlg).SaveFile((dir / "nothing-to-play.png").string(), wxBITMAP_TYPE_PNG);
  });
}

// Whether a pane's slot shows with an area.
bool SlotReady(const HWND& slot) { return IsWindowVisible(slot) && slot->GetWidth() > 0 && slot->GetHeight() > 0; }

// The window's own decoder behind one that notes, channel by channel, the
// first frame drawn since the last open (every open drops every channel's
// picture) and whether its pane showed with an area then and at the open.
class FirstPictureDecoder : public VMediaDecoder {
 public:
  struct First {
    int opens = 0;             // opens so far
    bool readyAtOpen = false;  // the pane, at the last
    bool drawn = false;        // a frame drawn since
    uint64_t hash = 0;         // of the decoder's input
    bool paneReady = false;
  };
  FirstPictureDecoder(VMediaDecoder& real, std::vector<HWND> panes) : m_real(real), m_panes(std::move(panes)) {}
  bool OpenAll() override { return m_real.OpenAll(); }
  void CloseAll() override { m_real.CloseAll(); }
  bool DecodeAndShow(int32_t channel, HWND window, const uint8_t* data, int32_t length, bool draw) override {
    if (draw && channel >= 0 && channel < 5) {
      std::lock_guard<std::mutex> lock(m_mutex);
      First& f = m_first[channel];
      if (!f.drawn) {
        f.drawn = true;
        f.hash = Hash(data, length);
        f.paneReady = SlotReady(window);
      }
    }
    return m_real.DecodeAndShow(channel, window, data, length, draw);
  }
  bool Redraw(int32_t channel, HWND window) override { return m_real.Redraw(channel, window); }
  void Flush(int32_t channel) override { m_real.Flush(channel); }
  void SetContrast(int32_t channel, int32_t value) override { m_real.SetContrast(channel, value); }
  void SetBrightness(int32_t channel, int32_t value) override { m_real.SetBrightness(channel, value); }
  void SetFlip(int32_t channel, int32_t mode) override { m_real.SetFlip(channel, mode); }
  bool SaveSnapshot(int32_t channel, const char* path) override { return m_real.SaveSnapshot(channel, path); }
  void DropPicture(int32_t channel) override {
    if (channel >= 0 && channel < 5) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_first[channel] = First{m_first[channel].opens + 1,
                               size_t(channel) < m_panes.size() && SlotReady(m_panes[size_t(channel)])};
    }
    m_real.DropPicture(channel);
  }
  First FirstOf(int channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first[channel];
  }
  static uint64_t Hash(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }

 private:
  VMediaDecoder& m_real;
  const std::vector<HWND> m_panes;
  std::mutex m_mutex;
  First m_first[5];
};

// Every open shows each channel's first frame as its first picture, into a
// pane that shows: right after the start, after STOP, after NEXT and PRE, and
// when the end of a recording opens the next row; from the card and from a
// folder; with key frames a second apart and three seconds apart (a frame
// missed at the start would leave the pane black until the next one).
TEST_F(ListPlayDialogTest, EveryOpenShowsEachChannelsFirstFrameFirst) {
  // In the list's order: rows 0 to 2; the middle one ends soon.
  const char* const kRows[] = {"N_20261210_103000_F.mp4", "N_20261210_102000_F.mp4", "N_20261210_101000_F.mp4"};
  const int kSeconds[] = {8, 3, 8};
  for (int keySeconds : {1, 3}) {
    SCOPED_TRACE("key frames " + std::to_string(keySeconds) + " s apart");
    const fs::path dir = s_dir / ("first-" + std::to_string(keySeconds));
    const fs::path normal = MakeCardTree(dir) / "mov/normal";
    fs::create_directories(dir / "folder");
    // The frames of each channel, as the player hands them to the decoder:
    // the recordings begin alike, and the first is the longest (to name the
    // frame a failure shows).
    std::vector<uint64_t> frames[4];
    for (int row = 0; row < 3; ++row) {
      tRecGenResult res;
      ASSERT_TRUE(WriteRecording(normal / kRows[row], 4, kSeconds[row], dir / "enc", true, &res, keySeconds))
          << res.strError;
      fs::copy_file(normal / kRows[row], dir / "folder" / kRows[row]);
      std::ifstream in(normal / kRows[row], std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      size_t n[4] = {};
      for (const tRecPlanChunk& c : res.plan) {
        if (c.nKind != RECSCAN_KIND_VIDEO || c.nResult != 3 || c.nChannel > 3) continue;
        const uint8_t* p = bytes.data() + c.nOffset;
        const uint64_t hash =
            FirstPictureDecoder::Hash(p, size_t(CRecScanner::FindStartCode(p, int32_t(c.nLength))));
        std::vector<uint64_t>& known = frames[c.nChannel];
        const size_t at = n[c.nChannel]++;
        if (at == 0 && !known.empty()) ASSERT_EQ(known[0], hash) << "the recordings begin alike";
        if (at >= known.size()) known.push_back(hash);
      }
    }
    const std::string image = (dir / "card.img").string();
    ASSERT_TRUE(MakeCardImage(dir / "root", image, 40));
    UseEnvironment(dir, image);
    g_bCardPresent = 0;

    CVistrelDlg dlg;
    // Outlives the player's threads: the window's close stops them.
    std::unique_ptr<FirstPictureDecoder> held;
    RunDialog(dlg, [&] {
      held = std::make_unique<FirstPictureDecoder>(
          dlg.GetDecoder(), std::vector<HWND>{dlg.GetPane(0)->GetSlot(), dlg.GetPane(1)->GetSlot(),
                                              dlg.GetPane(2)->GetSlot(), dlg.GetPane(3)->GetSlot()});
      FirstPictureDecoder& decoder = *held;
      // Set while nothing plays.
      dlg.GetPlayer().SetDecoder(&decoder);
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 3; }, 10000));
      for (int row = 0; row < 3; ++row) ASSERT_EQ(dlg.GetRowText(row).rfind(kRows[row], 0), 0u) << row;
      const auto openFolderFile = [&](int row) {
        uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((dir / "folder" / kRows[row]).string()));
        dlg.OnBnClickedButtonMainOpen();
      };
      // Waits until the open has happened (the end of a recording opens the
      // next row by itself).
      const struct {
        const char* what;
        std::function<void()> act;
        int row;  // the row opened
        int waitMs;
      } steps[] = {
          {"a double-click on the card's row after the start", [&] { DoubleClickRow(dlg, 2); }, 2, 0},
          {"NEXT", [&] { dlg.OnBnClickedButtonMainNext(); }, 1, 0},
          {"the end of a recording", [] {}, 0, 3000},
          {"PRE", [&] { dlg.OnBnClickedButtonMainPre(); }, 1, 0},
          {"STOP and a double-click",
           [&] {
             dlg.OnBnClickedButtonMainStop();
             DoubleClickRow(dlg, 2);
           },
           2, 0},
          {"OPEN of a folder's file", [&] { openFolderFile(2); }, 2, 0},
          {"NEXT in the folder", [&] { dlg.OnBnClickedButtonMainNext(); }, 1, 0},
          {"the end of a folder's recording", [] {}, 0, 3000},
          {"STOP and a double-click on the folder's row",
           [&] {
             dlg.OnBnClickedButtonMainStop();
             DoubleClickRow(dlg, 2);
           },
           2, 0},
      };
      for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        int opens[4];
        for (int c = 0; c < 4; ++c) opens[c] = decoder.FirstOf(c).opens;
        step.act();
        ASSERT_TRUE(uitest::PumpUntil(
            [&] {
              for (int c = 0; c < 4; ++c)
                if (decoder.FirstOf(c).opens == opens[c]) return false;
              return dlg.GetCurrentRow() == step.row;
            },
            testtime::ScaledMs(5000 + step.waitMs)))
            << "no open of row " << step.row;
        EXPECT_TRUE(dlg.IsRecordingOpen());
        EXPECT_TRUE(uitest::PumpUntil(
            [&] {
              for (int c = 0; c < 4; ++c)
                if (!decoder.FirstOf(c).drawn) return false;
              return true;
            },
            testtime::ScaledMs(5000)))
            << "a pane without a picture";
        for (int c = 0; c < 4; ++c) {
          const FirstPictureDecoder::First f = decoder.FirstOf(c);
          EXPECT_EQ(f.opens, opens[c] + 1) << "channel " << c << ": one open";
          EXPECT_TRUE(f.readyAtOpen) << "channel " << c << ": its pane did not show as the recording began to play";
          if (!f.drawn) continue;
          // Past the end: no frame of the recording.
          const auto at = std::find(frames[c].begin(), frames[c].end(), f.hash) - frames[c].begin();
          EXPECT_EQ(at, 0) << "channel " << c << ": the first picture is frame " << at << " of "
                           << frames[c].size();
          EXPECT_TRUE(f.paneReady) << "channel " << c << ": drawn while its pane did not show";
        }
      }
    });
  }
}

// A folder's files with nothing to play in them, opened by a double-click or
// by OPEN: the next row up the list opens, past every such row; where none
// above plays (a folder of such files only, one such file alone) playback
// stops, and the double-click below the rows that opens the file again stops
// too.
TEST_F(ListPlayDialogTest, AFolderFileWithNothingToPlayOpensTheNextRow) {
  WithoutCard();
  // Long enough not to end (and open the next row by itself) meanwhile.
  const fs::path recording = s_dir / "two" / kTwo;
  const fs::path mixed = s_dir / "nothing-mixed", refused = s_dir / "nothing-only", alone = s_dir / "nothing-alone";
  for (const fs::path& dir : {mixed, refused, alone}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // In the list's order: rows 0 to 4.
  const char* const kMixed[] = {"N_20261212_100500_F.mp4", "N_20261212_100400_F.mp4", "N_20261212_100300_F.mp4",
                                "N_20261212_100200_F.mp4", "N_20261212_100100_F.mp4"};
  fs::copy_file(recording, mixed / kMixed[0]);
  WriteNothingToPlay(mixed / kMixed[1], eNothing::Empty);
  WriteNothingToPlay(mixed / kMixed[2], eNothing::Zeros, 70000);
  WriteNothingToPlay(mixed / kMixed[3], eNothing::Noise);
  fs::copy_file(recording, mixed / kMixed[4]);
  const char* const kRefused[] = {"N_20261212_110300_F.mp4", "N_20261212_110200_F.mp4", "N_20261212_110100_F.mp4"};
  WriteNothingToPlay(refused / kRefused[0], eNothing::Noise);
  WriteNothingToPlay(refused / kRefused[1], eNothing::Empty);
  WriteNothingToPlay(refused / kRefused[2], eNothing::Zeros);
  const char kAlone[] = "N_20261212_120000_F.mp4";
  WriteNothingToPlay(alone / kAlone, eNothing::Empty);

  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    const auto open = [&](const fs::path& file) {
      uiseam::PushFileDialogAnswer(true, wxString::FromUTF8(file.string()));
      dlg.OnBnClickedButtonMainOpen();
      ASSERT_TRUE(dlg.IsFolderList());
    };
    const tStep steps[] = {
        {"OPEN of the oldest recording", [&] { open(mixed / kMixed[4]); }, 4},
        {"a double-click on the random bytes", [&] { DoubleClickRow(dlg, 3); }, 0},
        {"a double-click on the oldest recording", [&] { DoubleClickRow(dlg, 4); }, 4},
        {"OPEN of the empty file", [&] { open(mixed / kMixed[1]); }, 0},
        {"OPEN of the zeros", [&] { open(mixed / kMixed[2]); }, 0},
        {"OPEN of the last of a folder with nothing to play", [&] { open(refused / kRefused[2]); }, -1},
        {"a double-click on its middle row", [&] { DoubleClickRow(dlg, 1); }, -1},
        {"OPEN of a file alone in its folder", [&] { open(alone / kAlone); }, -1},
        {"a double-click below the rows", [&] { DoubleClickRow(dlg, -1); }, -1},
    };
    RunSteps(dlg, steps);
  });
}

// Pause and PLAY hide themselves when pressed: the focus they took goes to a
// shown control, so real keys keep working without a click into the window.
TEST_F(ListPlayDialogTest, KeysWorkAfterThePressedButtonHidesItself) {
  WithoutCard();
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    uiseam::PushFileDialogAnswer(true, wxString::FromUTF8((s_dir / "folder/N_20261210_081500_F.mp4").string()));
    dlg.OnBnClickedButtonMainOpen();
    ASSERT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY));
    wxUIActionSimulator sim;
    const auto press = [&](int id) {
      wxWindow* button = dlg.GetControl(id);
      sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(20, 20));
      uitest::PumpPending();
      sim.MouseClick();
    };
    press(IDC_BUTTON_MAIN_PAUSE);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    sim.Char(WXK_SPACE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }))
        << "Space after Pause hid itself";
    sim.Char(WXK_SPACE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    press(IDC_BUTTON_MAIN_PLAY);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }));
    sim.Char(WXK_SPACE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsControlShown(IDC_BUTTON_MAIN_PLAY); }))
        << "Space after PLAY hid itself";
  });
}

// A start with the card in and a card taken out and put back, as the
// toolkit sees them: it is never asked to lay out a control in less room than
// it needs (it says so on stderr). Select All is clicked as a person does.
TEST_F(ListPlayDialogTest, StartAndCardReinsertionLeaveTheToolkitQuiet) {
  g_bCardPresent = 0;
  testing::internal::CaptureStderr();
  {
    CVistrelDlg dlg;
    RunDialog(dlg, [&] {
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 2; }, 10000));
      wxWindow* all = dlg.GetControl(IDC_CHECK_SELECTALL);
      EXPECT_EQ(all->GetRect(), wxRect(633, 369, 15, 20));
      uitest::RepaintNow(&dlg);
      uitest::CaptureClient(&dlg).SaveFile((s_dir / "select-all.png").string(), wxBITMAP_TYPE_PNG);
      wxUIActionSimulator sim;
      for (bool checked : {true, false}) {
        sim.MouseMove(all->GetScreenRect().GetPosition() + wxPoint(7, 10));
        uitest::PumpPending();
        sim.MouseClick();
        EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.IsRowChecked(0) == checked; }));
        EXPECT_EQ(dlg.IsRowChecked(1), checked);
        EXPECT_EQ(static_cast<CCheckBoxCtl*>(all)->GetValue(), checked);
      }

      uiseam::ClearCalls();
      fs::rename(s_image, s_image + ".out");
      const bool removed = uitest::PumpUntil([&] { return !uiseam::MessageBoxCalls().empty(); }, 10000);
      fs::rename(s_image + ".out", s_image);
      ASSERT_TRUE(removed);
      EXPECT_FALSE(dlg.IsControlShown(IDC_CHECK_SELECTALL) && dlg.GetRowCount() != 0);
      ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 2; }, 10000));
      EXPECT_TRUE(all->IsShownOnScreen());
      uitest::RepaintNow(&dlg);
    });
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Gtk-CRITICAL"), std::string::npos) << err.substr(0, 2000);
}

// A card pulled while the window is in full screen: the window comes back to
// its own rectangle and layout before the view state is reset, so the next
// switch keeps that rectangle and the restore returns to it.
TEST_F(ListPlayDialogTest, CardPulledInFullScreenLeavesFullScreenFirst) {
  g_bCardPresent = 0;
  CVistrelDlg dlg;
  RunDialog(dlg, [&] {
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 2; }, 10000));
    dlg.Move(60, 40);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetPosition() == wxPoint(60, 40); }));
    const wxRect window = dlg.GetRect();
    const wxRect area = wxDisplay(0u).GetClientArea();
    dlg.OnBnClickedButtonMainFullScreen();
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == area; }));

    uiseam::ClearCalls();
    fs::rename(s_image, s_image + ".out");
    const bool removed = uitest::PumpUntil([&] { return !uiseam::MessageBoxCalls().empty(); }, 10000);
    fs::rename(s_image + ".out", s_image);
    ASSERT_TRUE(removed);
    EXPECT_EQ(dlg.GetViewState().nScreenMode, 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == window; }));
    EXPECT_TRUE(dlg.IsBackgroundLoaded());
    EXPECT_FALSE(dlg.IsControlShown(IDC_BUTTON_MAIN_RESTORESIZE));
    EXPECT_FALSE(dlg.GetControl(IDC_STATIC_TOPBAR)->IsShown());
    EXPECT_TRUE(dlg.IsControlShown(IDC_LIST_FILES));
    EXPECT_EQ(dlg.GetControl(IDC_BUTTON_MAIN_CLOSE)->GetRect(), wxRect(1048, 0, 50, 48));

    // The next switch keeps the window's own rectangle, and restore returns to it.
    dlg.OnBnClickedButtonMainFullScreen();
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == area; }));
    dlg.OnBnClickedButtonMainRestoreSize();
    EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.GetRect() == window; }))
        << dlg.GetRect().x << "," << dlg.GetRect().y << " " << dlg.GetRect().width << "x" << dlg.GetRect().height;
    ASSERT_TRUE(uitest::PumpUntil([&] { return dlg.GetRowCount() == 2; }, 10000));
  });
}

}  // namespace
