// The playback engine object: plays one recording held in memory (a local
// file read whole, or a card file loaded in windows of 500 blocks). A reader
// thread cuts it into timed packets, seven channel threads (five video, one
// audio, one data) consume them, and the sound clock plays the sound and
// gives the time the video waits for.
//
// Lock order: the player lock, then a channel lock, a queue's lock, the audio
// lock or the sound clock's lock; the decoder takes its own locks under a
// channel lock. Callbacks are called with no player lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio.h"
#include "demuxer/recscan.h"
#include "mediadecoder.h"
#include "mediasync.h"
#include "mp3audio.h"
#include "packetqueue.h"
#include "platform/frameslot.h"
#include "platform/threads.h"
#include "storage/e2w_storage.h"

enum E2WPlayState { E2W_PLAY_STOPPED = 0, E2W_PLAY_PLAYING = 1 };
enum E2WReaderState { E2W_READER_RUNNING = 0, E2W_READER_IDLE = 1, E2W_READER_STOPPED = 2 };

typedef void (*E2WPlayerEventCallback)(void* user, int32_t event, int32_t a, int32_t b);
typedef int32_t (*E2WPlayerDataCallback)(void* user, char* record, int32_t length, int32_t time);

class CE2WMediaPlayer;

struct E2WChannelArg {
  int32_t nChannel;  // queue index 0 to 6
  CE2WMediaPlayer* pPlayer;
};

// Media time stamped on packets: bytes of 16-bit mono PCM at 8000 Hz.
constexpr int32_t kE2WUnitsPerMs = 16;
// Each chunk of sound in a recording moves the media time on by 125 ms.
constexpr int32_t kE2WUnitsPerSoundChunk = 125 * kE2WUnitsPerMs;

class CE2WMediaPlayer {
 public:
  static constexpr int kQueues = 7;
  static constexpr int kVideoChannels = 5;
  static constexpr int kAudioQueue = 5;
  static constexpr int kDataQueue = 6;
  static constexpr int32_t kPacketBufferSize = 2097152;
  static constexpr int32_t kAudioBufferSize = 524288;
  static constexpr int kWindowBlocks = 500;
  static constexpr uint64_t kRunBlocks = 2048;
  static constexpr int kReadAttempts = 4;
  static constexpr int32_t kEndSilence = 7500;
  // The reader stops while its packets run this far ahead of the clock.
  static constexpr int32_t kReadAheadUnits = 3000 * kE2WUnitsPerMs;
  // Bytes a queue may hold. The reader waits while the sound or the records
  // reach it, or a video queue of a recording without sound; with sound
  // playing, a video channel too slow to keep its queue below it loses frames
  // (and waits for a key frame) rather than stopping the sound.
  static constexpr int64_t kQueueByteCap = int64_t(8) << 20;
  // How far before the place sought the reader first looks for the key
  // frames the pictures there are decoded from; then twice as far, and so on
  // back to the recording's start, however far apart the key frames lie.
  static constexpr int64_t kLeadSpanFirst = int64_t(256) << 10;
  // The reader's pause after a seek, counted from the seek: the frames before
  // the place sought are queued and decoded meanwhile, and the sound and the
  // pictures from that place on follow once both are done.
  static constexpr uint32_t kSeekPauseMs = 500;
  // The longest the reader holds the player lock step after step before it
  // lets it go for a moment.
  static constexpr uint32_t kReaderGiveWayMs = 20;
  // Recordings of this size or more are refused.
  static constexpr int64_t kMaxFileLength = int64_t(1) << 31;
  // A recording's channel record or first frame lies within this many bytes
  // of its start: every card open loads them (a window of 500 blocks of at
  // least 1 KiB).
  static constexpr int64_t kStartBytes = int64_t(kWindowBlocks) * 1024;

  CE2WMediaPlayer();
  virtual ~CE2WMediaPlayer();
  CE2WMediaPlayer(const CE2WMediaPlayer&) = delete;
  CE2WMediaPlayer& operator=(const CE2WMediaPlayer&) = delete;

