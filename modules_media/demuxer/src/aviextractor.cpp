/*
 * Reads RIFF AVI recordings. ParseHeaders walks the header list to record the main header and up
 * to two video streams' rates and sizes, and finds the media list. LoadIndex opens its own FILE to
 * turn idx1 into stream 0's chunk positions, with the key-frame mark in the top bit.
 * ReadChunkDirect reads chunks in file order under m_syncFile. In threaded mode, ReaderStep runs
 * on the thread and pushes each chunk into m_queue, and ReadChunk pops it again; Open, Close, Stop
 * and SeekToSeconds first pause the reader through m_bReading and m_eventPause. SetThreaded must
 * come before Start.
 */
#include "demuxer/aviextractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "orblib/orbassert.h"
#include "platform/align.h"
#include "platform/win32.h"
#include "platform/trace.h"

namespace {

// RIFF fields are little-endian, so the bytes are assembled low byte first whatever the host's
// order.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// memcpy reinterprets the 32 bits as a float without a pointer cast.
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

bool Is(const uint8_t* id, const char* fcc) { return std::memcmp(id, fcc, 4) == 0; }

// A size of zero or less succeeds without reading, so callers can pass an empty read, such as
// skipped audio data, without a special case.
bool ReadExact(FILE* f, void* p, int64_t n) {
  return n <= 0 || std::fread(p, 1, size_t(n), f) == size_t(n);
}

bool SeekTo(FILE* f, int64_t pos) { return fseeko(f, off_t(pos), SEEK_SET) == 0; }

// Restores the caller's position afterwards; -1 when the seek to the end fails.
int64_t FileSize(FILE* f) {
  const off_t here = ftello(f);
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(f);
  fseeko(f, here, SEEK_SET);
  return size;
}

// The stream number of a chunk id ("00dc" is 0); -1 when the first two
// characters are not digits.
int StreamNumber(const uint8_t* id) {
  if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
  return (id[0] - '0') * 10 + (id[1] - '0');
}

bool IsKind(const uint8_t* id, const char* kind) { return id[2] == kind[0] && id[3] == kind[1]; }

// Maps a gain to the nearest ISO step by midpoints, e.g. gain 2.0 gives 200 and exactly 1.25 gives
// 100.
int IsoFromGain(float gain) {
  if (gain < 1.25f) return 50;
  if (gain < 1.75f) return 100;
  if (gain < 2.5f) return 200;
  if (gain < 3.75f) return 400;
  if (gain < 5.5f) return 800;
  return 1600;
}

}  // namespace

// Key-frame entries have the top bit set and so are negative. For example, with {5, 9,
// 0x8000000C}, i = 0 gives 2. A negative i starts at 0, and when no key frame follows the result
// is n - 1.
int FindNextKeyFrame(const COrbArrBase<int32_t>& arrTable, int i) {
  const int n = arrTable.GetSize();
  for (int j = i < 0 ? 0 : i; j < n; ++j)
    if (arrTable.GetDataConst()[j] < 0) return j;
  return n - 1;
}

CAVIExtractor::CAVIExtractor() = default;

// Stopping the thread first means no reader step can touch the file while Close closes it.
CAVIExtractor::~CAVIExtractor() {
  Stop();
  Close();
}

void CAVIExtractor::SetTextCallback(AviTextCallback pfn, void* pUser) {
  m_pfnText = pfn;
  m_pTextUser = pUser;
}

void CAVIExtractor::SetGSensorCallback(AviGSensorCallback pfn, void* pUser) {
  m_pfnGSensor = pfn;
  m_pGSensorUser = pUser;
}

