// The main window's recordings list, opening of recordings, playback
// commands and keys, the playback tick, the card watch and still capture.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

#include "controlids.h"
#include "headerscan.h"
#include "langstrings.h"
#include "listtext.h"
#include "platform/trace.h"
#include "platform/wave.h"
#include "playlogic.h"
#include "storage/e2w_storage.h"
#include "vistreldlg.h"

using namespace ListText;

// 1 while the card watch believes a card is present.
std::atomic<unsigned char> g_bCardPresent{0};

namespace {

constexpr int ID_TIMER_PLAYBACK = 100;
constexpr UINT IDS_NO_CARD = 1132;

// List-type buttons by type 0..5.
const int kTypeButtons[6] = {IDC_BUTTON_LIST_EVENT, IDC_BUTTON_LIST_NORMAL, IDC_BUTTON_LIST_MOTION,
                             IDC_BUTTON_LIST_MANUAL, IDC_BUTTON_LIST_SAVED, IDC_BUTTON_LIST_ALL};
// The controls that belong to card lists only.
const int kCardOnlyIds[4] = {IDC_BUTTON_FILEDOWNLOAD, IDC_BUTTON_DOWNCH, IDC_CHECK_SELECTALL,
                             IDC_STATIC_LANG_SELECTALL};

wxString Shown(const std::string& bytes) { return wxString::FromUTF8(ValidUtf8(bytes)); }

}  // namespace

// ---------------------------------------------------------------------------
// The list

void CVistrelDlg::InitList() {
  m_pList->EnableCheckBoxes(true);
  m_pList->SetTextColour(*wxWHITE);
  // The kind column is widened where 120 would cut a kind label; the date
  // column, roomy for its text, gives the width back so the rows still fit.
  const int kind = m_pList->KindColumnWidth();
  m_pList->InsertColumn(0, LoadLangString(g_hLangModule, 1125), wxLIST_FORMAT_CENTRE, kind);
  m_pList->InsertColumn(1, LoadLangString(g_hLangModule, 1111), wxLIST_FORMAT_LEFT, 0);
  const int date = std::max(200 - (kind - 120), m_pList->GetTextExtent("0000.00.00 00:00:00").x + 16);
  m_pList->InsertColumn(2, LoadLangString(g_hLangModule, 1112), wxLIST_FORMAT_CENTRE, date);
  m_pList->InsertColumn(3, LoadLangString(g_hLangModule, 1113) + "(MB)", wxLIST_FORMAT_RIGHT, 120);
  // The header takes no clicks and no resizing.
  m_pList->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [](wxListEvent& e) { e.Veto(); });
  m_pList->Bind(wxEVT_LIST_COL_CLICK, [](wxListEvent&) {});
  m_pList->RowsWindow()->Bind(wxEVT_LEFT_DCLICK, &CVistrelDlg::OnListDblClk, this);
  m_controls[IDC_CHECK_SELECTALL]->Bind(wxEVT_CHECKBOX,
                                        [this](wxCommandEvent&) { OnBnClickedCheckSelectAll(); });
  Bind(wxEVT_WIN_MESSAGE, &CVistrelDlg::OnSliderMoved, this, WM_SLIDER_MOVED);
  Bind(wxEVT_WIN_MESSAGE, &CVistrelDlg::OnPlaybackEnd, this, WM_PLAYBACK_END);
  Bind(wxEVT_WIN_MESSAGE, &CVistrelDlg::OnDriveNotify, this, WM_DRIVE_NOTIFY);
}

bool CVistrelDlg::OnListPlayButton(int id) {
  switch (id) {
    case IDC_BUTTON_MAIN_PLAY: OnBnClickedButtonMainPlay(); return true;
    case IDC_BUTTON_MAIN_PAUSE: OnButtonMainPause(); return true;
    case IDC_BUTTON_MAIN_PRE: OnBnClickedButtonMainPre(); return true;
    case IDC_BUTTON_MAIN_NEXT: OnBnClickedButtonMainNext(); return true;
    case IDC_BUTTON_MAIN_SECBACKWARD: OnBnClickedButtonMainSecBackward(); return true;
    case IDC_BUTTON_MAIN_SECFORWARD: OnBnClickedButtonMainSecForward(); return true;
    case IDC_BUTTON_MAIN_OPEN: OnBnClickedButtonMainOpen(); return true;
    case IDC_BUTTON_MAIN_CAPTURE: OnBnClickedButtonMainCapture(); return true;
    default: break;
  }
  for (int type = 0; type < 6; ++type) {
    if (id == kTypeButtons[type]) {
      SelectListType(type);
      return true;
    }
  }
  return false;
}

