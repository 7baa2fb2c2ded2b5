// The player's reader thread and its seven channel threads.
#include <algorithm>
#include <climits>
#include <cstring>

#include "e2wmediaplayer.h"
#include "framepacer.h"
#include "platform/trace.h"

namespace {

constexpr int32_t kHeaderSize = sizeof(MediaPacketHeader);
const uint8_t kFillerSilence[512] = {};
// A run of zeros this long is found in no video frame: inside one it is
// where blocks of the recording were lost. (Records may hold such runs.)
constexpr int32_t kLostBytesRun = 512;

bool HasLostBytes(const uint8_t* p, int32_t n) {
  int32_t run = 0;
  for (int32_t i = 0; i < n; ++i) {
    run = p[i] == 0 ? run + 1 : 0;
    if (run >= kLostBytesRun) return true;
  }
  return false;
}

}  // namespace

bool ReaderThreadProc(void* player) {
  static_cast<CE2WMediaPlayer*>(player)->ReaderLoop();
  return true;
}

bool ChannelThreadProc(void* arg) {
  auto* channel = static_cast<E2WChannelArg*>(arg);
  channel->pPlayer->ChannelLoop(channel);
  return true;
}

bool IsKeyFrame(const uint8_t* payload, int32_t length) {
  return length >= 5 && payload[4] != 0x41;
}

void CE2WMediaPlayer::ReaderLoop() {
  if (m_nPlay != E2W_PLAY_PLAYING) {
    if (m_nReaderState == E2W_READER_RUNNING) m_nReaderState = E2W_READER_IDLE;
    Sleep(10);
    m_nReaderGaveWay = GetTickCount();
    return;
  }
  // Read no further ahead of the clock, nor past the queues' byte bound,
  // than needed; wait outside the player lock so that stop, seek and open
  // never wait behind this.
  if (!_SeekPending() && _TooFarAhead()) {
    Sleep(10);
    m_nReaderGaveWay = GetTickCount();
    return;
  }
  // At the end of a seek's lead-in the reader waits, without the player
  // lock, for its pause to end and the channels to decode the lead-in: the
  // sound, and with it the clock, starts only then, so that no channel's
  // first pictures from the place sought are late.
  if (!_SeekPending() && m_nSeekStage == kSeekHeld && !_SeekPauseOver()) {
    Sleep(5);
    m_nReaderGaveWay = GetTickCount();
    return;
  }
  bool stepped = false;
  {
    CSyncLock lock(m_sync);
    stepped = ReaderStep();
    if (stepped) {
      m_nReaderState = E2W_READER_RUNNING;
    } else {
      // Still under the lock: an open that follows is not undone here.
      m_nReaderState = E2W_READER_STOPPED;
      m_nPlay = E2W_PLAY_STOPPED;
    }
  }
  if (!stepped) {
    if (m_pEventCallback) m_pEventCallback(m_pEventUser, 1, 0, 0);
    return;
  }
  // Steps back to back (reading ahead, a lead-in, card blocks) let the lock go
  // for a moment now and then: it favours no waiter, and the window thread's
  // stop, open or capture would wait behind all of them.
  if (GetTickCount() - m_nReaderGaveWay >= kReaderGiveWayMs) {
    Sleep(1);
    m_nReaderGaveWay = GetTickCount();
  }
}

bool CE2WMediaPlayer::_TooFarAhead() {
  bool queued = false;
  for (int q = 0; q < kQueues; ++q) {
    const int64_t bytes = m_queues[q].Bytes();
    queued = queued || bytes > 0;
    if (bytes < kQueueByteCap) continue;
    // A full video queue holds the reader only while no sound has to go on,
    // or while a seek's lead-in, which no sound goes with, is queued.
    if (q >= kVideoChannels || !m_bAudioSeen || m_nSeekStage == kSeekLeadIn) return true;
  }
  if (!queued) return false;
  int64_t ahead = m_nPacketTime;
  int64_t clock = static_cast<int64_t>(m_mediaSync.GetClockMs()) * kE2WUnitsPerMs;
  return ahead - clock > kReadAheadUnits;
}