// The list must begin with a 56-byte strh. A video stream's fps is rate / scale truncated, e.g.
// 30000 / 1001 gives 29, and a zero scale gives 0. Only the first strf is copied, into the bitmap
// or wave header, clamped to that header's size and zero-filled first, so a short strf leaves
// zeros behind. Each audio stream overwrites the same wave header.
bool CAVIExtractor::ParseStreamList(FILE* f, int64_t nEnd) {
  uint8_t head[8];
  if (ftello(f) + 8 > nEnd || !ReadExact(f, head, 8) || !Is(head, "strh") || U32(head + 4) != 56)
    return false;
  if (!ReadExact(f, m_streamHeader, 56)) return false;
  const bool bVideo = Is(m_streamHeader, "vids");
  const bool bAudio = Is(m_streamHeader, "auds");
  // A third video stream is read past: the table holds two.
  const bool bStoreVideo = bVideo && m_nVideoCount < 2;
  if (bStoreVideo) {
    const uint32_t scale = U32(m_streamHeader + 20);
    const uint32_t rate = U32(m_streamHeader + 24);
    m_video[m_nVideoCount].nFps = scale ? int(rate / scale) : 0;
  }
  bool bFormat = false;
  for (;;) {
    const int64_t pos = ftello(f);
    // Running out of list or file ends the item loop normally; only an item that claims to pass
    // the list's end fails.
    if (pos + 8 > nEnd || !ReadExact(f, head, 8)) break;
    const int64_t size = U32(head + 4);
    const int64_t itemEnd = pos + 8 + size;
    if (itemEnd > nEnd) return false;
    if (Is(head, "strf") && !bFormat && (bStoreVideo || bAudio)) {
      uint8_t* dst = bStoreVideo ? m_bitmapHeader : m_waveHeader;
      const int64_t room = bStoreVideo ? int64_t(sizeof m_bitmapHeader) : int64_t(sizeof m_waveHeader);
      std::memset(dst, 0, size_t(room));
      if (!ReadExact(f, dst, size < room ? size : room)) return false;
      bFormat = true;
    }
    // Items are padded to even sizes, but the skip never goes beyond the list.
    if (!SeekTo(f, std::min(AlignUp(itemEnd, 2), nEnd))) return false;
  }
  // Width and height come from offsets 4 and 8 of the bitmap header, zero when the stream had no
  // strf.
  if (bStoreVideo) {
    m_video[m_nVideoCount].nWidth = I32(m_bitmapHeader + 4);
    m_video[m_nVideoCount].nHeight = I32(m_bitmapHeader + 8);
    ++m_nVideoCount;
  }
  return true;
}

// avih must be exactly 56 bytes. A LIST needs at least 12 bytes to have a type, and only strl
// lists are parsed further. Every other item is skipped to its even-aligned end, capped at nEnd.
bool CAVIExtractor::ParseListItem(FILE* f, int64_t nEnd) {
  uint8_t head[12];
  const int64_t pos = ftello(f);
  if (pos + 8 > nEnd || !ReadExact(f, head, 8)) return false;
  const int64_t itemEnd = pos + 8 + U32(head + 4);
  if (itemEnd > nEnd) return false;
  if (Is(head, "avih")) {
    if (U32(head + 4) != 56 || !ReadExact(f, m_mainHeader, 56)) return false;
  } else if (Is(head, "LIST") && itemEnd >= pos + 12) {
    if (!ReadExact(f, head + 8, 4)) return false;
    if (Is(head + 8, "strl") && !ParseStreamList(f, itemEnd)) return false;
  }
  return SeekTo(f, std::min(AlignUp(itemEnd, 2), nEnd));
}

// Video table and main header are reset first, so a failed parse leaves none of an earlier file's
// values.
bool CAVIExtractor::ParseHeaders(FILE* f, bool bReport, int64_t* pnMovieType, int64_t* pnMovieSize,
                                 int64_t* pnFileSize) {
  m_nVideoCount = 0;
  m_video[0] = m_video[1] = tVideoStream();
  std::memset(m_mainHeader, 0, sizeof m_mainHeader);
  const int64_t fileSize = FileSize(f);
  *pnFileSize = fileSize;
  uint8_t head[12];
  if (!SeekTo(f, 0) || !ReadExact(f, head, 12)) return false;
  if (!Is(head, "RIFF")) {
    if (bReport) TraceStdout("RIFF X [%c%c%c%c]\n", head[0], head[1], head[2], head[3]);
    return false;
  }
  if (!Is(head + 8, "AVI ")) {
    if (bReport) TraceStdout("AVI X [%c%c%c%c]\n", head[8], head[9], head[10], head[11]);
    return false;
  }
  // The declared RIFF size is capped by the real file size, so a truncated file is bounded by what
  // exists.
  const int64_t riffEnd = std::min<int64_t>(8 + int64_t(U32(head + 4)), fileSize);
  // The header list first.
  if (!ReadExact(f, head, 12) || !Is(head, "LIST")) return false;
  // The hdrl list starts at offset 12 and its data 8 bytes later, hence 20 + size; e.g. a size of
  // 4096 ends it at 4116. A size below 4 cannot even hold the list type.
  const int64_t hdrlEnd = 20 + int64_t(U32(head + 4));
  if (U32(head + 4) < 4 || hdrlEnd > riffEnd) return false;
  while (ftello(f) + 8 <= hdrlEnd)
    if (!ParseListItem(f, hdrlEnd)) return false;
  // Then the media list; other lists and chunks before it (tags, padding) are passed over.
  int64_t pos = AlignUp(hdrlEnd, 2);
  while (pos + 12 <= riffEnd) {
    if (!SeekTo(f, pos) || !ReadExact(f, head, 12)) return false;
    const int64_t size = U32(head + 4);
    if (pos + 8 + size > riffEnd) return false;
    // movieType is the offset of the "movi" type field. Index offsets are taken relative to it,
    // and Open seeks 4 past it to reach the first chunk.
    if (Is(head, "LIST") && Is(head + 8, "movi")) {
      *pnMovieType = pos + 8;
      *pnMovieSize = size;
      return size >= 4;
    }
    pos = AlignUp(pos + 8 + size, 2);
  }
  return false;
}