int CVistrelDlg::GetRowCount() { return (int)m_pList->GetRowCount(); }

std::string CVistrelDlg::GetRowText(int row) {
  // Row -1 or past the end reads as empty, as the Win32 list does.
  if (!PlayLogic::IsRow(row, GetRowCount())) return std::string();
  return m_pList->GetRowText(row);
}

bool CVistrelDlg::IsRowChecked(int row) {
  return PlayLogic::IsRow(row, GetRowCount()) && m_pList->IsItemChecked(row);
}

void CVistrelDlg::DeleteAllRows() { m_pList->DeleteAllRows(); }

void CVistrelDlg::EnsureRowVisible(long row) {
  if (PlayLogic::IsRow(row, GetRowCount())) m_pList->EnsureVisible(row);
}

void CVistrelDlg::SetRowStates(long row, long states) {
  const long count = GetRowCount();
  if (row == -1) {
    for (long i = 0; i < count; ++i) m_pList->SetItemState(i, states, states);
  } else if (PlayLogic::IsRow(row, count)) {
    m_pList->SetItemState(row, states, states);
  }
}

void CVistrelDlg::ClearRowSelection() {
  for (long i = 0; i < GetRowCount(); ++i) m_pList->SetItemState(i, 0, wxLIST_STATE_SELECTED);
}

void CVistrelDlg::MarkRow(long row) {
  // The row alone is selected, and the focus box goes with it.
  ClearRowSelection();
  if (PlayLogic::IsRow(row, GetRowCount())) SetRowStates(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CVistrelDlg::UncheckSelectAll() {
  static_cast<CCheckBoxCtl*>(m_controls[IDC_CHECK_SELECTALL])->SetValue(false);
}

BOOL CVistrelDlg::SelectListType(int type) {
  if (g_bBusy) return FALSE;
  const int channels = ReadCardChannelCount();
  if (channels != m_export.m_nCardChannelCount) {
    // A "Down CH" choice above the new count falls back to all channels.
    m_export.SetCardChannelCount(channels);
    SetDownloadChannel(m_export.m_nDownloadChannel);
  }
  for (int id : {IDC_BUTTON_CHEXT, IDC_BUTTON_MIRROR5, IDC_STATIC_MIRROR5})
    ShowControl(id, channels >= 5);
  DeleteAllRows();
  UncheckSelectAll();
  BuildFileList(type);
  // PRE, NEXT and the end of the recording step from the open recording's
  // row in the new list; without one there, from none.
  m_nCurrentRow = -1;
  if (m_bRecordingOpen && m_bOpenOnCard && !m_bFolderList) {
    for (int row = 0; row < GetRowCount(); ++row) {
      if (ItemName(GetRowText(row)) == m_strOpenName) {
        m_nCurrentRow = row;
        break;
      }
    }
  }
  MarkRow(m_nCurrentRow);
  EnsureRowVisible(m_nCurrentRow);
  return TRUE;
}

BOOL CVistrelDlg::BuildFileList(int type) {
  for (int t = 0; t < 6; ++t) SetCheck(kTypeButtons[t], t == type ? 1 : 0);
  m_nListType = type;
  std::vector<std::string> texts;
  if (type == 6) {
    CollectFiles(6, texts);
  } else {
    m_syncStorage.Lock();
    const bool none = !m_pStorage || m_pStorage->GetTotalFileCount() <= 0;
    m_syncStorage.Unlock();
    if (none) return FALSE;
    if (type == 5)
      for (int t = 0; t <= 4; ++t) CollectFiles(t, texts);
    else
      CollectFiles(type, texts);
  }
  SortListItemsByTime(texts);
  InsertRows(texts);

  auto* all = static_cast<CCheckBoxCtl*>(m_controls[IDC_CHECK_SELECTALL]);
  if (texts.empty() && all->GetValue()) all->SetValue(false);
  OnBnClickedCheckSelectAll();
  return TRUE;
}

void CVistrelDlg::InsertRows(const std::vector<std::string>& texts) {
  m_pList->AppendRows(texts, m_bFolderList != 0, m_nListType);
}

void CVistrelDlg::CollectFiles(int type, std::vector<std::string>& texts) {
  if (type == 6) {
    const std::string folder = FolderOf(m_strSavedPath);
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!KeepFolderName(name)) continue;
        // Regular files only (links followed): folders, devices, FIFOs and
        // sockets are left out.
        struct stat st;
        if (stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string text = MakeItemText(name, (uint64_t)st.st_size, 0);
        TRACE("szFile = %s\n", text.c_str());
        texts.push_back(text);
      }
      closedir(dir);
    }
    m_bFolderList = TRUE;
    for (int id : kCardOnlyIds) ShowControl(id, false);
    return;
  }
  m_syncStorage.Lock();
  if (m_pStorage) {
    for (int category : CategoriesOfType(type)) {
      const int count = m_pStorage->GetCategoryFileCount(category);
      if (count <= 0) continue;
      std::vector<E2WFileInfo> table((size_t)count);
      m_pStorage->GetCategoryFileInfos(category, table.data());
      for (const E2WFileInfo& info : table) {
        if (!IsListedSize(info.nSize)) continue;
        texts.push_back(MakeItemText(info.szName, info.nSize, category));
      }
    }
  }
  m_syncStorage.Unlock();
  m_bFolderList = FALSE;
  for (int id : kCardOnlyIds) ShowControl(id, true);
}