bool CE2WMediaPlayer::_StepTrackEnd() {
  // The audio thread gives the decoder's last output to the clock, and the
  // clock plays what it holds, before the end is reported (its receiver may
  // stop the sound or open the next recording).
  int32_t idle = kTrackPlaying;
  m_nTrackEnd.compare_exchange_strong(idle, kTrackEnded);
  if (m_nTrackEnd == kTrackEnded && m_channelThreads[kAudioQueue].IsRunning()) {
    m_nTailRounds = 0;
    return false;
  }
  // A device that stops taking sound holds the end back for a second at most.
  if (!m_mediaSync.IsPlayedOut() && m_nTailRounds < kTailRounds) {
    m_nTailRounds++;
    return false;
  }
  return true;
}

bool CE2WMediaPlayer::_QueuesEmpty() {
  for (auto& q : m_queues)
    if (q.Count() > 0) return false;
  return true;
}

bool CE2WMediaPlayer::ReaderStep() {
  uint8_t* payload = m_pBuildBuffer.get() + kHeaderSize;
  const int32_t room = kPacketBufferSize - kHeaderSize - 1;
  for (;;) {
    if (m_nPlay != E2W_PLAY_PLAYING) return true;
    if (CSingleThread::StopRequested()) return true;

    int32_t relative = m_nSeekRelative.exchange(0);
    int32_t absolute = m_nSeekAbsolute.exchange(-1);
    if (relative != 0) SeekFrame(m_nCurrentFrame + relative);
    if (absolute >= 0) SeekFrame(absolute);
    int total = m_nTotalFrames;
    // Without a frame count a seek has no target: nothing moves.
    if ((relative != 0 || absolute >= 0) && total > 0) {
      uint32_t m = m_scanner.GetMdatSize();
      float fraction = static_cast<float>(m_nCurrentFrame) / static_cast<float>(total);
      float offset = m > 0 ? fraction * static_cast<float>(m)
                           : fraction * static_cast<float>(m_nFileLength);
      int64_t at = static_cast<int64_t>(offset);
      if (!m_bWholeFile && m_nBlockSize > 0)
        LoadNextWindow(static_cast<int64_t>(at / static_cast<int64_t>(m_nBlockSize)));
      m_bAudioResync = true;
      m_nSeekAt = at;
      m_nLeadSpan = kLeadSpanFirst;
      m_nSeekTick = GetTickCount();
      m_nSeekStage = kSeekPlanning;
    }
    if (m_nSeekStage == kSeekPlanning) {
      if (!_PlanStep()) return true;
      m_nSeekStage = kSeekLeadIn;
    }

    RecScanChunk chunk{};
    const int64_t from = m_scanner.GetScanPos();
    int r = m_scanner.NextChunk(payload, room, &chunk);
    if (r == RECSCAN_CHUNK_TOO_BIG) {
      // Dropped, but blocks the card could not give cut the channels' frames.
      if (_LostBlocksIn(from, chunk.nNext))
        for (bool& gap : m_bVideoGap) gap = true;
      continue;
    }
    if (r == RECSCAN_NEED_DATA && !m_bWholeFile) {
      // A window that cannot be read is asked for again until playback stops.
      if (!LoadNextWindow(-1)) Sleep(10);
      continue;
    }
    if (r == RECSCAN_CHUNK) {
      if (_LostBlocksIn(from, chunk.nNext))
        for (bool& gap : m_bVideoGap) gap = true;
      if (chunk.nNext <= m_nLeadEnd && (chunk.nKind == RECSCAN_KIND_VIDEO || from < m_nLeadAt)) {
        const int queued = _QueueLeadChunk(chunk);
        if (queued == kLeadDropped) continue;
        // A channel's queue full of its lead-in: the same chunk again once
        // it has room (the loop waits without the player lock).
        if (queued == kLeadFull) m_scanner.Seek(from);
        return true;
      }
      if (m_nSeekStage == kSeekLeadIn) {
        // The first chunk from the place sought waits for the pause's end.
        m_scanner.Seek(from);
        m_nSeekStage = kSeekHeld;
        return true;
      }
      m_nSeekStage = kSeekNone;
      _QueueChunk(chunk);
      return true;
    }
    if (r == RECSCAN_END && m_bEndSilence) {
      // Silence is queued only where it is to be heard: after a recording
      // without sound, whose time its records' silences make; one with sound
      // ends with its own.
      if (!m_bAudioSeen) {
        MediaPacketHeader h{m_nPacketTime, 0, 1, kEndSilence};
        std::memcpy(m_pBuildBuffer.get(), &h, kHeaderSize);
        std::memset(payload, 0, kEndSilence);
        m_queues[kAudioQueue].Push(kAudioQueue, m_pBuildBuffer.get(), kHeaderSize + kEndSilence);
      }
      m_bEndSilence = false;
    }
    if (!_QueuesEmpty()) {
      Sleep(10);
      continue;
    }
    if (r == RECSCAN_END && !_StepTrackEnd()) {
      Sleep(10);
      continue;
    }
    m_nPlay = E2W_PLAY_STOPPED;
    return false;
  }
}

