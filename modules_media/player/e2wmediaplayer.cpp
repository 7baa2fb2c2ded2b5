// Player control (construction, setup, play, pause, stop, seek, display) and
// recording loading.
#include "e2wmediaplayer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "framepacer.h"
#include "platform/mmtimer.h"
#include "platform/trace.h"

namespace {

// Keeps a rate of 1 to 60 frames a second and turns anything else into 30. For example, 0 or 120
// becomes 30, and 25 stays 25.
int SaneFps(int fps) { return fps >= 1 && fps <= 60 ? fps : 30; }

// The multimedia timer lives with the player; one for the process.
struct MultimediaTimer {
  // Guards the user count and the timer's id and period, so starts and stops from different
  // threads count in order.
  std::mutex mutex;
  // The number of StartMultimediaTimer calls not yet matched by StopMultimediaTimer. Only the
  // first start sets the timer up, and only the last stop tears it down.
  int users = 0;
  UINT id = 0;
  UINT period = 0;
  // Incremented by each periodic tick of the shared timer.
  std::atomic<uint32_t> ticks{0};
};

// A function-local static, built on the first call and shared by every player in the process.
MultimediaTimer& Timer() {
  static MultimediaTimer timer;
  return timer;
}

// Set by PreciseWaitTick and waited on by PreciseWait. There is one event for the process, so
// overlapping PreciseWait calls share it.
CWaitEvent g_timerEvent;

void MultimediaTimerTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { Timer().ticks++; }

void PreciseWaitTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { g_timerEvent.SetEvent(); }

// Finds the finest period the device allows, at least 1 ms and no more than its maximum. Returns 0
// when the capabilities cannot be read, and both callers treat 0 as a failure.
UINT TimerPeriod() {
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR) return 0;
  UINT period = std::max<UINT>(caps.wPeriodMin, 1);
  if (period >= caps.wPeriodMax) period = caps.wPeriodMax;
  return period;
}

}  // namespace

// Only the first caller raises the timer resolution and starts the periodic event. Later callers
// get 0 without touching the timer. -1 means the first caller's setup failed.
int StartMultimediaTimer() {
  MultimediaTimer& t = Timer();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Post-increment: the first call sees 0 and goes on to set the timer up. Every call, including a
  // failing first one, counts as a user.
  if (t.users++ > 0) return 0;
  UINT period = TimerPeriod();
  if (period == 0) return -1;
  if (timeBeginPeriod(period) != TIMERR_NOERROR) return -1;
  t.period = period;
  // A periodic event every millisecond at the chosen resolution. Each tick increments the tick
  // count. A zero id means it could not be created.
  t.id = timeSetEvent(1, period, MultimediaTimerTick, 0, TIME_PERIODIC);
  return t.id ? 0 : -1;
}

int StopMultimediaTimer() {
  MultimediaTimer& t = Timer();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Returns 0 with nothing done when there were no users, or while other users remain. The last
  // user kills the event and ends the period, and both are attempted even when one fails.
  if (t.users == 0 || --t.users > 0) return 0;
  int result = 0;
  if (!t.id || timeKillEvent(t.id) != TIMERR_NOERROR) result = -1;
  if (!t.period || timeEndPeriod(t.period) != TIMERR_NOERROR) result = -1;
  t.id = 0;
  t.period = 0;
  return result;
}

// Raises the resolution, starts a periodic event of ms milliseconds, and blocks until its first
// tick sets the shared event. The event is then killed and the resolution restored. ms of 0 or
// less fails at once.
int PreciseWait(int ms) {
  UINT period = TimerPeriod();
  if (period == 0 || ms <= 0) return -1;
  if (timeBeginPeriod(period) != TIMERR_NOERROR) return -1;
  UINT id = timeSetEvent(ms, period, PreciseWaitTick, 0, TIME_PERIODIC);
  if (!id) {
    timeEndPeriod(period);
    return -1;
  }
  // Blocks with no time limit until a tick arrives.
  g_timerEvent.WaitEvent(INFINITE);
  int result = 0;
  if (timeKillEvent(id) != TIMERR_NOERROR) result = -1;
  // A tick that came before the kill must not end the next wait at once.
  g_timerEvent.WaitEvent(0);
  if (timeEndPeriod(period) != TIMERR_NOERROR) result = -1;
  return result;
}