  // Setup (window thread).
  void SetDecoder(VMediaDecoder* decoder) { m_pDecoder = decoder; }
  void SetAudio(VAudio* audio) { m_pAudio = audio; }
  void SetEventCallback(void* user, E2WPlayerEventCallback callback);
  void SetDataCallback(void* user, E2WPlayerDataCallback callback);
  void SetCardFileTable(const E2WFileInfo* table, int count);
  // Rates outside 1 ... 60 act as 30.
  void SetChannelFps(int fps0, int fps1, int fps2, int fps3);
  void SetTotalFrames(int frames) { m_nTotalFrames = frames; }
  void SetDurationMs(int ms) { m_nDurationMs = ms - ms % 1000; }
  int GetDurationMs() const { return m_nDurationMs; }
  bool Start(HWND w0, HWND w1, HWND w2, HWND w3, HWND w4);
  void StopThreads();

  // Playback control (window thread).
  bool OpenFile(const char* path);
  bool OpenCardFile(const char* name);
  void Play() { m_nPlay = E2W_PLAY_PLAYING; }
  void Pause();
  void Stop();
  bool SeekMs(int ms);
  void SeekBackSeconds(int seconds);
  void SeekForwardSeconds(int seconds);
  int GetPlayTimeMs() { return m_mediaSync.GetClockMs(); }
  int GetReaderState() const { return m_nReaderState; }
  int GetChannelCount() const { return 5; }

  // Display (window thread).
  bool SaveSnapshot(int channel, const char* path);
  void SetFlipMode(int channel, int mode);
  void SetBrightness(int channel, int value);
  void SetContrast(int channel, int value);
  void RedrawAll(bool force);
  void SetFifthWindow(HWND window);
  void SetQueueReserveMs(int ms);

  // Used by the reader and the channel threads.
  void ClearSeekRequests();
  void SeekFrame(int frame);
  void Reset();
  bool LoadNextWindow(int64_t block);
  void ReaderLoop();
  // One step of the reader; the pause after a seek is ReaderLoop's (a step
  // called alone goes on at once).
  bool ReaderStep();
  void ChannelLoop(const E2WChannelArg* arg);
  bool ChannelStep(int queue);
  // While playback is paused: when channel c's window shows again with
  // frames kept for it, decodes them and draws the last (its channel
  // thread's step). True when it drew.
  bool CatchUpShown(int c);

  // State, for the dialog's display and for tests.
  int GetPlayFlag() const { return m_nPlay; }
  int GetCurrentFrame() const { return m_nCurrentFrame; }
  int GetTotalFrames() const { return m_nTotalFrames; }
  int GetPacketTime() const { return m_nPacketTime; }
  int GetFps0() const { return m_nFps[0]; }
  int64_t GetFileLength() const { return m_nFileLength; }
  bool IsFileOpen() const { return m_bFileOpen; }
  // Bytes of the recording buffer held.
  uint64_t GetRecordingBufferBytes() const { return m_nRecordingBytes; }
  MediaPacketQueue& GetQueue(int q) { return m_queues[q]; }
  CE2WMediaSync& GetMediaSync() { return m_mediaSync; }
  std::vector<uint8_t> GetLoadedMap() {
    CSyncLock lock(m_sync);
    return m_loadedMap;
  }
  uint64_t GetWindowFirst() const { return m_nWindowFirst; }
  uint64_t GetWindowLast() const { return m_nWindowLast; }
  CRecScanner& GetScanner() { return m_scanner; }
  CE2WStorage* GetStorage() { return m_pStorage.get(); }