bool CE2WMediaPlayer::_PlanStep() {
  const int64_t at = m_nSeekAt;
  m_nLeadAt = m_nLeadEnd = -1;
  uint8_t* scratch = m_pBuildBuffer.get() + kHeaderSize;
  const int32_t room = kPacketBufferSize - kHeaderSize - 1;
  const int64_t blockSize = static_cast<int64_t>(m_nBlockSize);
  // The scan from at would start at the first item (frame or record) there,
  // and show each channel's next frame, or after a flush its next key frame.
  // What is shown from there is the first instant whose channel-0 frame lies
  // past at (frames of one instant follow each other, channel 0 first); a
  // channel whose frame of that instant is a predicted one needs the frames
  // since its key frame before it: the scan restarts at the earliest of those
  // key frames, so that every channel shows that instant at once. Each step
  // looks back twice as far as the last until every such key frame is found,
  // or to the recording's start.
  const int64_t from = std::max<int64_t>(at - m_nLeadSpan, 0);
  bool done = false;
  if (!m_bWholeFile && blockSize > 0) {
    const int loaded = _LoadBytesStep(from, at);
    if (loaded == 0) return false;
    // The window of the place sought again: the scan goes on from there.
    LoadNextWindow(at / blockSize);
    // A block that cannot be read: the scan starts at at.
    done = loaded < 0;
  }
  CRecScanner scan = m_scanner;
  scan.Seek(from);
  int64_t keyStart[kVideoChannels], keyEnd[kVideoChannels];
  std::fill(std::begin(keyStart), std::end(keyStart), -1);
  bool before[kVideoChannels] = {}, after[kVideoChannels] = {}, keyAfter[kVideoChannels] = {};
  int64_t end = -1, item = -1;
  while (!done) {
    RecScanChunk chunk{};
    const int64_t pos = scan.GetScanPos();
    const int r = scan.NextChunk(scratch, room, &chunk);
    if (r != RECSCAN_CHUNK && r != RECSCAN_CHUNK_TOO_BIG) break;
    if (item < 0 && pos >= at && chunk.nKind != RECSCAN_KIND_AUDIO) item = pos;
    if (r == RECSCAN_CHUNK_TOO_BIG) continue;
    const int c = chunk.nChannel;
    if (chunk.nKind != RECSCAN_KIND_VIDEO || c < 0 || c >= kVideoChannels) continue;
    if (c == 0 && pos >= at) {
      if (end >= 0) break;  // the next instant
      end = pos;
    }
    const bool key = IsKeyFrame(scratch, chunk.nLength);
    if (end >= 0) {
      if (!after[c]) keyAfter[c] = key;
      after[c] = true;
    } else {
      before[c] = true;
      if (key) {
        keyStart[c] = pos;
        keyEnd[c] = chunk.nNext;
      }
    }
  }
  // No channel-0 frame past at within reach: the scan starts at at.
  if (done || end < 0) {
    m_scanner.Seek(at);
    return true;
  }
  bool lead[kVideoChannels], found = true;
  for (int c = 0; c < kVideoChannels; ++c) {
    lead[c] = before[c] && !keyAfter[c];
    found = found && (!lead[c] || keyStart[c] >= 0);
  }
  // Further back at the next step: the player lock is let go between.
  if (!found && from > 0) {
    m_nLeadSpan *= 2;
    return false;
  }
  int64_t start = std::max(std::min(at, end), from);
  for (int c = 0; c < kVideoChannels; ++c) {
    lead[c] = lead[c] && keyStart[c] >= 0;
    m_nLeadFrom[c] = lead[c] ? keyEnd[c] : INT64_MAX;
    if (lead[c]) start = std::min(start, keyStart[c]);
  }
  m_nLeadAt = item;
  m_nLeadEnd = end;
  m_scanner.Seek(start);
  return true;
}