void CVistrelDlg::ShowCardList() {
  if (g_bBusy) return;
  if (m_nFileCount != 0)
    SelectListType(1);
  else
    MessageBox(this, LoadLangString(g_hLangModule, IDS_NO_CARD), GetTitle(), MB_OK);
}

void CVistrelDlg::OnBnClickedCheckSelectAll() {
  const bool all = static_cast<CCheckBoxCtl*>(m_controls[IDC_CHECK_SELECTALL])->GetValue();
  m_pList->CheckAllRows(all);
}

void CVistrelDlg::OnListDblClk(wxMouseEvent& event) {
  if (g_bBusy) return;
  int flags = 0;
  const long hit = m_pList->HitTest(event.GetPosition(), flags);
  const long row = PlayLogic::IsRow(hit, GetRowCount()) ? hit : -1;
  std::string t = GetRowText(row);
  const bool folder = m_bFolderList != 0;
  // Below the rows of a folder list: the recording last opened there again.
  if (folder && t.empty()) t = FileOf(m_strSavedPath);
  if (t.empty()) return;
  m_nCurrentRow = (int)row;
  const BOOL ok = folder ? OpenSavedFile(FolderOf(m_strSavedPath) + (row >= 0 ? ItemName(t) : t))
                         : OpenFile(t);
  if (ok) {
    SetPlayPauseVisible(false);
    MarkRow(row);
  }
  // Otherwise the open has stopped playback, which leaves no current row, or
  // the player refused the row and the next row, marked, plays instead. The
  // keys stay with the list while a row plays.
  if (m_bRecordingOpen) m_pList->SetFocus();
}

void CVistrelDlg::OnBnClickedButtonMainOpen() {
  FileDialogRequest request;
  request.kind = FILEDLG_OPEN;
  request.filter = "video(*.mp4)|*.mp4||";
  wxString picked;
  if (!ShowFileDialog(this, request, &picked)) return;
  const std::string chosen = picked.utf8_string();
  TRACE("str = %s\n", chosen.c_str());
  m_strSavedPath = chosen;
  m_strSavedFilePath = picked;
  DeleteAllRows();
  BuildFileList(6);
  const long count = GetRowCount();
  m_nCurrentRow = (int)(count - 1);
  const std::string file = FileOf(chosen);
  for (long i = 0; i < count; ++i) {
    if (ItemName(GetRowText((int)i)) == file) {
      m_nCurrentRow = (int)i;
      break;
    }
  }
  const BOOL ok = OpenSavedFile(FolderOf(chosen) + ItemName(GetRowText(m_nCurrentRow)));
  if (ok && !chosen.empty()) {
    MarkRow(m_nCurrentRow);
    EnsureRowVisible(m_nCurrentRow);
  }
}

// ---------------------------------------------------------------------------
// Opening