// Gives each of the seven queues an argument holding its own index and this player, so each
// channel thread knows its queue. Every queue starts out needing a key frame.
CE2WMediaPlayer::CE2WMediaPlayer() : m_sync("none"), m_audioSync("none") {
  for (int i = 0; i < kQueues; ++i) {
    m_channelArgs[i] = E2WChannelArg{i, this};
    m_bKeyNeeded[i] = true;
  }
  for (auto& fps : m_nFps) fps = 30;
  // The packet, channel and audio buffers have fixed sizes and are allocated once for the player's
  // life.
  m_pBuildBuffer.reset(new uint8_t[kPacketBufferSize]);
  for (auto& buffer : m_pChannelBuffers) buffer.reset(new uint8_t[kPacketBufferSize]);
  m_pAudioBuffer.reset(new uint8_t[kAudioBufferSize]);
  m_pAudioWork.reset(new uint8_t[kAudioBufferSize]);
  ClearSeekRequests();
  // Counted start of the process-wide timer, matched by StopMultimediaTimer in the destructor.
  StartMultimediaTimer();
  m_pStorage = std::make_unique<CE2WStorage>();
  m_pStorage->Rescan();
}

CE2WMediaPlayer::~CE2WMediaPlayer() {
  // The owner stops the threads first; stopping again here is harmless.
  StopThreads();
  m_pStorage.reset();
  m_fileTable.clear();
  _FreeRecording();
  StopMultimediaTimer();
}

void CE2WMediaPlayer::SetEventCallback(void* user, E2WPlayerEventCallback callback) {
  m_pEventUser = user;
  m_pEventCallback = callback;
}

void CE2WMediaPlayer::SetDataCallback(void* user, E2WPlayerDataCallback callback) {
  m_pDataUser = user;
  m_pDataCallback = callback;
}

// Rescans the storage, then copies the table outside the lock. Only the swap runs under the table
// lock, so the lock is held for no more than that. A null table or a count of 0 or less empties
// the table.
void CE2WMediaPlayer::SetCardFileTable(const E2WFileInfo* table, int count) {
  m_pStorage->Rescan();
  std::vector<E2WFileInfo> copy;
  if (table && count > 0) copy.assign(table, table + count);
  std::lock_guard<std::mutex> lock(m_fileTableLock);
  m_fileTable.swap(copy);
}

// Only four rates are kept. The shown seek and timing code reads only channel 0's rate.
void CE2WMediaPlayer::SetChannelFps(int fps0, int fps1, int fps2, int fps3) {
  m_nFps[0] = SaneFps(fps0);
  m_nFps[1] = SaneFps(fps1);
  m_nFps[2] = SaneFps(fps2);
  m_nFps[3] = SaneFps(fps3);
}

// Stores the windows under the window mutex. It then opens the decoder, empties the audio input
// under the audio lock, opens the audio device and starts the clock. The reader and the seven
// channel threads are started last, so they find all of this ready. It always returns true.
bool CE2WMediaPlayer::Start(HWND w0, HWND w1, HWND w2, HWND w3, HWND w4) {
  {
    std::lock_guard<std::mutex> lock(m_windowMutex);
    m_hWnd[0] = w0;
    m_hWnd[1] = w1;
    m_hWnd[2] = w2;
    m_hWnd[3] = w3;
    m_hWnd[4] = w4;
  }
  if (m_pDecoder) m_pDecoder->OpenAll();
  {
    CSyncLock lock(m_audioSync);
    m_nAudioFill = 0;
  }
  if (m_pAudio) m_pAudio->Open(m_nBitsPerSample, m_nSampleRate);
  m_mediaSync.SetAudio(m_pAudio);
  m_mediaSync.Start();
  m_readerThread.BeginThread(ReaderThreadProc, this, 0, 0);
  for (int i = 0; i < kQueues; ++i)
    m_channelThreads[i].BeginThread(ChannelThreadProc, &m_channelArgs[i], 0, 0);
  return true;
}

