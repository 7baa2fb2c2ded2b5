// The export ("FileDownload"): copies the checked recordings of the card to a
// folder, byte for byte when the recording is intact and exported whole,
// otherwise re-muxed into a standard MP4 file with the chosen channels.
//
// The main dialog owns one CExportDriver and forwards its export operations
// to it. The worker runs on m_exportThread and calls no window code: every
// effect on the windows is posted through VExportHost.
//
// An output never appears half written under its final name: it is written
// under a unique temporary name in the target folder and renamed after a
// clean, checked close; every interruption removes the temporary file, and an
// older file of the final name stays until the rename.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cardhost.h"
#include "demuxer/recscan.h"
#include "mp4mux/mp4h26x.h"
#include "platform/threads.h"
#include "platform/win32.h"
#include "storage/e2w_storage.h"

// "Down CH" [814] pictures: channel 0 (all) to 4, channel 5, pressed.
enum { IDB_DOWN_CH_ALL = 917, IDB_DOWN_CH5 = 204, IDB_DOWN_CH_PRESSED = 922 };

// The duration in 90 kHz ticks of the whole MP3 frames at the start of data
// (576 samples at 8000 Hz: 6480 ticks each); 0 when none is found.
uint32_t Mp3RunDuration(const uint8_t* data, int32_t length);

// What a "vid:" record sets: the channel count in its brackets, if any, and
// the sample duration of each of the five channels (90000 / fps, fps outside
// 1..60 read as 30). False when the text is no such record.
struct tVidRecord {
  bool bHasCount = false;
  int nCount = 0;
  uint32_t nDuration[5] = {3000, 3000, 3000, 3000, 3000};
};
bool ParseVidRecord(const char* text, tVidRecord* record);

class CExportDriver {
 public:
  explicit CExportDriver(VExportHost& host);
  ~CExportDriver();
  CExportDriver(const CExportDriver&) = delete;
  CExportDriver& operator=(const CExportDriver&) = delete;

  // Window thread ------------------------------------------------------------
  // FileDownload [431]: stops playback, collects the checked rows and asks
  // for the folder; nothing while busy.
  void OnBnClickedButtonFileDownload();
  void CollectCheckedFiles();
  // Asks for the target folder; a chosen one is stored in the profile
  // ("Info"/"TargetFolder") and arms the worker.
  void BrowseTargetFolder();
  // "Down CH" [814].
  void OnBnClickedButtonDownCh();
  void SetDownloadChannel(int n);
  // The list switch's camera channel count (m_nCardChannelCount).
  void SetCardChannelCount(int count) { m_nCardChannelCount = count; }
  // The progress dialog's Cancel: g_bBusy := 0, active flag := 0. The
  // dialog hides itself.
  void Cancel();
  bool IsProgressActive() const { return m_bProgressActive; }

  // The progress callback pair nothing registers: the file bar's range
  // (1000 when range is 0) at position 0, and its position; FALSE once the
  // progress dialog's active flag is 0.
  void ExportProgressRange(int range);
  BOOL ExportProgressPos(int position);
  // The channel getter nothing calls: the player's count unless busy (then 0).
  int GetExportChannelCount(int playerChannelCount) const;

  // The export thread: started once when the dialog initialises, stopped
  // when it is destroyed.
  bool StartThread();
  void StopThread();

  // Export thread ------------------------------------------------------------
  static bool ExportThreadProc(void* driver);
  BOOL ExportWorker();
  BOOL ExportFile(int fileIndex, const std::string& name, const std::string& outputPath);
  // The index test on one card record (under the card lock).
  BOOL ScanMp4Boxes(CE2WStorage* storage, const E2WFileInfo& info);
  bool ExportOpen(int fd, const uint8_t* buffer, uint64_t fileSize);
  int ExportWriteChunk(int64_t lastLoadedOffset);
  bool ExportClose();
  // The muxer's write callback: pwrite at the 64-bit offset; 0 when every
  // byte was written, 1 otherwise. token points to the output's descriptor.
  static int32_t Mp4FileWriteCallback(uint64_t offset, const void* data, int32_t count, void* token);

  // Called on the export thread before each run of blocks is read (the
  // file's index in the export and the run's first block). Tests only.
  void SetRunHook(std::function<void(int fileIndex, uint64_t firstBlock)> hook);

  // State shared with the window thread. The file list and the folder are
  // written only while the worker is idle, under m_stateLock.
  std::vector<std::string> m_arrExportFiles;
  std::string m_strTargetFolder;
  std::atomic<int> m_nDownloadChannel{0};
  std::atomic<int> m_nCardChannelCount{2};
  CSingleThread m_exportThread{"export"};

 private:
  // Unreadable: the card is there but the recording's blocks cannot be read.
  enum class eEnd { Done, Cancelled, Removed, Unreadable, Failed };

  void _Post(int kind, int value = 0, int value2 = 0, const std::string& text = std::string());
  // The failure message box: text textId under caption 1108.
  void _PostFailure(UINT textId = IDS_WRITE_FAILED);
  void _CloseMuxer();

  VExportHost& m_host;
  std::mutex m_stateLock;
  std::atomic<bool> m_bProgressActive{false};
  std::function<void(int, uint64_t)> m_runHook;

  // Re-mux state (export thread only).
  bool m_bRemux = false;
  int m_nOutFd = -1;
  Mp4Mux* m_pMux = nullptr;
  Mp4H26xWriter m_writers[5] = {};
  bool m_bWriterOpen[5] = {};
  Mp4H26xWriter m_audioWriter = {};
  uint32_t m_nSampleDuration[5] = {3000, 3000, 3000, 3000, 3000};
  bool m_bMuxFailed = false;
  CRecScanner m_scanner;
  std::vector<uint8_t> m_chunk;  // 512 KiB: one chunk of the scan
};