void CVistrelDlg::ClearForNewRecording() {
  // The fifth channel has a pane here and one in its own window; the player
  // blanks only the one it draws into, and the open blanks the window's.
  m_apPane[4]->GetSlot()->Clear();
  m_records.ResetSensorData();
  m_records.ResetGpsData();
  SetLabelText(IDC_STATIC_SPEED, "Km/h");
  m_pGraph->ClearLine(m_pLineX);
  m_pGraph->ClearLine(m_pLineY);
  m_pGraph->ClearLine(m_pLineZ);
}

BOOL CVistrelDlg::StopAfterFailedOpen() {
  m_bOpenFailed = true;
  OnBnClickedButtonMainStop();
  return FALSE;
}

void CVistrelDlg::AfterOpenRefused() {
  // A recording the player will not take is passed over: a step through the
  // list goes on past the row the way it was going, and a row the user chose
  // (double-click, PLAY, OPEN) leads on to the next row, as the end of a
  // recording does; above the first row, STOP.
  if (m_nStepDirection != 0)
    m_bStepAgain = true;
  else
    OnBnClickedButtonMainNext();
}

BOOL CVistrelDlg::OpenFile(const std::string& text) {
  if (g_bBusy) return FALSE;
  TRACE("====================================== Open File Start ======================================\n");
  const std::string name = ItemName(text);
  TRACE("OpenFile\n");
  m_player.Pause();
  m_player.Stop();
  if (m_pChExtDlg) m_pChExtDlg->InvalidateVideo();

  m_syncStorage.Lock();
  // An empty table (0, or -1 without a scanner) has no record to scan.
  if (m_pStorage && m_nFileCount > 0) {
    std::vector<E2WFileInfo> table((size_t)m_nFileCount);
    m_pStorage->GetAllFileInfos(table.data());
    TRACE("m_fileCount = %d\n", m_nFileCount);
    HeaderScan::tCardHeader h;
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const E2WFileInfo& info) { return name == info.szName; });
    if (it != table.end()) {
      CE2WStorage* storage = m_pStorage;
      const Ext2FileNodePtr node = it->pNode;
      const bool ok = HeaderScan::ScanCardFile(
          [&](uint64_t block, uint8_t* buf) { return storage->ReadFileBlock(node, buf, block); },
          it->nBlockSize, it->nBlockCount, &h);
      if (!ok) {
        m_syncStorage.Unlock();
        return StopAfterFailedOpen();
      }
    }
    const int duration = (int)h.durationMs;
    const int frames = (int)((float)duration / 1000.0f * (float)h.fps[0]);
    m_player.SetChannelFps(h.fps[0], h.fps[1], h.fps[2], h.fps[3]);
    m_player.SetDurationMs(duration);
    m_player.SetTotalFrames(frames);
    TRACE("-------------- filename   : %s\n", name.c_str());
    TRACE("-------------- duration   : %d\n", duration);
    TRACE("-------------- fps        : %d\n", h.fps[0]);
    TRACE("-------------- frameCount : %d\n", frames);
    TRACE("====================================== Open File End ======================================\n");
  }
  m_syncStorage.Unlock();

  ClearForNewRecording();
  TRACE("FILEOPEN => %s\n", name.c_str());
  PlaceViewsForOpen();
  if (!m_player.OpenCardFile(name.c_str())) {
    AfterOpenRefused();
    return FALSE;
  }
  m_strOpenName = name;
  m_bOpenOnCard = true;
  OpenCommonTail();
  m_player.Play();
  TRACE("====================================== Open File End ======================================\n");
  return TRUE;
}

