/*
 * Exports the recordings checked in the host's list from the card to a chosen folder. Each one is
 * either copied byte for byte or re-muxed into a new MP4, with one channel or all of them. The
 * window-thread handlers store the checked rows and the folder under m_stateLock, arm the progress
 * dialog and set the host's busy flag. ExportWorker on the export thread sees the flag, copies the
 * list and folder, and runs ExportFile for each name. ExportFile reads the card under the storage
 * lock one run at a time, writes to a temporary file beside the target, and renames it into place
 * only on full success. Clearing the busy flag is how the window thread stops an export.
 */
#include "exportdriver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "listtext.h"
#include "mp3audio.h"
#include "platform/profile.h"
#include "platform/trace.h"

namespace {

// kRunBlocks is the number of blocks per read run. kRunTries counts the tries for a run, and
// kBlockTries the tries for a single block in the box scan.
constexpr uint64_t kRunBlocks = 2048;
constexpr int kRunTries = 4;
constexpr int kBlockTries = 5;
// The largest chunk the scanner copies out. m_chunk is one byte larger so that a data chunk can be
// zero-terminated.
constexpr int32_t kChunkCapacity = 524288;
constexpr uint32_t kDefaultFrameTicks = 3000;  // 30 frames a second in 90 kHz ticks

// Indexed by the download channel: 0 is all channels and adds nothing, 1 to 5 name a single
// channel.
const char* const kChannelSuffix[6] = {"", "_CH1", "_CH2", "_CH3", "_CH4", "_CH5"};
const char* const kChannelText[6] = {"", " (CH1)", " (CH2)", " (CH3)", " (CH4)", " (CH5)"};

// The comparison is case-sensitive and looks for no dot, so "mov" matches any name ending in those
// letters.
bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// A card name joined to the target folder must stay a plain file name in it.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 1023 characters is cut off.
std::string FormatText(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Creates a new file beside path under a name of its own (mode from the
// umask, as a plain create); its descriptor, or -1.
int CreateTempBeside(const std::string& path, std::string* tempPath) {
  // For example, "/out/rec.mp4" gives a name like "/out/.rec.mp4.1a2b3c4d.part". O_EXCL guarantees
  // a new file. Only EEXIST leads to another try, up to 100 tries; any other error ends the
  // search.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  static std::atomic<uint32_t> s_counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint32_t tag = random() ^ (s_counter.fetch_add(1) * 2654435761u);
    *tempPath = dir + "." + base + FormatText(".%08x.part", tag);
    const int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  tempPath->clear();
  return -1;
}

// Each write is capped at 1 GiB, and EINTR is retried. A write that returns 0 counts as failure so
// the loop cannot spin.
bool WriteAll(int fd, const uint8_t* data, uint64_t count) {
  while (count > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count, 1u << 30));
    const ssize_t n = write(fd, data, step);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<uint64_t>(n);
  }
  return true;
}

// Zero-filled memory straight from the kernel, in large pages where the
// system allows: reading a recording into it then costs few page faults.
class CExportBuffer {
 public:
  // When mmap fails, get() returns null and the caller must check it. mmap refuses a length of 0,
  // so callers ask for at least one byte. MADV_HUGEPAGE is only advice, and its result is ignored.
  explicit CExportBuffer(uint64_t size) : m_nSize(static_cast<size_t>(size)) {
    void* p = mmap(nullptr, m_nSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    madvise(p, m_nSize, MADV_HUGEPAGE);
    m_pData = static_cast<uint8_t*>(p);
  }
  ~CExportBuffer() {
    if (m_pData) munmap(m_pData, m_nSize);
  }
  CExportBuffer(const CExportBuffer&) = delete;
  CExportBuffer& operator=(const CExportBuffer&) = delete;
  uint8_t* get() const { return m_pData; }

 private:
  size_t m_nSize;
  uint8_t* m_pData = nullptr;
};

// Samples the muxer holds over all its tracks (the muxer's records are
// public; the tables' used bytes count whole records).
uint64_t MuxSampleCount(const Mp4Mux* mux) {
  // Both tables count bytes in use, so dividing by the record size gives whole records.
  if (!mux || !mux->tracks.data) return 0;
  const auto* tracks = reinterpret_cast<const Mp4Track*>(mux->tracks.data);
  uint64_t samples = 0;
  for (size_t i = 0, n = mux->tracks.used / sizeof(Mp4Track); i < n; ++i)
    samples += tracks[i].samples.used / sizeof(Mp4SampleRec);
  return samples;
}

}  // namespace

// Walks the run frame by frame and adds each frame's play time in 90 kHz ticks. Version 3 (MPEG-1)
// frames hold 1152 samples and the others 576. For example, MPEG-1 at 44100 Hz gives
// 1152*90000/44100 = 2351 ticks. The reserved version's rates are 0, so such a frame is stepped
// over without adding time. The walk stops at the first bad or truncated frame.
uint32_t Mp3RunDuration(const uint8_t* data, int32_t length) {
  static const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  uint64_t ticks = 0;
  int32_t at = 0;
  while (data && at + 4 <= length) {
    const int n = Mp3FrameLength(data + at);
    if (n <= 0 || n > length - at) break;
    const int version = (data[at + 1] >> 3) & 3;
    const int rate = kRates[version][(data[at + 2] >> 2) & 3];
    const int samples = version == 3 ? 1152 : 576;
    if (rate > 0) ticks += static_cast<uint64_t>(samples) * 90000u / static_cast<uint64_t>(rate);
    at += n;
  }
  // The total is capped at UINT32_MAX.
  return static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX));
}