// LoadIndex runs on its own FILE before the old file is closed and the new one reopened. The
// result is the media list's size (at least 4), or 0. Clearing the queue drops chunks left from
// the previous file, and setting m_bReading lets a paused reader thread start on the new one.
int64_t CAVIExtractor::Open(const char* szPath, tMediaIndexInfo* pInfo) {
  // The reader thread stops with the old file before anything of the new one is read.
  if (m_bThreaded && m_thread.IsRunning()) WaitReaderPause();
  if (pInfo) LoadIndex(szPath, pInfo);
  m_nVideoCount = 0;
  Close();
  CSyncLock lock(m_syncFile);
  m_pFile = std::fopen(szPath, "rb");
  if (!m_pFile) {
    TraceStdout("[CAVIExtractor] failed to open %s\n", szPath);
    return 0;
  }
  int64_t movieType = 0, movieSize = 0;
  if (!ParseHeaders(m_pFile, true, &movieType, &movieSize, &m_nFileSize) ||
      !SeekTo(m_pFile, movieType + 4)) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    return 0;
  }
  m_queue.Clear();
  m_bReading = true;
  return movieSize;
}

void CAVIExtractor::Close() {
  if (m_bThreaded && m_thread.IsRunning()) WaitReaderPause();
  CSyncLock lock(m_syncFile);
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
}

// m_bSkip and the position table are reset even when loading fails, and pInfo is cleared to zeros
// first. ParseHeaders here also rewrites the stream members.
bool CAVIExtractor::LoadIndex(const char* szPath, tMediaIndexInfo* pInfo) {
  m_bSkip = false;
  m_arrPositions.RemoveAll();
  m_nIndexFps = 0;
  if (pInfo) {
    pInfo->nFps[0] = pInfo->nFps[1] = 0;
    pInfo->nVideo0Chunks = pInfo->nOtherVideoChunks = 0;
    pInfo->arrPositions.RemoveAll();
  }
  FILE* f = std::fopen(szPath, "rb");
  if (!f) return false;
  // The size of this file is its own: the open file keeps the bound it reads by.
  int64_t movieType = 0, movieSize = 0, fileSize = 0;
  bool ok = ParseHeaders(f, false, &movieType, &movieSize, &fileSize);
  const int fps0 = m_video[0].nFps;
  const int fps1 = m_video[1].nFps;
  COrbArrBase<uint8_t> index;
  int32_t nIndex = 0;
  if (ok) {
    uint8_t head[8];
    // The movi list's data starts at movieType and its size covers the type and every chunk, so
    // idx1 follows at the list's even-aligned end.
    const int64_t indexPos = AlignUp(movieType + movieSize, 2);
    ok = SeekTo(f, indexPos) && ReadExact(f, head, 8) && Is(head, "idx1");
    if (ok) {
      // Bytes past the buffer's size, and a partial last entry, are not read.
      const int64_t avail = std::max<int64_t>(0, fileSize - indexPos - 8);
      // Entries are 16 bytes, so a partial entry is dropped: a declared 1000 bytes with 1000
      // available reads 992 bytes, or 62 entries. The GetSize check catches a failed allocation.
      int64_t n = std::min<int64_t>({int64_t(U32(head + 4)), avail, kAviReadBufferSize});
      n -= n % 16;
      index.SetSize(int(n), false);
      ok = index.GetSize() == n && ReadExact(f, index.GetData(), n);
      nIndex = int32_t(n / 16);
    }
  }
  std::fclose(f);
  if (!ok) return false;
  int video0 = 0, other = 0;
  const uint8_t* e = index.GetDataConst();
  for (int32_t i = 0; i < nIndex; ++i, e += 16) {
    if (!IsKind(e, "dc")) continue;
    if (StreamNumber(e) != 0) {
      ++other;
      continue;
    }
    // An entry holds the id at 0, flags at 4 (0x10 marks a key frame) and the chunk offset at 8,
    // counted from the movi type field.
    const int64_t pos = movieType + int64_t(U32(e + 8));
    // Table entries are int32 with the mark in bit 31, so any position past INT32_MAX ends the
    // table there.
    if (pos > INT32_MAX) break;  // the mark takes the top bit
    const bool bKey = (U32(e + 4) & 0x10) != 0;
    m_arrPositions.Add(int32_t(uint32_t(pos) | (bKey ? 0x80000000u : 0)));
    ++video0;
  }
  m_nIndexFps = fps0;
  if (pInfo) {
    pInfo->nFps[0] = fps0;
    pInfo->nFps[1] = fps1;
    pInfo->nVideo0Chunks = video0;
    pInfo->nOtherVideoChunks = other;
    pInfo->arrPositions = m_arrPositions;
  }
  return true;
}