BOOL CVistrelDlg::OpenSavedFile(const std::string& path) {
  if (g_bBusy) return FALSE;
  TRACE("====================================== Open Saved File Start ======================================\n");
  TRACE("OpenFile\n");
  m_player.Pause();
  m_player.Stop();
  if (m_pChExtDlg) m_pChExtDlg->InvalidateVideo();

  // Regular files only: a FIFO would block the open for ever.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    TRACE("Failed to find %s\n", path.c_str());
    return StopAfterFailedOpen();
  }
  m_strSavedPath = path;
  m_strSavedFilePath = Shown(path);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    TRACE("Failed to open %s\n", path.c_str());
    return StopAfterFailedOpen();
  }
  HeaderScan::tSavedHeader h;
  std::vector<uint8_t> buf(81920);
  size_t got = std::fread(buf.data(), 1, 4096, file);
  HeaderScan::ScanSavedHead(buf.data(), got, &h);
  if (h.fpsFound) {
    TRACE("fps0 = %d, fps1 = %d, fps2 = %d, fps3 = %d\n", h.fps[0], h.fps[1], h.fps[2], h.fps[3]);
    m_player.SetChannelFps(h.fps[0], h.fps[1], h.fps[2], h.fps[3]);
  }
  const uint64_t size = (uint64_t)st.st_size;
  const uint64_t from = size > buf.size() ? size - buf.size() : 0;
  got = 0;
  if (fseeko(file, (off_t)from, SEEK_SET) == 0) got = std::fread(buf.data(), 1, buf.size(), file);
  HeaderScan::ScanSavedTail(buf.data(), got, &h);
  if (h.durationFound) {
    const int fps0 = h.fpsFound ? h.fps[0] : m_player.GetFps0();
    const int frames = (int)((float)h.durationMs / 1000.0f * (float)fps0);
    m_player.SetDurationMs(h.durationMs);
    m_player.SetTotalFrames(frames);
    TRACE("duration = %d\n", h.durationMs);
    TRACE("frameCount = %d\n", frames);
  }
  std::fclose(file);
  ClearForNewRecording();
  PlaceViewsForOpen();

  if (!m_player.OpenFile(path.c_str())) {
    AfterOpenRefused();
    return FALSE;
  }
  m_nRearFlag = 0;
  m_strOpenName = path;
  m_bOpenOnCard = false;
  OpenCommonTail();
  TRACE("====================================== Open Saved File End ======================================\n");
  return TRUE;
}

void CVistrelDlg::PlaceViewsForOpen() {
  // Before the player opens the recording: its threads draw from the first
  // frame on, and a frame that meets its pane hidden or without area leaves
  // the channel waiting for its next key frame (seconds of black), while a
  // layout after the open would hold the window thread until the first
  // pictures are old. A refused open stops playback, or steps past the row,
  // and either lays the views out again.
  int64_t seconds = m_player.GetDurationMs() / 1000;
  if (seconds <= 0) seconds = 60;
  g_nDurationSec = seconds;
  m_pSliderTime->SetRange(0, (int)std::min<int64_t>(seconds, INT_MAX), FALSE);
  m_pTotalTime->SetLabel(wxString::Format("%02lld:%02lld:%02lld", (long long)(seconds / 3600),
                                          (long long)(seconds % 3600 / 60), (long long)(seconds % 60)));
  ConnectMap();
  PlaceMapWindow({629, 91, 0, 0});
  // The view buttons act from here on (UpdateViews below), the map buttons
  // once the recording gives a position.
  m_bMapReady = false;
  m_bRecordingOpen = true;
  const bool fifth = IsFifthChannelOpen();
  // The fifth channel's window has nothing to show for this one.
  if (!fifth) HideFifthWindow();
  // Nor has a view of a channel this recording lacks: it would stay black.
  tViewState view = GetViewState();
  CViewCommands::FitChannels(view, g_nChannelCount);
  m_nMainView = view.nMainView;
  m_nSubView = view.nSubView;
  UpdateViews();
}

void CVistrelDlg::OpenCommonTail() {
  m_timers.SetTimer(ID_TIMER_PLAYBACK, 100);
  SetPlayPauseVisible(false);
}

// ---------------------------------------------------------------------------
// Playback commands

void CVistrelDlg::OnBnClickedButtonMainPlay() {
  if (g_bBusy) return;
  const int state = m_player.GetReaderState();
  TRACE("State => %d\n", state);
  const long count = GetRowCount();
  if (count <= 0) return;
  if (state == 0 || state == 1) {
    SetPlayPauseVisible(false);
    m_player.Play();
    return;
  }
  long r = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (!PlayLogic::IsRow(r, count)) r = 0;
  // The current row of an open that failed is opened again.
  if (r != m_nCurrentRow || !m_bRecordingOpen) {
    m_nCurrentRow = (int)r;
    const std::string t = GetRowText(r);
    // A folder list opens its own file (the card would not know it).
    const BOOL ok = m_bFolderList ? OpenSavedFile(FolderOf(m_strSavedPath) + ItemName(t)) : OpenFile(t);
    if (!ok) return;
  }
  MarkRow(m_nCurrentRow);
  m_pList->SetFocus();
  SetPlayPauseVisible(false);
  m_player.Play();
}