int CE2WMediaPlayer::_LoadBytesStep(int64_t from, int64_t to) {
  if (m_nBlockSize == 0 || from >= to) return 1;
  const uint64_t end = std::min<uint64_t>((static_cast<uint64_t>(to) - 1) / m_nBlockSize + 1, m_loadedMap.size());
  for (uint64_t b = static_cast<uint64_t>(from) / m_nBlockSize; b < end; ++b) {
    if (m_loadedMap[b]) continue;
    // Its end may overlap blocks loaded before; the rest of the look-back
    // goes on in later steps.
    if (LoadNextWindow(static_cast<int64_t>(b))) return 0;
    return m_nPlay == E2W_PLAY_PLAYING ? -1 : 0;
  }
  return 1;
}

bool CE2WMediaPlayer::_SeekPauseOver() const {
  return GetTickCount() - m_nSeekTick >= kSeekPauseMs && m_nLeadPending <= 0;
}

void CE2WMediaPlayer::_LeadFrameDone() {
  // Never below 0: a frame taken before a reset may end after it.
  int32_t n = m_nLeadPending.load();
  while (n > 0 && !m_nLeadPending.compare_exchange_weak(n, n - 1)) {
  }
}

int CE2WMediaPlayer::_QueueLeadChunk(const RecScanChunk& chunk) {
  const int c = chunk.nChannel;
  if (chunk.nKind != RECSCAN_KIND_VIDEO || c < 0 || c >= kVideoChannels || chunk.nNext < m_nLeadFrom[c])
    return kLeadDropped;
  uint8_t* buffer = m_pBuildBuffer.get();
  uint8_t* payload = buffer + kHeaderSize;
  // Frames lost on the way: the channels wait for a key frame as they would
  // after any loss (the next frame queued says so), not for frames that
  // cannot be decoded.
  if (HasLostBytes(payload, chunk.nLength))
    for (bool& gap : m_bVideoGap) gap = true;
  if (m_bVideoGap[c]) {
    m_nLeadFrom[c] = INT64_MAX;
    return kLeadDropped;
  }
  if (m_queues[c].Bytes() >= kQueueByteCap) {
    if (m_nSeekStage == kSeekLeadIn) return kLeadFull;
    // Past the pause the sound goes on: as any frame of a channel too slow.
    m_bVideoGap[c] = true;
    m_nLeadFrom[c] = INT64_MAX;
    return kLeadDropped;
  }
  MediaPacketHeader h{m_nPacketTime, 0, 0, m_scanner.FindStartCode(payload, chunk.nLength)};
  h.bLead = 1;
  std::memcpy(buffer, &h, kHeaderSize);
  m_nLeadPending++;
  m_queues[c].Push(c, buffer, kHeaderSize + chunk.nLength);
  return kLeadQueued;
}