 private:
  void _CommonOpenStart(bool resetFirst, const char* traceLine);
  // Every channel's last picture goes and its window shows black until the
  // new recording draws into it.
  void _DropPictures();
  bool _ReadRun(uint64_t block, uint64_t* blocksRead);
  bool _ReadRunTried(uint64_t block, uint64_t* blocksRead, bool stopWhenPaused);
  void _QueueChunk(const RecScanChunk& chunk);
  bool _QueuesEmpty();
  bool _TooFarAhead();
  // One step of the end of the track (called once the queues are empty):
  // marks the track ended, then waits for the audio thread to flush the
  // decoder and for the clock to play what it holds; true once the end may
  // be reported.
  bool _StepTrackEnd();
  // Whether bytes [from, to) of a card recording lie in a block the card gave
  // as zeros (lost: a hole of the file).
  bool _LostBlocksIn(int64_t from, int64_t to) const;
  void _MarkLostBlocks(uint64_t first, uint64_t count);
  void _AudioEndOfTrack();
  // Decodes the accumulated MP3 input a frame at a time and queues its sound.
  // During the track decoding errors are counted (the third in a row asks
  // for a resync and queues a filler of silence) and it stops at the first
  // call without a frame, the rest waiting for more input; at the end of the
  // track it goes on while input is taken. False when the decoder is closed.
  bool _DecodeAudioInput(bool trackEnded);
  // Waits until the clock has room, then queues the PCM.
  void _QueueSound(const uint8_t* pcm, int32_t length);
  // Copies the accumulated MP3 input into the work buffer; its size.
  int32_t _CopyAudioInput();
  // Drops the r bytes decoded from a copy of size bytes; false when nothing
  // was decoded (r outside 1..size) or a reset emptied the buffer since.
  // fill, when given: the bytes left.
  bool _DropDecodedAudio(int32_t r, int32_t size, int32_t* fill);
  void _SetLoadedBytes(uint64_t bytes);
  // Whether the loaded start (loaded bytes of data, a file of length bytes)
  // of a recording holds its channel record or a video frame: a file the
  // camera began as the power went (zeros), or any other file, holds neither
  // and has nothing to play. Reads no more than kStartBytes.
  static bool _HoldsRecordingStart(const uint8_t* data, int64_t length, int64_t loaded);
  bool _SeekPending() const { return m_nSeekRelative != 0 || m_nSeekAbsolute >= 0; }
  // One step of the plan of a seek to byte m_nSeekAt: where the scan restarts
  // so that every channel's pictures from the place sought on can be decoded
  // (its key frame before it), and the lead-in up to there (m_nLeadAt,
  // m_nLeadEnd, m_nLeadFrom). True once the scan is placed; false when it
  // loaded card blocks or is to look further back, and goes on at the next
  // step (so that the player lock is let go in between).
  bool _PlanStep();
  // Card: loads the first window of bytes [from, to) not loaded yet. 1: all
  // are loaded; 0: a window was loaded (or playback is paused), more may be
  // needed; -1: a block cannot be read.
  int _LoadBytesStep(int64_t from, int64_t to);
  // A chunk of the lead-in (before the place sought): its channel's frames
  // from its key frame on are queued to be decoded unseen, the rest dropped.
  enum { kLeadDropped, kLeadQueued, kLeadFull };
  int _QueueLeadChunk(const RecScanChunk& chunk);
  // After a seek's lead-in, whether the reader may go on: its pause is over
  // and every frame of the lead-in has been decoded.
  bool _SeekPauseOver() const;
  // A lead-in frame has left its channel's queue.
  void _LeadFrameDone();
  bool _VideoStep(int channel, const MediaPacketHeader& header, uint8_t* payload, uint32_t generation,
                  uint32_t position);
  // The kept frames of a hidden channel (channel lock held): keeps one, or
  // decodes them all into window (the last drawn when draw is true), or
  // forgets them.
  void _KeepFrame(int c, const uint8_t* payload, int32_t length, bool key);
  bool _DecodeKept(int c, const HWND& window, bool draw);
  void _DropKept(int c);
  // The clock time at which channel c's frame stamped with time is shown.
  int32_t _FrameDue(int c, int32_t time, uint32_t generation, int fps);
  bool _AudioStep(const MediaPacketHeader& header, const uint8_t* payload);
  bool _DataStep(const MediaPacketHeader& header, uint8_t* payload);
  // A recording buffer of count x size bytes, zero-filled, in place of the
  // last; false when it cannot be had.
  bool _AllocRecording(uint64_t count, uint64_t size);
  void _FreeRecording();
  // A refused or failed open: no recording, no scan, nothing held.
  void _ForgetRecording();
  HWND _Window(int channel);