// Notes whether any thread was running before stopping them all. Only in that case are the clock
// stopped and the audio closed, so a second call, such as the destructor's after the owner's,
// closes nothing twice.
void CE2WMediaPlayer::StopThreads() {
  bool running = m_readerThread.IsRunning();
  for (auto& t : m_channelThreads) running = running || t.IsRunning();
  m_readerThread.StopThread();
  for (auto& t : m_channelThreads) t.StopThread();
  if (!running) return;
  m_mediaSync.Stop();
  if (m_pAudio) m_pAudio->Close();
}

void CE2WMediaPlayer::SetFifthWindow(HWND window) {
  std::lock_guard<std::mutex> lock(m_windowMutex);
  m_hWnd[4] = window;
}

// Reads a handle under the window mutex, because SetFifthWindow may swap handles meanwhile. The
// channel must be 0 to 4.
HWND CE2WMediaPlayer::_Window(int channel) {
  std::lock_guard<std::mutex> lock(m_windowMutex);
  return m_hWnd[channel];
}

// Stops playback, then polls every 100 ms, at most 100 times (about 10 s), until the reader
// reports idle or stopped.
void CE2WMediaPlayer::Pause() {
  m_nPlay = E2W_PLAY_STOPPED;
  for (int i = 0; i < 100; ++i) {
    Sleep(100);
    int state = m_nReaderState;
    if (state == E2W_READER_IDLE || state == E2W_READER_STOPPED) break;
  }
}

// Waits at most 50 × 100 ms while the reader runs. It then resets the queues and decoders under
// the player lock and marks no file open.
void CE2WMediaPlayer::Stop() {
  m_nPlay = E2W_PLAY_STOPPED;
  for (int i = 0; i < 50 && m_nReaderState == E2W_READER_RUNNING; ++i) Sleep(100);
  CSyncLock lock(m_sync);
  Reset();
  m_bFileOpen = false;
  m_nReaderState = E2W_READER_STOPPED;
}

bool CE2WMediaPlayer::SeekMs(int ms) {
  // A time before the start is the first frame: a negative target would be
  // taken for "no seek" by the reader while the clock went to 0.
  int frame = static_cast<int>(std::max<int64_t>(static_cast<int64_t>(ms) * m_nFps[0] / 1000, 0));
  // While playing, only the request is stored and the reader carries it out. Otherwise the seek
  // happens here, under the player lock.
  if (m_nPlay == E2W_PLAY_PLAYING) {
    m_nSeekAbsolute = frame;
    return true;
  }
  CSyncLock lock(m_sync);
  SeekFrame(frame);
  m_nSeekAbsolute = frame;
  return true;
}

// A relative request in channel 0's frames. For example, 3 s at 25 fps is -75.
void CE2WMediaPlayer::SeekBackSeconds(int seconds) { m_nSeekRelative = -(m_nFps[0] * seconds); }

void CE2WMediaPlayer::SeekForwardSeconds(int seconds) { m_nSeekRelative = m_nFps[0] * seconds; }

bool CE2WMediaPlayer::SaveSnapshot(int channel, const char* path) {
  if (m_nReaderState == E2W_READER_STOPPED || !m_pDecoder) return false;
  CSyncLock lock(m_sync);
  return m_pDecoder->SaveSnapshot(channel, path);
}

void CE2WMediaPlayer::SetFlipMode(int channel, int mode) {
  if (m_pDecoder) m_pDecoder->SetFlip(channel, mode);
}