void CE2WMediaPlayer::_QueueChunk(const RecScanChunk& chunk) {
  uint8_t* buffer = m_pBuildBuffer.get();
  uint8_t* payload = buffer + kHeaderSize;
  int32_t length = chunk.nLength;
  int32_t silence = 0;
  if (chunk.nKind == RECSCAN_KIND_AUDIO) {
    m_nPacketTime += 2000;
    m_bAudioSeen = true;
  } else if (chunk.nKind == RECSCAN_KIND_DATA && length > 0 && payload[0] == 'M' &&
             !m_bAudioSeen) {
    // A G-sensor record before any sound stands for a stretch of silence,
    // which every play hears before the sound that follows: the times of the
    // pictures and records after it count it too.
    silence = m_nFps[0] == 30 ? 500 : 1630;
    m_nPacketTime += silence;
  }
  MediaPacketHeader h{m_nPacketTime, 0, 0, length};
  payload[length] = 0;
  // Zeros inside a frame are lost blocks, which may have swallowed frames of
  // any channel: each waits for a key frame, and the cut frame is not shown.
  // Zeros in a record or a run of sound are no sign of loss.
  const bool lost = chunk.nKind == RECSCAN_KIND_VIDEO && HasLostBytes(payload, length);
  if (lost)
    for (bool& gap : m_bVideoGap) gap = true;
  switch (chunk.nKind) {
    case RECSCAN_KIND_VIDEO:
      // No channel of the system goes by this tag.
      if (chunk.nChannel < 0 || chunk.nChannel >= kVideoChannels || lost) return;
      // A channel too slow to keep up while the sound plays: the frame is
      // dropped, and the channel goes on at a key frame.
      if (m_queues[chunk.nChannel].Bytes() >= kQueueByteCap) {
        m_bVideoGap[chunk.nChannel] = true;
        return;
      }
      h.bResync = m_bVideoGap[chunk.nChannel] ? 1 : 0;
      m_bVideoGap[chunk.nChannel] = false;
      h.nLength = m_scanner.FindStartCode(payload, length);
      std::memcpy(buffer, &h, kHeaderSize);
      m_queues[chunk.nChannel].Push(chunk.nChannel, buffer, kHeaderSize + length);
      break;
    case RECSCAN_KIND_AUDIO:
      h.bResync = m_bAudioResync.exchange(false) ? 1 : 0;
      std::memcpy(buffer, &h, kHeaderSize);
      m_queues[kAudioQueue].Push(kAudioQueue, buffer, kHeaderSize + length);
      break;
    case RECSCAN_KIND_DATA:
      std::memcpy(buffer, &h, kHeaderSize);
      m_queues[kDataQueue].Push(kDataQueue, buffer, kHeaderSize + length);
      break;
    default:
      return;
  }
  if (silence > 0) {
    MediaPacketHeader s{m_nPacketTime, 0, 1, silence};
    std::memcpy(buffer, &s, kHeaderSize);
    std::memset(payload, 0, silence);
    m_queues[kAudioQueue].Push(kAudioQueue, buffer, kHeaderSize + silence);
  }
}

void CE2WMediaPlayer::ChannelLoop(const E2WChannelArg* arg) {
  if (m_nPlay == E2W_PLAY_PLAYING) {
    ChannelStep(arg->nChannel);
  } else {
    CatchUpShown(arg->nChannel);
    Sleep(10);
  }
}

bool CE2WMediaPlayer::CatchUpShown(int c) {
  if (c < 0 || c >= kVideoChannels || !m_bBehind[c] || !m_pDecoder) return false;
  HWND window = _Window(c);
  if (!window || !IsWindowVisible(window)) return false;
  CSyncLock lock(m_channelLocks[c]);
  if (m_kept[c].empty()) return false;
  return _DecodeKept(c, window, true);
}

void CE2WMediaPlayer::_KeepFrame(int c, const uint8_t* payload, int32_t length, bool key) {
  std::vector<uint8_t>& kept = m_kept[c];
  // A key frame needs none before it: the decoder starts again from it.
  if (key) {
    kept.clear();
    m_bKeptFlush[c] = true;
  }
  // A channel that never sends a key frame keeps no more than a queue holds;
  // then it waits for the next one.
  if (static_cast<int64_t>(kept.size()) + length + 4 > kQueueByteCap) {
    _DropKept(c);
    m_bKeyNeeded[c] = true;
    return;
  }
  const size_t at = kept.size();
  kept.resize(at + 4 + length);
  std::memcpy(kept.data() + at, &length, 4);
  std::memcpy(kept.data() + at + 4, payload, length);
  m_bBehind[c] = true;
}