// The text must be longer than 15 characters and start with "vid:". "vid:[" marks a channel count,
// read by atoi from the character after the bracket.
bool ParseVidRecord(const char* text, tVidRecord* record) {
  if (!text || !record || std::strlen(text) <= 15 || std::strncmp(text, "vid:", 4) != 0) return false;
  *record = tVidRecord();
  if (text[4] == '[') {
    record->bHasCount = true;
    record->nCount = std::atoi(text + 5);
  }
  // Field i of the text after "vid:" at ':', its third part at '.': the rate.
  const char* field = text + 4;
  // Fields are counted from just after "vid:", so a "[count" prefix is part of field 0. For
  // example, the field "a.b.25" gives 25 fps, which is 3600 ticks. A missing field or a rate
  // outside 1 to 60 means 30 fps.
  for (int i = 0; i < 5; ++i) {
    int fps = 0;
    if (field) {
      const char* end = std::strchr(field, ':');
      const std::string f = end ? std::string(field, end) : std::string(field);
      size_t dot = f.find('.');
      if (dot != std::string::npos) dot = f.find('.', dot + 1);
      if (dot != std::string::npos) fps = std::atoi(f.c_str() + dot + 1);
      field = end ? end + 1 : nullptr;
    }
    if (fps < 1 || fps > 60) fps = 30;
    record->nDuration[i] = static_cast<uint32_t>(90000 / fps);
  }
  return true;
}

CExportDriver::CExportDriver(VExportHost& host) : m_host(host) {}

// The thread is stopped before the muxer is closed, so the worker cannot be using it.
CExportDriver::~CExportDriver() {
  StopThread();
  _CloseMuxer();
}

// Window thread ---------------------------------------------------------------

void CExportDriver::OnBnClickedButtonFileDownload() {
  // Ignored while an export runs. Playback is stopped before the checked rows are read.
  if (m_host.IsBusy()) return;
  m_host.StopPlayback();
  CollectCheckedFiles();
  bool empty;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    empty = m_arrExportFiles.empty();
  }
  if (empty) {
    m_host.ShowMessage(static_cast<int>(IDS_NO_FILE_CHECKED), 0, kMessageOk);
    return;
  }
  BrowseTargetFolder();
}

// The list is built outside the lock and swapped in under it, so the worker's copy is always a
// whole list.
void CExportDriver::CollectCheckedFiles() {
  std::vector<std::string> files;
  const int rows = m_host.GetRowCount();
  for (int row = 0; row < rows; ++row) {
    if (!m_host.IsRowChecked(row)) continue;
    std::string text = m_host.GetRowText(row);
    TRACE("Checked %s\n", text.c_str());
    files.push_back(std::move(text));
  }
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_arrExportFiles = std::move(files);
}