void CVistrelDlg::OnButtonMainPause() {
  if (g_bBusy) return;
  const int state = m_player.GetReaderState();
  TRACE("State => %d\n", state);
  if (state != 0 && state != 1) return;
  SetPlayPauseVisible(true);
  TRACE("OnButtonMainPause\n");
  m_player.Pause();
}

void CVistrelDlg::OpenListRow(long row) {
  const std::string t = GetRowText(row);
  if (t.empty()) return;
  MarkRow(row);
  m_bOpenFailed = false;
  const BOOL ok = m_bFolderList ? OpenSavedFile(FolderOf(m_strSavedPath) + ItemName(t)) : OpenFile(t);
  if (ok) {
    EnsureRowVisible(row);
  } else if (m_bOpenFailed && m_nCurrentRow == -1) {
    // The failed open stopped playback: PRE and NEXT step on from the row
    // that failed. (A refused one is stepped past by the step itself.)
    m_nCurrentRow = (int)row;
  }
}

void CVistrelDlg::OnBnClickedButtonMainPre() { StepRows(1); }

void CVistrelDlg::OnBnClickedButtonMainNext() { StepRows(-1); }

void CVistrelDlg::StepRows(int direction) {
  if (g_bBusy) return;
  // A loop, so that a long list of broken recordings does not grow the stack.
  do {
    m_bStepAgain = false;
    const int r = m_nCurrentRow + direction;
    if (r < 0 || (direction > 0 && r >= GetRowCount())) {
      OnBnClickedButtonMainStop();
      return;
    }
    if (r >= GetRowCount()) return;
    m_nCurrentRow = r;
    m_nStepDirection = direction;
    OpenListRow(r);
    m_nStepDirection = 0;
  } while (m_bStepAgain);
}

void CVistrelDlg::OnBnClickedButtonMainSecBackward() {
  m_player.SeekMs(PlayLogic::BackwardSeekMs(m_player.GetPlayTimeMs()));
}

void CVistrelDlg::OnBnClickedButtonMainSecForward() {
  int64_t gap = 0, target = 0;
  const int seek = PlayLogic::ForwardSeekMs(m_player.GetPlayTimeMs(), m_pSliderTime->GetRangeMax(), &gap, &target);
  TRACE("OnBnClickedButtonMainSecForward => %lld %lld\n", (long long)gap, (long long)target);
  m_player.SeekMs(seek);
}

void CVistrelDlg::ApplyVolumePosition(int p) {
  if (p > 0) {
    SetCheck(IDC_CHECK_MUTE, 0);
    ApplyVolume(p);
  } else {
    SetCheck(IDC_CHECK_MUTE, 1);
    waveOutSetVolume(nullptr, 0);
  }
}

void CVistrelDlg::OnSliderMoved(CWinMessageEvent& event) {
  event.SetResult(0);
  switch ((int)event.GetWParam()) {
    // The time slider's place as the slider reported it: between its release
    // and this report a playback tick may have moved it back to the clock.
    case IDC_SLIDER_TIME: m_player.SeekMs(PlayLogic::SliderSeekMs((int)event.GetLParam())); break;
    case IDC_SLIDER_VOLUME: ApplyVolumePosition(m_pSliderVolume->GetPos()); break;
    case IDC_SLIDER_BRIGHTNESS:
      for (int c = 0; c < 5; ++c) m_player.SetBrightness(c, m_pSliderBrightness->GetPos());
      TRACE("\tSliderBrightness %d\n", m_pSliderBrightness->GetPos());
      break;
    default: break;
  }
}