bool CE2WMediaPlayer::_DecodeKept(int c, const HWND& window, bool draw) {
  if (m_bKeptFlush[c]) m_pDecoder->Flush(c);
  const std::vector<uint8_t>& kept = m_kept[c];
  bool ok = true;
  for (size_t at = 0; at + 4 <= kept.size();) {
    int32_t length = 0;
    std::memcpy(&length, kept.data() + at, 4);
    at += 4;
    const bool last = at + length >= kept.size();
    ok = m_pDecoder->DecodeAndShow(c, window, kept.data() + at, length, draw && last) && ok;
    at += length;
  }
  _DropKept(c);
  return ok;
}

void CE2WMediaPlayer::_DropKept(int c) {
  m_kept[c].clear();
  m_bKeptFlush[c] = false;
  m_bBehind[c] = false;
}

bool CE2WMediaPlayer::ChannelStep(int queue) {
  if (queue < 0 || queue >= kQueues) return false;
  uint8_t* buffer = m_pChannelBuffers[queue].get();
  int32_t size = 0, tag = -1;
  const uint32_t generation = m_nResetGeneration.load();
  // Read before the packet is taken: the sound or frame of a packet taken
  // before a seek does not count on the clock after it.
  const uint32_t position = m_mediaSync.GetPosition();
  if (queue == kAudioQueue) m_nSoundPosition = position;
  // One byte stays free to end a data record as text.
  if (!m_queues[queue].Pop(buffer, kPacketBufferSize - 1, &size, &tag)) {
    if (queue == kAudioQueue && m_nTrackEnd == kTrackEnded) {
      _AudioEndOfTrack();
      int32_t ended = kTrackEnded;
      m_nTrackEnd.compare_exchange_strong(ended, kTrackFlushed);
      return true;
    }
    Sleep(10);
    return false;
  }
  MediaPacketHeader header;
  if (size < kHeaderSize) return false;
  std::memcpy(&header, buffer, kHeaderSize);
  // Never read past the packet, whatever its header says.
  if (header.nLength < 0 || header.nLength > size - kHeaderSize) return false;
  uint8_t* payload = buffer + kHeaderSize;
  if (tag >= 0 && tag < kVideoChannels) {
    const bool ok = _VideoStep(tag, header, payload, generation, position);
    if (header.bLead) _LeadFrameDone();
    return ok;
  }
  if (tag == kAudioQueue) return _AudioStep(header, payload);
  if (tag == kDataQueue) return _DataStep(header, payload);
  return false;
}

int32_t CE2WMediaPlayer::_FrameDue(int c, int32_t time, uint32_t generation, int fps) {
  // A frame carries the time of the last chunk of sound before it, and a
  // frame of time t follows round(t / 125 ms) chunks: the frames that carry
  // one time lie in the 125 ms around it. Each is due at the start of that
  // span plus a frame period for each of them before it, so that they go with
  // the sound a period apart, not all at once when the chunk's time comes.
  if (time != m_nGroupTime[c] || generation != m_nGroupGeneration[c]) {
    m_nGroupTime[c] = time;
    m_nGroupGeneration[c] = generation;
    m_nGroupIndex[c] = 0;
  } else if (m_nGroupIndex[c] < INT32_MAX) {
    ++m_nGroupIndex[c];
  }
  const int64_t place = static_cast<int64_t>(m_nGroupIndex[c]) * 1000 * kE2WUnitsPerMs / std::max(fps, 1);
  const int64_t due = static_cast<int64_t>(time) - kE2WUnitsPerSoundChunk / 2 +
                      std::min<int64_t>(place, kE2WUnitsPerSoundChunk - 1);
  return static_cast<int32_t>(std::max<int64_t>(due, 0));
}