// Cancelling the dialog changes nothing. The folder is cut to 500 characters and remembered in the
// profile.
void CExportDriver::BrowseTargetFolder() {
  std::string folder = m_host.BrowseFolder(static_cast<int>(IDS_TARGET_FOLDER));
  if (folder.empty()) return;
  if (folder.size() > 500) folder.resize(500);
  size_t count;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_strTargetFolder = folder;
    count = m_arrExportFiles.size();
  }
  WriteAppProfileString("Info", "TargetFolder", folder.c_str());
  TRACE("m_strDir => %s\n", folder.c_str());
  m_bProgressActive = true;
  _Post(EXPORT_EV_PROGRESS_ARM, static_cast<int>(count));
  // The worker starts on this flag, so the list, the folder and the armed progress dialog are all
  // in place before it can see the flag.
  m_host.SetBusy(true);
}

void CExportDriver::OnBnClickedButtonDownCh() { SetDownloadChannel(m_nDownloadChannel + 1); }

void CExportDriver::SetDownloadChannel(int n) {
  // Values above the card's channel count, or below 0, wrap to 0. With 4 channels, repeated
  // presses give 0, 1, 2, 3, 4, 0.
  if (n > m_nCardChannelCount || n < 0) n = 0;
  m_nDownloadChannel = n;
  // Channel 5 has a bitmap id of its own; the others are offsets from IDB_DOWN_CH_ALL.
  m_host.SetDownloadButtonBitmaps(n == 5 ? IDB_DOWN_CH5 : IDB_DOWN_CH_ALL + n, IDB_DOWN_CH_PRESSED);
}

// Clearing the flag ends ExportFile at its next run check and the worker before its next file.
// After that, ExportProgressPos hides the dialog and returns FALSE.
void CExportDriver::Cancel() {
  m_host.SetBusy(false);
  m_bProgressActive = false;
}

void CExportDriver::ExportProgressRange(int range) {
  // A range of 0 is shown as 1000.
  _Post(EXPORT_EV_FILE_RANGE, range == 0 ? 1000 : range);
}

BOOL CExportDriver::ExportProgressPos(int position) {
  if (!m_bProgressActive) {
    _Post(EXPORT_EV_PROGRESS_HIDE);
    return FALSE;
  }
  _Post(EXPORT_EV_FILE_POS, position);
  return TRUE;
}

int CExportDriver::GetExportChannelCount(int playerChannelCount) const {
  // Reports 0 while an export runs.
  return m_host.IsBusy() ? 0 : playerChannelCount;
}

bool CExportDriver::StartThread() { return m_exportThread.BeginThread(&CExportDriver::ExportThreadProc, this); }

void CExportDriver::StopThread() { m_exportThread.StopThread(); }

void CExportDriver::SetRunHook(std::function<void(int, uint64_t)> hook) { m_runHook = std::move(hook); }

// Export thread ---------------------------------------------------------------

bool CExportDriver::ExportThreadProc(void* driver) { return static_cast<CExportDriver*>(driver)->ExportWorker(); }

// Only queues the event; it never waits for the window thread.
void CExportDriver::_Post(int kind, int value, int value2, const std::string& text) {
  tExportEvent event;
  event.nKind = kind;
  event.nValue = value;
  event.nValue2 = value2;
  event.strText = text;
  m_host.PostExportEvent(event);
}

void CExportDriver::_PostFailure(UINT textId) {
  // The caption is always IDS_EXPORT_FAIL_CAPTION.
  _Post(EXPORT_EV_MESSAGE, static_cast<int>(textId), static_cast<int>(IDS_EXPORT_FAIL_CAPTION));
}