void CE2WMediaPlayer::SetBrightness(int channel, int value) {
  if (m_pDecoder) m_pDecoder->SetBrightness(channel, value);
}

void CE2WMediaPlayer::SetContrast(int channel, int value) {
  if (m_pDecoder) m_pDecoder->SetContrast(channel, value);
}

void CE2WMediaPlayer::RedrawAll(bool force) {
  if (!force && !(m_bFileOpen && m_nPlay == E2W_PLAY_STOPPED)) return;
  if (!m_pDecoder) return;
  CSyncLock lock(m_sync);
  for (int i = 0; i < kVideoChannels; ++i) {
    HWND window = _Window(i);
    // A channel with frames kept undecoded would show an older picture: its
    // own thread draws the current one once its window shows.
    if (window && !m_bBehind[i]) m_pDecoder->Redraw(i, window);
  }
}

// Reserves queue room in frames at 30 fps plus 10. For example, 700 ms gives 21 + 10 = 31 entries.
// A value of 0 is stored but leaves the queues as they are.
void CE2WMediaPlayer::SetQueueReserveMs(int ms) {
  m_nQueueReserveMs = ms;
  if (ms == 0) return;
  for (auto& q : m_queues) q.Reserve(ms * 30 / 1000 + 10);
}

void CE2WMediaPlayer::ClearSeekRequests() {
  m_nSeekRelative = 0;
  // -1 means no absolute seek; _SeekPending tests both fields.
  m_nSeekAbsolute = -1;
}

// A recording with 0 frames is never sought. The frame is clamped to [0, total - 1] under channel
// 0's lock. For example, with 900 frames, 1000 becomes 899.
void CE2WMediaPlayer::SeekFrame(int frame) {
  int total = m_nTotalFrames;
  if (total == 0) return;
  {
    CSyncLock lock(m_channelLocks[0]);
    frame = std::min(frame, total - 1);
    frame = std::max(frame, 0);
    m_nCurrentFrame = frame;
  }
  // A frame count read from a recording can put the time past what the
  // packet time (16 units a millisecond, 32 bits) can hold: stop there.
  int64_t ms64 = static_cast<int64_t>(frame) * 1000 / m_nFps[0];
  int ms = static_cast<int>(std::min<int64_t>(ms64, INT32_MAX / kE2WUnitsPerMs));
  m_nPacketTime = ms * kE2WUnitsPerMs;
  // The packet queues emptied first: a sound packet taken after the clock's
  // new position is one of that position.
  Reset();
  m_mediaSync.SetClockMs(ms);
}

// Empties every queue and makes each one wait for a key frame. It also clears the seek, lead-in
// and end-of-track state, then flushes each video decoder and drops its kept frames under that
// channel's lock.
void CE2WMediaPlayer::Reset() {
  for (int q = 0; q < kQueues; ++q) {
    m_bKeyNeeded[q] = true;
    m_queues[q].Clear();
    if (q < kVideoChannels) g_framePacers[q].Stamp();
  }
  // After the queues are empty: whatever a channel took before this is stale.
  m_nResetGeneration++;
  for (bool& gap : m_bVideoGap) gap = false;
  m_nLeadAt = m_nLeadEnd = -1;
  m_nSeekStage = kSeekNone;
  m_nLeadPending = 0;
  m_bEndSilence = true;
  m_nTrackEnd = kTrackPlaying;
  m_nTailRounds = 0;
  for (int c = 0; c < kVideoChannels; ++c) {
    CSyncLock lock(m_channelLocks[c]);
    if (m_pDecoder) m_pDecoder->Flush(c);
    // Set again under the lock: a key frame taken before the queues were
    // emptied may have cleared it since.
    m_bKeyNeeded[c] = true;
    m_nLateRun[c] = kLateRunDrawNext;
    _DropKept(c);
  }
  {
    CSyncLock lock(m_audioSync);
    m_nAudioFill = 0;
  }
  m_bAudioResync = true;
}