bool CVistrelDlg::PreTranslateKey(wxKeyEvent& event) {
  const int vk = PlayLogic::VirtualKeyOf(event.GetKeyCode());
  TraceStdout("Press Button => %d\n", vk);
  if (g_bBusy) return true;
  switch (vk) {
    case PlayLogic::VK_RETURN:
      if (m_nScreenMode == SCREEN_WINDOW)
        OnBnClickedButtonMainFullScreen();
      else
        OnBnClickedButtonMainRestoreSize();
      break;
    case PlayLogic::VK_SPACE:
      if (IsControlShown(IDC_BUTTON_MAIN_PLAY) && GetRowCount() > 0)
        OnBnClickedButtonMainPlay();
      else
        OnButtonMainPause();
      break;
    case PlayLogic::VK_PRIOR: OnBnClickedButtonMainNext(); break;
    case PlayLogic::VK_NEXT: OnBnClickedButtonMainPre(); break;
    case PlayLogic::VK_LEFT:
      TraceStdout("Press Button => VK_LEFT\n");
      OnBnClickedButtonMainSecBackward();
      break;
    case PlayLogic::VK_RIGHT:
      TraceStdout("Press Button => VK_RIGHT\n");
      OnBnClickedButtonMainSecForward();
      break;
    case PlayLogic::VK_UP:
      TraceStdout("VK_UP => Volume Up\n");
      m_pSliderVolume->SetPos(PlayLogic::VolumeUp(m_pSliderVolume->GetPos()));
      ApplyVolumePosition(m_pSliderVolume->GetPos());
      break;
    case PlayLogic::VK_DOWN:
      TraceStdout("VK_Down => Volume Down\n");
      m_pSliderVolume->SetPos(PlayLogic::VolumeDown(m_pSliderVolume->GetPos()));
      ApplyVolumePosition(m_pSliderVolume->GetPos());
      break;
    case PlayLogic::VK_F2: ShowCardList(); break;
    case PlayLogic::VK_F3: OnBnClickedButtonMainSetting(); break;
    default: break;
  }
  return true;
}

void CVistrelDlg::OnPlaybackEnd(CWinMessageEvent& event) {
  event.Skip();
  const int64_t s = PlayLogic::TickSeconds(m_player.GetPlayTimeMs());
  m_pSliderTime->SetPos((int)std::min<int64_t>(s, INT_MAX));
  m_pSliderTime->Refresh(false);
  SetTimeLabel(s, g_nDurationSec);
  OnBnClickedButtonMainNext();
}

void CVistrelDlg::UpdatePlayback() {
  const int state = m_player.GetReaderState();
  if (state == 0) {
    int64_t s = PlayLogic::TickSeconds(m_player.GetPlayTimeMs());
    if (s == m_pSliderTime->GetPos()) return;
    s = std::min<int64_t>(s, g_nDurationSec);
    m_pSliderTime->SetPos((int)s);
    m_pSliderTime->Refresh(false);
    SetTimeLabel(s, g_nDurationSec);
    m_syncView.Lock();
    if (m_rcPendingMap.x > 0) {
      const tViewRect rc = m_rcPendingMap;
      PlaceMapWindow({rc.x, rc.y, rc.cx - 1, rc.cy});
      PlaceMapWindow(rc);
      m_rcPendingMap = {0, 0, 0, 0};
    }
    m_syncView.Unlock();
    CGPSData gps;
    if (m_records.GetTextData().GetLastGps(&gps) && gps.IsValid()) {
      if (!m_webBrowser->IsEnabled()) m_webBrowser->Enable(true);
      if (!m_bMapReady) {
        m_bMapReady = true;
        ApplyViewButtons();
      }
      m_webBrowser->DrawCurrent(gps.GetLatitude(), gps.GetLongitude());
      SetLabelText(IDC_STATIC_SPEED, wxString::Format("%dKm/h", (int)gps.GetSpeed()));
    }
    UpdateGraph(s);
  } else if (state == 1 || state == 2) {
    const int64_t s = PlayLogic::TickSeconds(m_player.GetPlayTimeMs());
    m_pSliderTime->SetPos((int)std::min<int64_t>(s, INT_MAX));
    SetTimeLabel(s, g_nDurationSec);
  }
}

void CVistrelDlg::UpdateGraph(int64_t s) {
  const auto values = PlayLogic::GraphValues(m_records.GetTextData().GetSensorTable(), s);
  if (values.empty()) return;
  m_pGraph->ClearLine(m_pLineX);
  m_pGraph->ClearLine(m_pLineY);
  m_pGraph->ClearLine(m_pLineZ);
  for (const auto& v : values) {
    m_pGraph->AddValue(m_pLineX, v.x);
    m_pGraph->AddValue(m_pLineY, v.y);
    m_pGraph->AddValue(m_pLineZ, v.z);
  }
  m_pGraph->Redraw();
}

// ---------------------------------------------------------------------------
// Card watch