// Returns the chunk header's position, with *pnSize set to the unpadded data size even when skip
// mode reads less. The padded size must fit the buffer, e.g. 205 data bytes need room for 206. A
// last odd chunk without a pad byte is accepted, because next is capped at the file's size.
int64_t CAVIExtractor::ReadChunkDirect(uint8_t* pHeader, uint8_t* pData, int64_t* pnSize) {
  CSyncLock lock(m_syncFile);
  if (!m_pFile || !pnSize) return -1;
  const int64_t pos = ftello(m_pFile);
  uint8_t sizeBytes[4];
  if (pos < 0 || !ReadExact(m_pFile, pHeader, 4) || !ReadExact(m_pFile, sizeBytes, 4)) {
    TraceStdout("Read Header Failed\n");
    return -1;
  }
  const int64_t n = U32(sizeBytes);
  const int64_t padded = AlignUp(n, 2);
  if (padded > *pnSize) {
    TraceStdout("Wrong Size %d < %d\n", int(*pnSize), int(padded));
    return -1;
  }
  if (pos + 8 + n > m_nFileSize) return -1;
  const int64_t next = std::min(pos + 8 + padded, m_nFileSize);
  int64_t nRead = n;
  // Skip mode reads at most 8 bytes of video, no audio and all of a text chunk; any other kind
  // fails the read.
  if (m_bSkip) {
    if (IsKind(pHeader, "dc"))
      nRead = std::min<int64_t>(8, n);
    else if (IsKind(pHeader, "wb"))
      nRead = 0;
    else if (!IsKind(pHeader, "tx"))
      return -1;
  }
  if (!ReadExact(m_pFile, pData, nRead) || !SeekTo(m_pFile, next)) return -1;
  *pnSize = n;
  return pos;
}

// In threaded mode the item's tag is the chunk's position. While the queue is empty and the reader
// still reads, the loop polls 100 times at 10 ms. If bytes were queued before the pop but the pop
// failed, the item was dropped as too large for the buffer, and -1 is returned at once.
int64_t CAVIExtractor::ReadChunk(uint8_t* pHeader, uint8_t* pData, int64_t* pnSize) {
  if (!m_bThreaded) return ReadChunkDirect(pHeader, pData, pnSize);
  if (!pnSize) return -1;
  for (int i = 0; i < 100; ++i) {
    int32_t n = 0, tag = 0;
    const bool bQueued = m_queue.GetByteCount() > 0;
    if (m_queue.PopWithHeader(pHeader, pData, *pnSize, &n, &tag)) {
      *pnSize = n;
      return tag;
    }
    if (bQueued || !m_bReading) break;  // dropped as too big, or nothing more will come
    Sleep(10);
  }
  return -1;
}