// Frees the old buffer first, so after a failure no buffer is held. Each factor is raised to at
// least 1: a count of 0 with a size of 1024 gives 1024 zeroed bytes. The byte count is recorded
// only on success.
bool CE2WMediaPlayer::_AllocRecording(uint64_t count, uint64_t size) {
  _FreeRecording();
  m_pRecording = static_cast<uint8_t*>(std::calloc(std::max<uint64_t>(count, 1), std::max<uint64_t>(size, 1)));
  if (m_pRecording) m_nRecordingBytes = std::max<uint64_t>(count, 1) * std::max<uint64_t>(size, 1);
  return m_pRecording != nullptr;
}

void CE2WMediaPlayer::_FreeRecording() {
  std::free(m_pRecording);
  m_pRecording = nullptr;
  m_nRecordingBytes = 0;
}

void CE2WMediaPlayer::_ForgetRecording() {
  m_bFileOpen = false;
  m_scanner = CRecScanner();
  _FreeRecording();
  m_nFileLength = 0;
  m_pWindowNode.reset();
  m_nBlockSize = m_nBlockCount = m_nWindowFirst = m_nWindowLast = 0;
  std::vector<uint8_t>().swap(m_loadedMap);
  std::vector<uint8_t>().swap(m_lostMap);
}

// Both orders end with cleared queues, playback marked playing and the clock reset. OpenFile
// resets first; OpenCardFile clears first and traces the line. Every channel's picture is then
// dropped and its window cleared.
void CE2WMediaPlayer::_CommonOpenStart(bool resetFirst, const char* traceLine) {
  m_mediaSync.SetFps(static_cast<float>(m_nFps[0]));
  if (resetFirst) {
    Reset();
    m_mediaSync.Reset();
  }
  for (auto& q : m_queues) q.Clear();
  m_nPlay = E2W_PLAY_PLAYING;
  m_bAudioSeen = false;
  m_nPacketTime = 0;
  m_nCurrentFrame = 0;
  if (!resetFirst) {
    if (traceLine) TRACE("%s", traceLine);
    Reset();
    m_mediaSync.Reset();
  }
  _DropPictures();
}

void CE2WMediaPlayer::_DropPictures() {
  for (int c = 0; c < kVideoChannels; ++c) {
    CSyncLock lock(m_channelLocks[c]);
    if (m_pDecoder) m_pDecoder->DropPicture(c);
    HWND window = _Window(c);
    if (window) window->Clear();
  }
}

bool CE2WMediaPlayer::OpenFile(const char* path) {
  // Marked stopped before the player lock is taken, so loops that test the play state, such as
  // LoadNextWindow's, return early.
  m_nPlay = E2W_PLAY_STOPPED;
  CSyncLock lock(m_sync);
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    TRACE("Failed to open %s\n", path ? path : "");
    return false;
  }
  int64_t length = -1;
  // The length stays -1 when the end cannot be reached, and such a file is refused below.
  if (std::fseek(file, 0, SEEK_END) == 0) length = ftello(file);
  std::fseek(file, 0, SEEK_SET);
  if (length < 0 || length >= kMaxFileLength) {
    // Sizes and offsets of a recording are 32-bit; larger files are not recordings.
    TRACE("Failed to open %s\n", path);
    std::fclose(file);
    return false;
  }
  _CommonOpenStart(true, nullptr);
  _ForgetRecording();
  // The start alone first: a file that is no recording is not read whole. A
  // file that shrank meanwhile keeps zeros at its end.
  std::vector<uint8_t> head(static_cast<size_t>(std::min(length, kStartBytes)));
  const size_t got = std::fread(head.data(), 1, head.size(), file);
  const bool recording = _HoldsRecordingStart(head.data(), length, static_cast<int64_t>(got));
  // The buffer is length bytes and zero-filled. The head is copied in, and the rest is read only
  // when the head came in whole, so a file that shrank leaves zeros at the end.
  if (recording && _AllocRecording(static_cast<uint64_t>(length), 1)) {
    std::memcpy(m_pRecording, head.data(), got);
    if (got == head.size()) {
      const size_t rest = std::fread(m_pRecording + got, 1, static_cast<size_t>(length) - got, file);
      (void)rest;
    }
    m_nFileLength = length;
  }
  std::fclose(file);
  // No buffer means the file is not a recording or the allocation failed. The trace is written
  // only for the first case.
  if (!m_pRecording) {
    if (!recording) TRACE("Failed to open %s\n", path);
    _ForgetRecording();
    // Stopped, so that no end event of a recording never opened reaches the dialog.
    m_nPlay = E2W_PLAY_STOPPED;
    return false;
  }
  m_scanner.Init(m_pRecording, m_nFileLength, 0, 0);
  m_scanner.SetEnd(m_nFileLength);
  std::snprintf(m_szFileName, sizeof(m_szFileName), "%s", path);
  m_bFileOpen = true;
  m_nPlay = E2W_PLAY_PLAYING;
  // A whole file makes _LostBlocksIn always false.
  m_bWholeFile = 1;
  ClearSeekRequests();
  return true;
}