void CVistrelDlg::WatchCard() {
  CE2WStorage probe;
  probe.Rescan();
  const int partitions = probe.GetPartitionCount();
  // Another card where the card was (an image renamed over its path, a new
  // medium in the reader) never shows as a tick without partitions: the
  // card's own drive tells. It is a removal now and an arrival next tick.
  bool replaced = false;
  if (g_bCardPresent && partitions > 0) {
    m_syncStorage.Lock();
    replaced = m_pStorage && !m_pStorage->IsScanCurrent();
    m_syncStorage.Unlock();
  }
  if (!g_bCardPresent && partitions > 0) {
    g_bCardPresent = 1;
    m_syncStorage.Lock();
    delete m_pStorage;
    m_pStorage = new CE2WStorage();
    m_pStorage->Rescan();
    const int n = m_pStorage->GetPartitionCount();
    m_pStorage->ScanPartition(n - 1);
    // A card gone again between the probe and this scan counts as empty.
    m_nFileCount = std::max(0, m_pStorage->GetTotalFileCount());
    std::vector<E2WFileInfo> table((size_t)m_nFileCount);
    if (m_nFileCount > 0) m_pStorage->GetAllFileInfos(table.data());
    m_player.SetCardFileTable(table.data(), m_nFileCount);
    m_syncStorage.Unlock();
    if (!m_bFolderList) ShowCardList();
  } else if (g_bCardPresent && (partitions <= 0 || replaced)) {
    g_bCardPresent = 0;
    m_syncStorage.Lock();
    delete m_pStorage;
    m_pStorage = nullptr;
    m_syncStorage.Unlock();
    m_nFileCount = 0;
    g_bBusy = 0;
    TRACE("Start Remove SD Card 2");
    m_strDrivePath.clear();
    DeleteAllRows();
    UncheckSelectAll();
    // Full screen is left as the restore button leaves it: the view state
    // alone would call a window that still covers the screen a window. The
    // card's recording is over: its fifth channel does not come back.
    m_bRecordingOpen = false;
    HideFifthWindow();
    if (m_nScreenMode == SCREEN_FULL) OnBnClickedButtonMainRestoreSize();
    ResetViewState();
    m_pSliderTime->SetPos(0);
    m_records.ResetSensorData();
    m_records.ResetGpsData();
    m_pGraph->ClearLine(m_pLineX);
    m_pGraph->ClearLine(m_pLineY);
    m_pGraph->ClearLine(m_pLineZ);
    SetLabelText(IDC_STATIC_SPEED, "0Km/h");
    if (m_pProgressDlg) m_pProgressDlg->Hide();
    OnBnClickedButtonMainStop();
    MessageBox(this, LoadLangString(g_hLangModule, IDS_NO_CARD), GetTitle(), MB_OK);
  }
}

void CVistrelDlg::OnDriveNotify(CWinMessageEvent& event) {
  // The poster hands over the path as an owned text.
  std::unique_ptr<wxString> path(reinterpret_cast<wxString*>(event.GetWParam()));
  if (event.GetLParam() != 0x80) return;
  if (!path || path->empty() || *path != m_strDrivePath) return;
  m_timers.KillTimer(ID_TIMER_PLAYBACK);
  DeleteAllRows();
  UncheckSelectAll();
  m_strDrivePath.clear();
  m_pCurTime->SetLabel("00:00:00");
  m_pTotalTime->SetLabel("00:00:00");
  m_pSliderTime->SetPos(0);
  waveOutSetVolume(nullptr, 0x7FFF7FFF);
  Refresh();
}

// ---------------------------------------------------------------------------
// Still capture

void CVistrelDlg::OnBnClickedButtonMainCapture() {
  if (g_bBusy) return;
  const int state = m_player.GetReaderState();
  if (state != 0 && state != 1) return;
  if (GetRowCount() <= 0) return;
  m_player.Pause();

  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  FileDialogRequest request;
  request.kind = FILEDLG_SAVE;
  request.title = "Save As";
  request.filter = "jpeg file (*.jpg)|*.jpg||";
  request.defaultName = CaptureDefaultName(local);
  request.overwritePrompt = true;
  wxString chosen;
  if (ShowFileDialog(this, request, &chosen)) {
    const std::string base = CaptureBase(chosen.utf8_string());
    for (int c = 0; c < 4; ++c) m_player.SaveSnapshot(c, (base + kCaptureSuffixes[c]).c_str());
    if (m_player.GetChannelCount() >= 5 && m_pChExtDlg && m_pChExtDlg->IsShown())
      m_player.SaveSnapshot(4, (base + kCaptureSuffixes[4]).c_str());
  }
  if (state == 0) {
    SetPlayPauseVisible(false);
    m_player.Play();
  }
  UpdateViews();
}