bool CE2WMediaPlayer::_VideoStep(int c, const MediaPacketHeader& header, uint8_t* payload, uint32_t generation,
                                 uint32_t position) {
  int32_t n = header.nLength;
  const int fps = m_nFps[0];
  // A frame before the place sought is decoded at once and not shown; it
  // takes no time and is no frame played.
  const bool lead = header.bLead != 0;
  bool late = false;
  if (!lead) {
    const int32_t due = _FrameDue(c, header.nTime, generation, fps);
    m_mediaSync.WaitUntil(due);
    m_mediaSync.CountFrame(c, position);
    // A frame more than a frame period behind the sound is decoded (the next
    // frames refer to it) but neither drawn nor paced after, until the channel
    // is back within a period of the clock; on time, the pacer keeps the rate.
    // A channel too slow ever to catch up still draws one late frame after half
    // a second of them, so that its picture never freezes.
    late = m_mediaSync.GetBytesPlayed() - due > 1000 * kE2WUnitsPerMs / fps;
    if (late)
      g_framePacers[c].Stamp();
    else
      g_framePacers[c].Pace(c, fps);
    if (c == 0) {
      CSyncLock lock(m_channelLocks[0]);
      m_nCurrentFrame++;
    }
  }
  HWND window = _Window(c);
  // A hidden window that keeps its area (the fifth channel's own window)
  // keeps its channel's frames undecoded; one without area waits for a key
  // frame.
  RECT area{};
  const bool shown = window && IsWindowVisible(window);
  const bool keep = !shown && window && GetWindowRect(window, &area) && area.right > area.left &&
                    area.bottom > area.top;
  bool ok;
  {
    // The key-frame test and the decode are one step under the channel lock,
    // so a Reset in between cannot let a predicted frame follow its flush.
    CSyncLock lock(m_channelLocks[c]);
    if ((!shown && !keep) || !m_pDecoder) {
      m_bKeyNeeded[c] = true;
      _DropKept(c);
      return false;
    }
    // Taken before a reset that has happened since: the old position's frame.
    if (generation != m_nResetGeneration.load()) return false;
    // Frames of this channel were lost before this one.
    if (header.bResync) {
      m_bKeyNeeded[c] = true;
      _DropKept(c);
    }
    const bool key = IsKeyFrame(payload, n);
    if (m_bKeyNeeded[c] && !key) return false;
    if (keep) {
      m_bKeyNeeded[c] = false;
      _KeepFrame(c, payload, n, key);
      return true;
    }
    if (m_bKeyNeeded[c] || (key && !m_kept[c].empty())) {
      m_pDecoder->Flush(c);
      m_bKeyNeeded[c] = false;
      _DropKept(c);
    }
    // Shown again while playing: the frames kept since the last key frame
    // first, so that this one is drawn as it is.
    if (!m_kept[c].empty()) _DecodeKept(c, window, false);
    const bool draw = !lead && (!late || m_nLateRun[c] >= std::max(fps / 2, 1));
    if (!lead) m_nLateRun[c] = draw ? 0 : m_nLateRun[c] + 1;
    ok = m_pDecoder->DecodeAndShow(c, window, payload, n, draw);
  }
  if (!ok) TRACE("=======>> Video decode Error (%d)\n", c);
  return ok;
}

bool CE2WMediaPlayer::_AudioStep(const MediaPacketHeader& header, const uint8_t* payload) {
  int32_t n = header.nLength;
  if (header.bSilence) {
    // Heard whole, whatever the reader has met since it queued it.
    for (int32_t at = 0; at < n; at += 2000) _QueueSound(payload + at, std::min<int32_t>(2000, n - at));
    return true;
  }
  {
    CSyncLock lock(m_audioSync);
    if (header.bResync) m_mp3.m_bResync = true;
    const uint8_t* append = payload;
    int32_t appendLength = n;
    bool restart = false;
    if (m_mp3.m_bResync) {
      appendLength = 0;
      for (int32_t i = 0; i + 21 <= n; ++i) {
        if (payload[i] == 0xFF && payload[i + 1] == 0xE3) {
          restart = true;
          append = payload + i + 20;
          appendLength = n - i - 20;
          break;
        }
      }
    }
    int32_t fill = restart ? 20 : m_nAudioFill;
    if (fill + appendLength > kAudioBufferSize) {
      TRACE("----> Ignore audio : %d\n", appendLength);
      return false;
    }
    if (restart) std::memcpy(m_pAudioBuffer.get(), Mp3InfoHeader, 20);
    std::memcpy(m_pAudioBuffer.get() + fill, append, appendLength);
    m_nAudioFill = fill + appendLength;
  }
  if (!m_mp3.Setup()) return false;
  return _DecodeAudioInput(false);
}