// Reads up to 2048 blocks from block into their place in the buffer. The count read is clamped to
// 2048 and its all-zero blocks are marked. An error or zero blocks read is a failure.
bool CE2WMediaPlayer::_ReadRun(uint64_t block, uint64_t* blocksRead) {
  *blocksRead = 0;
  uint8_t* place = m_pRecording + block * m_nBlockSize;
  int r = m_pStorage->ReadFileRun(m_pWindowNode, place, block, kRunBlocks, blocksRead);
  if (r < 0 || *blocksRead == 0) return false;
  // The buffer has room for a run of 2048 blocks past the last one, no more.
  *blocksRead = std::min<uint64_t>(*blocksRead, kRunBlocks);
  _MarkLostBlocks(block, *blocksRead);
  return true;
}

// Only blocks inside the lost map are checked. Each block is marked 1 when all its bytes are zero
// and 0 otherwise, so a block read again clears an old mark.
void CE2WMediaPlayer::_MarkLostBlocks(uint64_t first, uint64_t count) {
  // A whole block of zeros is nothing the camera writes (a record holds at
  // most 999 bytes): the file lost it.
  for (uint64_t b = first; b < first + count && b < m_lostMap.size(); ++b) {
    const uint8_t* p = m_pRecording + b * m_nBlockSize;
    bool zero = true;
    for (uint64_t i = 0; i < m_nBlockSize && zero; ++i) zero = p[i] == 0;
    m_lostMap[b] = zero ? 1 : 0;
  }
}

// Maps bytes [from, to) to blocks. With 1024-byte blocks, [1500, 2600) covers blocks 1 and 2. Bad
// or empty ranges, whole files and a zero block size give false.
bool CE2WMediaPlayer::_LostBlocksIn(int64_t from, int64_t to) const {
  if (m_bWholeFile || m_nBlockSize == 0 || from < 0 || to <= from) return false;
  const uint64_t last = std::min<uint64_t>((static_cast<uint64_t>(to) - 1) / m_nBlockSize, m_lostMap.size());
  for (uint64_t b = static_cast<uint64_t>(from) / m_nBlockSize; b <= last && b < m_lostMap.size(); ++b)
    if (m_lostMap[b]) return true;
  return false;
}

// Up to 4 attempts. When stopWhenPaused is set, it gives up as soon as playback is no longer
// playing.
bool CE2WMediaPlayer::_ReadRunTried(uint64_t block, uint64_t* blocksRead, bool stopWhenPaused) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (stopWhenPaused && m_nPlay != E2W_PLAY_PLAYING) return false;
    if (_ReadRun(block, blocksRead)) return true;
  }
  return false;
}