// Always reads with a full-size buffer, which is why pData must hold kAviReadBufferSize bytes.
int32_t CAVIExtractor::ReadChunkKind(uint8_t* pHeader, uint8_t* pData) {
  int64_t size = kAviReadBufferSize;
  if (ReadChunk(pHeader, pData, &size) < 0) {
    TraceStdout("m_aviExtractor.ParseMedia failed\n");
    return 6;
  }
  if (IsKind(pHeader, "dc")) return StreamNumber(pHeader) == 0 ? 0 : 1;
  if (IsKind(pHeader, "wb")) return 3;
  if (IsKind(pHeader, "tx")) return 4;
  return 6;
}

tMediaVideoSize CAVIExtractor::GetVideoSize(int nStream) {
  tMediaVideoSize s;
  if (nStream >= 0 && nStream < m_nVideoCount) {
    s.nWidth = m_video[nStream].nWidth;
    s.nHeight = m_video[nStream].nHeight;
  }
  return s;
}

int CAVIExtractor::GetFps(int nStream) {
  if (nStream < 0 || nStream >= m_nVideoCount) return 0;
  // Rates above 30 are reported as 30; streams outside the table give 0.
  return std::min(m_video[nStream].nFps, 30);
}

// Bits come from wave header offset 14 and the rate from offset 4; both are 0 until an audio
// stream's strf has been parsed.
void CAVIExtractor::GetAudioFormat(int* pnBits, int* pnRate) {
  if (pnBits) *pnBits = U16(m_waveHeader + 14);
  if (pnRate) *pnRate = int(U32(m_waveHeader + 4));
}

// Main header offset 16; 0 before any header has been parsed.
int CAVIExtractor::GetTotalFrames() { return int(U32(m_mainHeader + 16)); }

int64_t CAVIExtractor::Read(void* pBuffer, int64_t n) {
  CSyncLock lock(m_syncFile);
  if (!m_pFile || n <= 0) return 0;
  return int64_t(std::fread(pBuffer, 1, size_t(n), m_pFile));
}

int CAVIExtractor::Seek(int64_t nOffset, int nOrigin) {
  CSyncLock lock(m_syncFile);
  if (!m_pFile) return 0;
  return fseeko(m_pFile, off_t(nOffset), nOrigin);
}

// In threaded mode this is the reader thread's position, which can be far ahead of the chunks
// already handed out.
int64_t CAVIExtractor::Tell() {
  CSyncLock lock(m_syncFile);
  if (!m_pFile) return 0;
  return ftello(m_pFile);
}

int CAVIExtractor::SeekToSeconds(int nSeconds) {
  // A time outside the table changes nothing: the reader and its queue go on as they were.
  const int64_t i = int64_t(std::floor(double(m_nIndexFps) * nSeconds));
  if (m_arrPositions.GetSize() == 0 || i < 0 || i >= m_arrPositions.GetSize()) return -1;
  const bool bThreadRuns = m_bThreaded && m_thread.IsRunning();
  const bool bWasReading = m_bReading;
  // Pausing the reader and clearing the queue keeps chunks read before the seek from being
  // delivered after it.
  if (bThreadRuns) {
    WaitReaderPause();
    m_queue.Clear();
  }
  const int result = Seek(m_arrPositions.GetDataConst()[i] & 0x7FFFFFFF, SEEK_SET);
  // The reader goes on from the new position (also after it had reached the end).
  if (bThreadRuns && (result == 0 || bWasReading)) m_bReading = true;
  return result;
}

bool CAVIExtractor::Start() {
  if (!m_bThreaded) return true;
  // The read buffer is allocated once and reused across Start calls; the queue holds up to one
  // buffer's worth of bytes.
  if (!m_pReadBuffer) m_pReadBuffer = new uint8_t[kAviReadBufferSize];
  m_queue.Init(kAviReadBufferSize);
  return m_thread.BeginThread(&CAVIExtractor::AviReaderThreadProc, this, 0, 0);
}

// Does nothing unless a threaded Start allocated the buffer, so an unthreaded parser or a repeated
// Stop is a no-op.
void CAVIExtractor::Stop() {
  if (!m_bThreaded || !m_pReadBuffer) return;
  WaitReaderPause();
  m_thread.StopThread();
  m_queue.Release();
  delete[] m_pReadBuffer;
  m_pReadBuffer = nullptr;
}