// With the busy flag clear, this only sleeps 10 ms. The list and folder are copied under the lock,
// so the window thread may change them meanwhile.
BOOL CExportDriver::ExportWorker() {
  if (m_host.IsBusy()) {
    std::vector<std::string> files;
    std::string folder;
    {
      std::lock_guard<std::mutex> guard(m_stateLock);
      files = m_arrExportFiles;
      folder = m_strTargetFolder;
    }
    _Post(EXPORT_EV_PROGRESS_SHOW);
    const int count = static_cast<int>(files.size());
    for (int i = 0; m_host.IsBusy() && i < count; ++i) {
      const std::string name = ListText::ItemName(files[static_cast<size_t>(i)]);
      TRACE("%d => %s\n", i, name.c_str());
      // The index shown is zero-based: the first of three files reads "Make File 000/003 [name]".
      _Post(EXPORT_EV_CAPTION, 0, 0, FormatText("Make File %03d/%03d [%s]", i, count, name.c_str()));
      if (!IsPlainFileName(name)) {
        TRACE("Refused output name %s\n", name.c_str());
        _PostFailure();
        break;
      }
      const std::string output = folder.empty() ? name : folder + "/" + name;
      _Post(EXPORT_EV_PROGRESS_TEXT, 0, 0, name);
      _Post(EXPORT_EV_FILES_POS, i + 1);
      // A FALSE result stops the remaining files. Its failure has already been posted, or a
      // removed card is left to the card watch.
      if (!ExportFile(i, name, output)) break;
    }
    // If the export was cancelled, the window thread has already cleared the flag, and the dialog
    // is not hidden here.
    if (m_host.IsBusy()) {
      _Post(EXPORT_EV_PROGRESS_HIDE);
      m_host.SetBusy(false);
    }
  }
  Sleep(10);
  return TRUE;
}

// TRUE marks the recording as intact. It requires a ".mp4" name, an mdat box in block 0 whose size
// points past it, and readable blocks holding the next box's type field. Only that these blocks
// can be read is checked, not what they contain. Block sizes must lie between 8 bytes and 1 MiB.
BOOL CExportDriver::ScanMp4Boxes(CE2WStorage* storage, const E2WFileInfo& info) {
  const char* dot = std::strrchr(info.szName, '.');
  if (!dot || std::strcmp(dot + 1, "mp4") != 0) return FALSE;
  const uint64_t bs = info.nBlockSize;
  if (!storage || !info.pNode || bs < 8 || bs > (1u << 20) || info.nBlockCount == 0) return FALSE;
  std::vector<uint8_t> buffer(static_cast<size_t>(2 * bs));
  auto readBlock = [&](uint64_t block, uint8_t* into) {
    for (int t = 0; t < kBlockTries; ++t)
      if (storage->ReadFileBlock(info.pNode, into, block) > 0) return true;
    return false;
  };
  if (!readBlock(0, buffer.data())) return FALSE;
  // "mdat" with its size in the four bytes in front, inside block 0.
  uint64_t typeOffset = 0;
  uint32_t size = 0;
  bool found = false;
  // The search starts at 4 so the size field in front of "mdat" also lies in block 0.
  for (uint64_t b = 4; b + 4 <= bs; ++b) {
    if (std::memcmp(buffer.data() + b, "mdat", 4) != 0) continue;
    const uint8_t* p = buffer.data() + b - 4;
    size = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    typeOffset = b;
    found = true;
    break;
  }
  // A size below 8 (0 in a recording cut by power loss) leaves no box after
  // the media data.
  if (!found || size < 8) return FALSE;
  // For example, with bs = 512, "mdat" at offset 40 and size 100000, the next type field is at
  // 100040, which is in block 195. Blocks 195 and 196 must both exist, so a type field that
  // straddles a block boundary is covered.
  const uint64_t nextType = typeOffset + size;  // the following box's type field
  const uint64_t block = nextType / bs;
  if (block + 1 >= info.nBlockCount) return FALSE;
  return readBlock(block, buffer.data()) && readBlock(block + 1, buffer.data() + bs) ? TRUE : FALSE;
}