  int32_t m_bWholeFile = 0;
  // The card window.
  Ext2FileNodePtr m_pWindowNode;
  uint64_t m_nBlockSize = 0;
  uint64_t m_nBlockCount = 0;
  uint64_t m_nWindowFirst = 0;
  uint64_t m_nWindowLast = 0;
  std::vector<uint8_t> m_loadedMap;  // one entry per block of the file
  std::vector<uint8_t> m_lostMap;    // 1: the block came from the card as zeros

  CSingleThread m_readerThread;
  E2WChannelArg m_channelArgs[kQueues];
  CSingleThread m_channelThreads[kQueues];
  VAudio* m_pAudio = nullptr;
  VMediaDecoder* m_pDecoder = nullptr;
  CE2WMediaSync m_mediaSync;
  MediaPacketQueue m_queues[kQueues];
  CSync m_channelLocks[kQueues];
  std::atomic<int32_t> m_nPlay{E2W_PLAY_STOPPED};
  std::atomic<int32_t> m_nReaderState{E2W_READER_STOPPED};
  std::atomic<int32_t> m_nFps[4];
  std::atomic<int32_t> m_nDurationMs{0};
  std::atomic<bool> m_bFileOpen{false};
  std::atomic<bool> m_bEndSilence{false};
  std::atomic<bool> m_bAudioSeen{false};
  std::atomic<int32_t> m_nPacketTime{0};
  std::atomic<int32_t> m_nCurrentFrame{0};
  std::atomic<int32_t> m_nSeekRelative{0};
  std::atomic<int32_t> m_nSeekAbsolute{-1};
  std::atomic<int32_t> m_nTotalFrames{0};
  std::atomic<bool> m_bKeyNeeded[kQueues];
  // The frames of a channel whose window is hidden but keeps its area (the
  // fifth channel's own window) since its last key frame, or since the last
  // frame its decoder took, each as its int32 length then its bytes: hidden,
  // the channel costs no decoding, and shown again it decodes them and shows
  // the current picture at once, paused too. Under the channel lock. The
  // flush flag: they begin with a key frame, before which the decoder is
  // flushed. Behind: frames are kept (read without the lock by a redraw).
  std::vector<uint8_t> m_kept[kVideoChannels];
  bool m_bKeptFlush[kVideoChannels] = {};
  std::atomic<bool> m_bBehind[kVideoChannels] = {};
  // Late frames a channel decoded in a row without drawing; under its channel
  // lock. A reset (a new position or recording) sets it past any limit: the
  // channel's first frame there is drawn however late it comes, as a busy
  // machine would otherwise leave the pane black, or showing the last place,
  // for half a second of late frames.
  static constexpr int kLateRunDrawNext = INT32_MAX;
  int m_nLateRun[kVideoChannels] = {};
  // The sound-chunk time a channel's last frames carried (-1: none yet; times
  // are never negative), the reset they came after, and how many of them came
  // before the one being shown; the channel thread's own.
  int32_t m_nGroupTime[kVideoChannels] = {-1, -1, -1, -1, -1};
  uint32_t m_nGroupGeneration[kVideoChannels] = {};
  int32_t m_nGroupIndex[kVideoChannels] = {};
  // Counts Reset calls: a packet taken from a queue before a reset belongs to
  // the old position and is dropped.
  std::atomic<uint32_t> m_nResetGeneration{0};
  // The sound clock's position when the sound channel took its packet.
  uint32_t m_nSoundPosition = 0;
  // The end of the track: the reader met it (ended), the audio thread has
  // given the decoder's last output to the clock (flushed). Reset: playing.
  enum { kTrackPlaying = 0, kTrackEnded = 1, kTrackFlushed = 2 };
  std::atomic<int32_t> m_nTrackEnd{kTrackPlaying};
  static constexpr int kTailRounds = 100;  // of 10 ms
  int m_nTailRounds = 0;
  // Reader side: lost bytes (zeros) were met since the channel's last frame.
  bool m_bVideoGap[kVideoChannels] = {};
  // Reader side, the lead-in of the last seek (scan positions; reset with the
  // queues): chunks that end at or before m_nLeadEnd (channel 0's first frame
  // from the place sought) come before the pictures shown; of them a
  // channel's frames that end at or after m_nLeadFrom (its key frame) are
  // decoded. Records and sound are dropped when they begin before m_nLeadAt
  // (the first item from the place sought), as a scan begun there skips them.
  int64_t m_nLeadAt = -1;
  int64_t m_nLeadEnd = -1;
  int64_t m_nLeadFrom[kVideoChannels] = {};
  // Where the reader is in a seek: planning it (card blocks to load), queueing
  // its lead-in, or held at the lead-in's end until the pause is over and the
  // lead-in decoded. Reset ends it.
  enum { kSeekNone, kSeekPlanning, kSeekLeadIn, kSeekHeld };
  std::atomic<int32_t> m_nSeekStage{kSeekNone};
  int64_t m_nSeekAt = -1;
  int64_t m_nLeadSpan = 0;
  // The tick count at the seek.
  std::atomic<uint32_t> m_nSeekTick{0};
  // Lead-in frames queued and not yet taken by their channels (a reset sets 0).
  std::atomic<int32_t> m_nLeadPending{0};
  // The reader thread's: the tick count when it last let the player lock go
  // for a while.
  uint32_t m_nReaderGaveWay = 0;
  CSync m_sync;  // the player lock
  int32_t m_nBitsPerSample = 16;
  int32_t m_nSampleRate = 8000;
  int32_t m_nQueueReserveMs = 700;
  std::unique_ptr<CE2WStorage> m_pStorage;
  // The card table has a lock of its own, held only while it is copied or
  // searched: the window thread never waits behind the reader.
  std::mutex m_fileTableLock;
  std::vector<E2WFileInfo> m_fileTable;
  uint8_t* m_pRecording = nullptr;
  uint64_t m_nRecordingBytes = 0;
  int64_t m_nFileLength = 0;
  CRecScanner m_scanner;  // this player's own scan
  std::unique_ptr<uint8_t[]> m_pAudioBuffer;
  int32_t m_nAudioFill = 0;
  std::unique_ptr<uint8_t[]> m_pAudioWork;  // the decode loop's copy
  CSync m_audioSync;
  std::atomic<bool> m_bAudioResync{false};
  CMp3Audio m_mp3;
  E2WPlayerDataCallback m_pDataCallback = nullptr;
  void* m_pDataUser = nullptr;
  E2WPlayerEventCallback m_pEventCallback = nullptr;
  void* m_pEventUser = nullptr;
  std::unique_ptr<uint8_t[]> m_pBuildBuffer;
  std::unique_ptr<uint8_t[]> m_pChannelBuffers[kQueues];
  std::mutex m_windowMutex;  // the handles are swapped on the window thread
  HWND m_hWnd[kVideoChannels];
  char m_szFileName[128] = {};
};

bool ReaderThreadProc(void* player);
bool ChannelThreadProc(void* arg);
// True unless the frame begins with a predicted-frame unit (fifth byte 0x41).
bool IsKeyFrame(const uint8_t* payload, int32_t length);

// The multimedia timer that raises the timer resolution while a player lives.
int StartMultimediaTimer();
int StopMultimediaTimer();
// Waits ms milliseconds on a multimedia timer; -1 on a failure.
int PreciseWait(int ms);