// Clearing m_bReading makes the reader's next step idle and signal the event. A wait of up to 1000
// ms then confirms that the reader has reached an idle step.
void CAVIExtractor::WaitReaderPause() {
  m_bReading = false;
  // A signal left from an earlier idle step says nothing about the step now running.
  m_eventPause.WaitEvent(0);
  const bool bPaused = m_eventPause.WaitEvent(1000) == 0;
  ORB_ASSERT(bPaused, "WaitReaderPause", "Error");
}

bool CAVIExtractor::AviReaderThreadProc(void* pArg) { return static_cast<CAVIExtractor*>(pArg)->ReaderStep(); }

// Each call handles at most one chunk. While paused, it signals m_eventPause on every idle step
// and sleeps 1 ms.
bool CAVIExtractor::ReaderStep() {
  if (!m_bReading) {
    m_eventPause.SetEvent();
    Sleep(1);
    return true;
  }
  // An item must fit an empty queue: its 4-byte id and the chunk.
  int64_t size = kAviReadBufferSize - 4 - 1;
  const int64_t pos = ReadChunkDirect(m_pReadBuffer, m_pReadBuffer + 4, &size);
  // A failed read (end of file, an oversized chunk or a bad header) or a position that cannot fit
  // the int32 tag stops reading. ReadChunk then stops polling once the queue is empty.
  if (pos < 0 || pos > INT32_MAX) {
    TraceStdout("pos = %d\n", int(pos));
    m_bReading = false;
    return true;
  }
  // Retries while the queue is full. A pause or a stop request abandons the chunk, which a seek or
  // reopen would discard anyway.
  while (!m_queue.Push(m_pReadBuffer, int32_t(size + 4), int32_t(pos))) {
    if (!m_bReading || CSingleThread::StopRequested()) break;
    Sleep(1);
  }
  return true;
}

// Records are a 4-byte type and a 4-byte length, followed by that many payload bytes. A negative
// length or one past the data stops the parse, e.g. a type 1 record of length 12 advances pos by
// 20. Only shown records reach the text callback.
void CAVIExtractor::ParseTextRecords(const uint8_t* pData, int64_t nLength) {
  if (!pData) return;
  char text[256];
  int64_t pos = 0;
  while (pos + 8 <= nLength) {
    const int32_t type = I32(pData + pos);
    const int32_t len = I32(pData + pos + 4);
    const uint8_t* p = pData + pos + 8;
    const int64_t avail = nLength - pos - 8;
    if (len < 0 || len > avail) break;
    bool bShow = true;
    switch (type) {
      case 1:
        // The acceleration record must be exactly three int32 values; any other length is passed
        // over.
        if (len != 12) {
          bShow = false;
          break;
        }
        std::snprintf(text, sizeof text, "[ACC] %6d, %6d, %6d", I32(p), I32(p + 4), I32(p + 8));
        if (m_pfnGSensor) m_pfnGSensor(m_pGSensorUser, I32(p), I32(p + 4), I32(p + 8));
        break;
      case 2: {
        // Type 2 copies up to 127 bytes as they are, NUL bytes included, so the text ends at the
        // first NUL or at that length.
        const int n = std::min(len, 127);
        std::memcpy(text, p, size_t(n));
        text[n] = 0;
        break;
      }
      case 3: {
        // Type 3 is cut at its first NUL within at most 255 bytes.
        const int n = std::min(len, int(sizeof text) - 1);
        const void* nul = std::memchr(p, 0, size_t(n));
        const int m = nul ? int(static_cast<const uint8_t*>(nul) - p) : n;
        std::memcpy(text, p, size_t(m));
        text[m] = 0;
        break;
      }
      case 5: {
        if (avail < 8) {
          bShow = false;
          break;
        }
        const float exposure = F32(p), gain = F32(p + 4);
        if (len == 2 || avail < 12)
          std::snprintf(text, sizeof text, "[ISO] Exp = %f, Gain = %f, ISO = %4d", exposure, gain,
                        IsoFromGain(gain));
        else
          std::snprintf(text, sizeof text, "[ISO] Exp = %f, Gain = %f, ISO = %4d Q = %d", exposure,
                        gain, IsoFromGain(gain), I32(p + 8));
        break;
      }
      default:
        bShow = false;
    }
    if (bShow && m_pfnText) m_pfnText(m_pTextUser, text);
    pos += 8 + int64_t(len);
  }
}