// The token points at m_nOutFd. It returns 0 on success and 1 on failure. pwrite honours each
// offset, so the muxer can write out of order.
int32_t CExportDriver::Mp4FileWriteCallback(uint64_t offset, const void* data, int32_t count, void* token) {
  const int fd = token ? *static_cast<const int*>(token) : -1;
  if (fd < 0 || count < 0 || (!data && count > 0)) return 1;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = static_cast<size_t>(count);
  while (left > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 1;
    const ssize_t n = pwrite(fd, p, left, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    p += n;
    left -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return 0;
}

// Frame durations are reset to 30 fps before each file. A writer is opened for every channel, or
// only for the selected one.
bool CExportDriver::ExportOpen(int fd, const uint8_t* buffer, uint64_t fileSize) {
  for (auto& d : m_nSampleDuration) d = kDefaultFrameTicks;
  m_nOutFd = fd;
  m_bMuxFailed = false;
  m_pMux = Mp4MuxOpen(0, 0, &m_nOutFd, &CExportDriver::Mp4FileWriteCallback);
  if (!m_pMux) return false;
  const int channel = m_nDownloadChannel;
  for (int i = 0; i < 5; ++i) {
    if (channel != 0 && channel != i + 1) continue;
    // A video writer that fails to open stops further writers without failing the export. A failed
    // audio writer does fail it, and ExportFile then cleans up with ExportClose.
    if (Mp4H26xWriteInit(&m_writers[i], m_pMux, 1920, 1080, 0) != 0) break;
    m_bWriterOpen[i] = true;
  }
  if (Mp4AudioWriteInit(&m_audioWriter, m_pMux, 0) != 0) return false;
  if (m_chunk.size() != static_cast<size_t>(kChunkCapacity) + 1) m_chunk.assign(static_cast<size_t>(kChunkCapacity) + 1, 0);
  // The scanner covers the whole buffer, but SetEnd keeps it within the bytes loaded so far.
  m_scanner.Init(buffer, static_cast<int64_t>(fileSize), 0, 0);
  return true;
}

// Returns 1 when no complete chunk is left in the loaded data, so the caller goes on reading, and
// 0 when writing a sample fails.
int CExportDriver::ExportWriteChunk(int64_t lastLoadedOffset) {
  if (!m_bRemux || !m_pMux) return 1;
  m_scanner.SetEnd(lastLoadedOffset < 0 ? 0 : lastLoadedOffset);
  for (;;) {
    RecScanChunk chunk{};
    const int result = m_scanner.NextChunk(m_chunk.data(), kChunkCapacity, &chunk);
    // A chunk larger than kChunkCapacity is skipped.
    if (result == RECSCAN_CHUNK_TOO_BIG) continue;
    if (result != RECSCAN_CHUNK) return 1;
    const int32_t length = std::min(chunk.nLength, kChunkCapacity);
    if (length < 0) continue;
    uint8_t* data = m_chunk.data();
    if (chunk.nKind == RECSCAN_KIND_VIDEO) {
      const int c = chunk.nChannel;
      // A channel above 4 or without a writer has nowhere to go.
      if (c < 0 || c > 4 || !m_bWriterOpen[c]) continue;
      // The channel is read again for every chunk, so pressing "Down CH" during an export changes
      // which of the open writers receive frames.
      const int selected = m_nDownloadChannel;
      if (selected != 0 && selected != c + 1) continue;
      const int32_t frame = RecScanFindStartCode(data, length);
      const int rc = Mp4H26xWriteNal(&m_writers[c], data, frame, m_nSampleDuration[c]);
      // A result of -1 from the writer is tolerated; any other non-zero result fails the export.
      if (rc != 0 && rc != -1) {
        TRACE("Mp4H26xWriteNal => %d\n", rc);
        return 0;
      }
    } else if (chunk.nKind == RECSCAN_KIND_AUDIO) {
      const int rc = Mp4MuxPutSample(m_pMux, m_audioWriter.track, data, length, Mp3RunDuration(data, length),
                                     MP4_SAMPLE_SYNC);
      if (rc != 0) {
        TRACE("Mp4MuxPutSample => %d\n", rc);
        return 0;
      }
    } else if (chunk.nKind == RECSCAN_KIND_DATA) {
      // This zero fits because m_chunk has one byte beyond kChunkCapacity.
      data[length] = 0;
      tVidRecord vid;
      if (ParseVidRecord(reinterpret_cast<const char*>(data), &vid)) {
        // A vid record sets 4 channels, then the count it carries, if any, and the frame durations
        // for each channel.
        m_host.SetChannelCount(4);
        if (vid.bHasCount) m_host.SetChannelCount(vid.nCount);
        for (int i = 0; i < 5; ++i) m_nSampleDuration[i] = vid.nDuration[i];
      }
    }
  }
}

// Used by the destructor. The close results are ignored, and the output descriptor is left as it
// is.
void CExportDriver::_CloseMuxer() {
  if (m_pMux) {
    Mp4MuxClose(m_pMux);
    m_pMux = nullptr;
  }
  for (int i = 0; i < 5; ++i)
    if (m_bWriterOpen[i]) {
      Mp4H26xWriteClose(&m_writers[i]);
      m_bWriterOpen[i] = false;
    }
  m_audioWriter = {};
}

// Returns true at once for a byte copy. Both the muxer's close result and close() of the
// descriptor count towards the result.
bool CExportDriver::ExportClose() {
  if (!m_bRemux) return true;
  bool ok = true;
  if (m_pMux) {
    const int rc = Mp4MuxClose(m_pMux);
    m_pMux = nullptr;
    if (rc != 0) {
      TRACE("Mp4MuxClose => %d\n", rc);
      ok = false;
    }
  }
  // The writers ExportOpen chose, whatever "Down CH" says by now.
  for (int i = 0; i < 5; ++i)
    if (m_bWriterOpen[i]) {
      Mp4H26xWriteClose(&m_writers[i]);
      m_bWriterOpen[i] = false;
    }
  m_audioWriter = {};
  if (m_nOutFd >= 0) {
    if (close(m_nOutFd) != 0) ok = false;
    m_nOutFd = -1;
  }
  return ok;
}

BOOL CExportDriver::ExportFile(int fileIndex, const std::string& name, const std::string& outputPath) {
  E2WFileInfo record;
  bool found = false, cardPresent = false, intact = false;
  {
    // The lock is held only for the lookup and the box scan. The copied record, including pNode,
    // is used after the lock is released.
    CSyncLock lock(m_host.GetStorageLock());
    CE2WStorage* storage = m_host.GetStorage();
    const int count = storage ? storage->GetTotalFileCount() : 0;
    TRACE("m_fileCount = %d\n", count);
    if (storage) {
      cardPresent = true;
      if (count > 0) {
        std::vector<E2WFileInfo> table(static_cast<size_t>(count));
        if (storage->GetAllFileInfos(table.data()) == 0) {
          for (const auto& info : table)
            if (name == info.szName) {
              record = info;
              found = true;
              break;
            }
        }
      }
      if (found) intact = ScanMp4Boxes(storage, record) == TRUE;
    }
  }
  if (!found) {
    // A card that is present but lacks the recording is a failure; without a
    // card the watch reports the removal.
    if (cardPresent) _PostFailure();
    return FALSE;
  }
  const uint64_t bs = record.nBlockSize, blocks = record.nBlockCount, size = record.nSize;
  // Rejects a zero block size, a block total that overflows or does not fit in memory, and blocks
  // that cannot hold nSize. For example, bs = 512 and size = 1000 need at least 2 blocks.
  if (bs == 0 || blocks > UINT64_MAX / bs || blocks * bs > SIZE_MAX || blocks * bs < size) {
    _PostFailure();
    return FALSE;
  }
  _Post(EXPORT_EV_FILE_RANGE, 100);
  // A name ending in "mov" is always re-muxed.
  if (EndsWith(name, "mov")) intact = false;
  const int channel = m_nDownloadChannel;
  // A re-mux happens when the recording is not intact or a single channel is chosen.
  m_bRemux = !intact || channel != 0;
  // A re-mux scans the whole recording held in memory, each run read into
  // its place. A byte copy passes every run on at once, so one run's room
  // is enough (and the copy stays in the cache).
  const uint64_t room = m_bRemux ? blocks * bs + 1 : std::max<uint64_t>(1, std::min(blocks, kRunBlocks) * bs);
  CExportBuffer buffer(room);
  if (!buffer.get()) {
    TRACE("No memory for %s\n", name.c_str());
    m_bRemux = false;
    _PostFailure();
    return FALSE;
  }
  std::string finalPath = outputPath;
  std::string progressText = name;
  if (m_bRemux) {
    // The output path less the name's extension (its last four characters).
    std::string stem = outputPath;
    // For example, "/out/rec.avi" on channel 2, not intact, becomes "/out/rec_CH2_B.mp4" with the
    // text "rec.avi (CH2) (recovery)".
    if (name.size() > 4) stem.resize(stem.size() - 4);
    const int c = channel >= 0 && channel <= 5 ? channel : 0;
    finalPath = stem + kChannelSuffix[c] + (intact ? "" : "_B") + ".mp4";
    progressText = name + kChannelText[c] + (intact ? "" : " (recovery)");
  }

  std::string tempPath;
  const int fd = CreateTempBeside(finalPath, &tempPath);
  if (fd < 0) {
    TRACE("Cannot create %s\n", finalPath.c_str());
    _PostFailure();
    return FALSE;
  }
  if (m_bRemux) {
    // ExportClose releases whatever ExportOpen managed to open, including the descriptor, before
    // the temporary file is removed.
    if (!ExportOpen(fd, buffer.get(), size)) {
      ExportClose();
      unlink(tempPath.c_str());
      _PostFailure();
      return FALSE;
    }
    _Post(EXPORT_EV_PROGRESS_TEXT, 0, 0, progressText);
  }
  _Post(EXPORT_EV_FILE_POS, 0);

  eEnd end = eEnd::Done;
  uint64_t k = 0;
  int lastPercent = 0;
  while (k < blocks) {
    // Called before each run with the file's index and its first block.
    if (m_runHook) m_runHook(fileIndex, k);
    if (!m_host.IsBusy()) {
      end = eEnd::Cancelled;
      break;
    }
    uint64_t n = 0;
    bool present = false;
    {
      CSyncLock lock(m_host.GetStorageLock());
      CE2WStorage* storage = m_host.GetStorage();
      if (storage) {
        present = true;
        const uint64_t most = std::min(kRunBlocks, blocks - k);
        for (int t = 0; t < kRunTries; ++t) {
          uint64_t got = 0;
          // A re-mux puts each run at its own offset in the buffer, while a copy reuses the start
          // of the buffer.
          uint8_t* into = m_bRemux ? buffer.get() + k * bs : buffer.get();
          const int r = storage->ReadFileRun(record.pNode, into, k, most, &got);
          // A short run is accepted, and got is never taken above most.
          if (r >= 0 && got > 0) {
            n = std::min(got, most);
            break;
          }
        }
      }
    }
    if (n == 0) {
      if (present) TRACE("Block %llu of %s cannot be read\n", static_cast<unsigned long long>(k), name.c_str());
      // A card that is present but unreadable and a card that has been removed end differently.
      end = present ? eEnd::Unreadable : eEnd::Removed;
      break;
    }
    k += n;
    uint64_t bytes = n * bs;
    int percent;
    if (k >= blocks) {
      // The last run drops the unused tail of the final block. With bs = 512, size = 1000 and 2
      // blocks, 1024 - (512 - 488) = 1000 bytes are kept.
      if (size % bs) bytes -= bs - size % bs;
      percent = 100;
    } else {
      percent = static_cast<int>(static_cast<float>(k) / static_cast<float>(blocks) * 100.0f);
    }
    if (percent != lastPercent) _Post(EXPORT_EV_FILE_POS, percent);
    lastPercent = percent;
    if (!m_bRemux) {
      if (!WriteAll(fd, buffer.get(), bytes)) {
        TRACE("Writing %s failed (%s)\n", finalPath.c_str(), std::strerror(errno));
        end = eEnd::Failed;
        break;
      }
    } else if (ExportWriteChunk(static_cast<int64_t>(std::min<uint64_t>(k * bs, size)) - 1) == 0) {
      end = eEnd::Failed;
      break;
    }
  }

  // A re-mux that found nothing to write would leave a file with no track:
  // that is no export of the recording.
  if (end == eEnd::Done && m_bRemux && MuxSampleCount(m_pMux) == 0) {
    TRACE("Nothing in %s could be exported\n", name.c_str());
    end = eEnd::Failed;
  }
  bool closed;
  if (m_bRemux) {
    closed = ExportClose();
  } else {
    closed = close(fd) == 0;
  }
  bool kept = false;
  // The target name appears only for a complete, closed export; in every other case the temporary
  // file is removed.
  if (end == eEnd::Done && closed) {
    kept = rename(tempPath.c_str(), finalPath.c_str()) == 0;
    if (!kept) TRACE("Cannot rename to %s\n", finalPath.c_str());
  }
  if (!kept) unlink(tempPath.c_str());
  m_bRemux = false;
  // A removal posts no message. A cancel returns TRUE, and the worker then stops on the busy flag.
  if (end == eEnd::Removed) return FALSE;
  if (end == eEnd::Cancelled) return TRUE;
  if (!kept) {
    // A card that cannot be read is no fault of the target disk.
    _PostFailure(end == eEnd::Unreadable ? IDS_CARD_NOT_FOUND : IDS_WRITE_FAILED);
    return FALSE;
  }
  return TRUE;
}