bool CE2WMediaPlayer::_DecodeAudioInput(bool trackEnded) {
  uint8_t* work = m_pAudioWork.get();
  for (;;) {
    const int32_t size = _CopyAudioInput();
    // Nothing accumulated (a resync that found no frame): nothing to decode.
    if (size == 0) return true;
    const uint8_t* pcm = nullptr;
    int pcmLength = 0;
    const int r = m_mp3.DecodeOne(work, size, &pcm, &pcmLength);
    if (!m_mp3.IsOpen()) return false;
    if (!trackEnded) {
      if (r < 0) {
        if (++m_mp3.m_nErrors > 2) {
          TRACE("Error while audio decoding\n");
          m_mp3.m_bResync = true;
        }
      } else {
        // A frame still incomplete is no error: the input stays where it is.
        m_mp3.m_nErrors = 0;
        m_mp3.m_bResync = false;
      }
    }
    const bool gotFrame = pcm && pcmLength > 0;
    if (gotFrame)
      _QueueSound(pcm, pcmLength);
    else if (!trackEnded && r < 0 && m_mp3.m_nErrors > 2)
      _QueueSound(kFillerSilence, sizeof(kFillerSilence));
    int32_t fill = 0;
    const bool dropped = _DropDecodedAudio(r, size, &fill);
    // During the track the rest waits for more input after a call without a
    // frame. At its end, no input taken (a frame not complete, or an error)
    // or a reset meanwhile: the rest is no sound.
    const bool more = trackEnded ? dropped : m_nPlay == E2W_PLAY_PLAYING && gotFrame && fill > 0;
    if (!more) return true;
  }
}

void CE2WMediaPlayer::_QueueSound(const uint8_t* pcm, int32_t length) {
  m_mediaSync.WaitUntil(-1);
  m_mediaSync.PushPcm(pcm, length, m_nSoundPosition);
}

int32_t CE2WMediaPlayer::_CopyAudioInput() {
  CSyncLock lock(m_audioSync);
  const int32_t size = m_nAudioFill;
  std::memcpy(m_pAudioWork.get(), m_pAudioBuffer.get(), size);
  return size;
}

bool CE2WMediaPlayer::_DropDecodedAudio(int32_t r, int32_t size, int32_t* fill) {
  CSyncLock lock(m_audioSync);
  // A reset may have emptied the buffer since the copy; then it stays empty.
  const bool dropped = r > 0 && r <= size && m_nAudioFill >= size;
  if (dropped) {
    const int32_t extra = m_nAudioFill - size;
    std::memmove(m_pAudioBuffer.get(), m_pAudioBuffer.get() + r, size - r + extra);
    m_nAudioFill = size - r + extra;
  }
  if (fill) *fill = m_nAudioFill;
  return dropped;
}

void CE2WMediaPlayer::_AudioEndOfTrack() {
  if (!m_mp3.IsOpen()) return;
  // What the accumulation still holds, whole frames, whatever came out before.
  _DecodeAudioInput(true);
  {
    CSyncLock lock(m_audioSync);
    m_nAudioFill = 0;
  }
  // Then what the decoder itself still holds.
  const uint8_t* pcm = nullptr;
  int pcmLength = 0;
  while (m_mp3.Drain(&pcm, &pcmLength)) {
    if (pcmLength > 0) _QueueSound(pcm, pcmLength);
  }
}

bool CE2WMediaPlayer::_DataStep(const MediaPacketHeader& header, uint8_t* payload) {
  if (!m_pDataCallback) return false;
  int32_t n = header.nLength;
  payload[n] = 0;
  int fps = m_nFps[0];
  int64_t ms = static_cast<int64_t>(m_nCurrentFrame) * 1000 / fps;
  // Kept within 32 bits whatever frame count a recording claims.
  int32_t time = static_cast<int32_t>(std::min(static_cast<double>(ms) * 1.1, double{INT32_MAX}));
  m_pDataCallback(m_pDataUser, reinterpret_cast<char*>(payload), n, time);
  m_mediaSync.WaitUntil(header.nTime);
  return true;
}