bool CE2WMediaPlayer::OpenCardFile(const char* name) {
  m_nPlay = E2W_PLAY_STOPPED;
  CSyncLock lock(m_sync);
  std::snprintf(m_szFileName, sizeof(m_szFileName), "%s", name ? name : "");
  _CommonOpenStart(false, "----------------------------->> FIleOpen reset\n");

  bool ok = false;
  E2WFileInfo found;
  const E2WFileInfo* info = nullptr;
  {
    std::lock_guard<std::mutex> tableLock(m_fileTableLock);
    for (const auto& record : m_fileTable) {
      // A match needs the name to be equal within the field and shorter than it. The record is
      // copied, so it stays valid after the table lock is released.
      if (name && std::strncmp(record.szName, name, sizeof(record.szName)) == 0 &&
          std::strlen(name) < sizeof(record.szName)) {
        found = record;
        info = &found;
        break;
      }
    }
  }
  _ForgetRecording();
  // Accepts a block size of 1 to 65536, a size under 2 GiB, and a block count equal to the size
  // rounded up to blocks. For example, 5000 bytes of 1024-byte blocks must be 5 blocks.
  if (info && info->pNode && info->nBlockSize > 0 && info->nBlockSize <= (1u << 16) &&
      info->nSize < static_cast<uint64_t>(kMaxFileLength) &&
      info->nBlockCount == (info->nSize + info->nBlockSize - 1) / info->nBlockSize) {
    m_loadedMap.assign(info->nBlockCount, 0);
    m_lostMap.assign(info->nBlockCount, 0);
    // Room for the first window and its last run until the start has passed
    // the check; then for the whole file.
    const uint64_t whole = info->nBlockCount + kRunBlocks;
    // For 10000 blocks, first is 500 + 2048 = 2548 blocks and whole is 12048.
    const uint64_t first = std::min<uint64_t>(info->nBlockCount, kWindowBlocks) + kRunBlocks;
    if (_AllocRecording(first, info->nBlockSize)) {
      m_pWindowNode = info->pNode;
      m_nBlockSize = info->nBlockSize;
      m_nBlockCount = info->nBlockCount;
      m_nFileLength = static_cast<int64_t>(info->nSize);
      m_scanner.Init(m_pRecording, m_nFileLength, 0, 0);
      uint64_t limit = std::min<uint64_t>(m_nBlockCount, kWindowBlocks);
      uint64_t b = 0, loaded = 0;
      ok = true;
      // Reads runs until 500 blocks are loaded or the whole file is in. The loaded byte count is
      // capped at the file length.
      while (b < limit && loaded < static_cast<uint64_t>(m_nFileLength)) {
        uint64_t got = 0;
        if (!_ReadRunTried(b, &got, false)) {
          ok = false;
          break;
        }
        b = std::min(b + got, m_nBlockCount);
        loaded = std::min(loaded + got * m_nBlockSize, static_cast<uint64_t>(m_nFileLength));
      }
      if (ok && !_HoldsRecordingStart(m_pRecording, m_nFileLength, static_cast<int64_t>(loaded))) {
        TRACE("Failed to open %s\n", name);
        ok = false;
      }
      // The first window is copied into a whole-file buffer and the small buffer is freed. When
      // the new allocation fails, the small buffer is freed as well and the open fails.
      if (ok && first < whole) {
        uint8_t* start = m_pRecording;
        m_pRecording = nullptr;
        ok = _AllocRecording(whole, m_nBlockSize);
        if (ok) std::memcpy(m_pRecording, start, first * m_nBlockSize);
        std::free(start);
      }
      if (ok) {
        // Started again because the buffer has moved.
        m_scanner.Init(m_pRecording, m_nFileLength, 0, 0);
        m_nWindowFirst = 0;
        m_nWindowLast = b - 1;
        std::fill(m_loadedMap.begin(), m_loadedMap.begin() + b, 1);
        _SetLoadedBytes(loaded);
      }
    }
  } else if (info) {
    TRACE("Failed to open %s\n", name);
  }
  if (!ok) {
    _ForgetRecording();
    m_nPlay = E2W_PLAY_STOPPED;
    return false;
  }
  m_bFileOpen = true;
  m_bWholeFile = 0;
  ClearSeekRequests();
  return true;
}

bool CE2WMediaPlayer::_HoldsRecordingStart(const uint8_t* data, int64_t length, int64_t loaded) {
  // A scan of its own, so that the player's scan starts untouched.
  CRecScanner scan;
  // Its own scan stops at the offset min(loaded, 512000) - 1, so no more than kStartBytes are
  // examined.
  scan.Init(data, length, 0, std::min(loaded, kStartBytes) - 1);
  uint8_t head[8];
  for (;;) {
    RecScanChunk chunk{};
    const int r = scan.NextChunk(head, sizeof(head), &chunk);
    // The end, or an error, before any video or "vid:" chunk means the data holds no recording
    // start.
    if (r != RECSCAN_CHUNK && r != RECSCAN_CHUNK_TOO_BIG) return false;
    if (chunk.nKind == RECSCAN_KIND_VIDEO && chunk.nChannel < kVideoChannels) return true;
    if (chunk.nKind == RECSCAN_KIND_DATA && chunk.nLength >= 4 && std::memcmp(head, "vid:", 4) == 0)
      return true;
  }
}

void CE2WMediaPlayer::_SetLoadedBytes(uint64_t bytes) {
  // The scanner takes the offset of the last loaded byte, not the count.
  m_scanner.SetEnd(static_cast<int64_t>(bytes) - 1);
}

// A negative block continues after the current window; any other value is clamped to the last
// block. An already-loaded window only moves the window and the scan's end. Otherwise runs are
// read from s until the window's end or the file's end.
bool CE2WMediaPlayer::LoadNextWindow(int64_t block) {
  if (!m_pWindowNode || !m_pRecording || m_nBlockCount == 0) return false;
  uint64_t s;
  if (block < 0) {
    s = m_nWindowLast + 1;
  } else {
    s = std::min<uint64_t>(static_cast<uint64_t>(block), m_nBlockCount - 1);
  }
  s = std::min(s, m_nBlockCount);
  uint64_t end = std::min<uint64_t>(s + kWindowBlocks, m_nBlockCount);
  // With 1200 blocks and s = 1000, n is 200 and end is 1200. When s equals the block count, n is 0
  // and no block is read.
  uint64_t n = std::min<uint64_t>(m_nBlockCount - s, kWindowBlocks);
  bool needed = false;
  for (uint64_t i = s; i < s + n; ++i) {
    if (!m_loadedMap[i]) {
      needed = true;
      break;
    }
  }
  uint64_t fileLength = static_cast<uint64_t>(m_nFileLength);
  if (!needed) {
    m_nWindowFirst = s;
    m_nWindowLast = s + n - 1;
    // For example, blocks 1000 to 1199 of 1024 bytes end at byte 1228800, or at the file length if
    // that is smaller.
    _SetLoadedBytes(std::min((s + n) * m_nBlockSize, fileLength));
    return true;
  }
  uint64_t loadedEnd = s * m_nBlockSize;
  uint64_t b = s;
  while (b < end) {
    // A stop in the middle returns false before the window or the loaded map change. Blocks
    // already read sit in the buffer without being marked loaded.
    if (m_nPlay != E2W_PLAY_PLAYING) return false;
    uint64_t got = 0;
    if (!_ReadRunTried(b, &got, true)) return false;
    b = std::min(b + got, m_nBlockCount);
    loadedEnd = std::min(loadedEnd + got * m_nBlockSize, fileLength);
    // The last run can reach the file's end before the end block.
    if (loadedEnd >= fileLength) break;
  }
  m_nWindowFirst = s;
  m_nWindowLast = b - 1;
  std::fill(m_loadedMap.begin() + s, m_loadedMap.begin() + b, 1);
  _SetLoadedBytes(loadedEnd);
  return true;
}
