// The player's clock: queues decoded PCM, plays it on the "E2WMediaSync"
// thread and counts the bytes the sound output has played (16-bit mono at
// 8000 Hz: 16 bytes a millisecond) and the video frames shown. Bytes handed
// to the output count once the device has played them, so that the clock
// follows the sound heard rather than running ahead of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio.h"
#include "orblib/orbarray.h"
#include "platform/threads.h"

struct _packet_pcm {
  uint8_t data[8192];
  int32_t length;
};

class CE2WMediaSync {
 public:
  static constexpr int32_t kPacketSize = 8192;

  CE2WMediaSync();
  virtual ~CE2WMediaSync();
  CE2WMediaSync(const CE2WMediaSync&) = delete;
  CE2WMediaSync& operator=(const CE2WMediaSync&) = delete;

  void SetAudio(VAudio* audio);
  bool Start();
  void Stop();
  // 0 or less counts as 30.
  void SetFps(float rate);

  // Queues min(length, 8192) bytes.
  bool PushPcm(const void* data, int32_t length);
  // The same, unless the clock was set or reset since position was read:
  // sound decoded for the old position is dropped, not heard as the new one.
  bool PushPcm(const void* data, int32_t length, uint32_t position);
  // Counts the clock's settings and resets.
  uint32_t GetPosition() const { return m_nPosition.load(); }
  // Takes the oldest packet into data (room for 8192 bytes); false when none.
  bool PopPcm(void* data, int32_t* length);
  // t >= 0: until t bytes have been heard, or at once while nothing is
  // queued; t < 0: until fewer than two packets are queued. Returns early
  // on a thread that is asked to stop.
  void WaitUntil(int64_t t);
  void CountFrame(int32_t channel);
  // Unless the clock was set or reset since position was read.
  void CountFrame(int32_t channel, uint32_t position);
  int32_t GetClockMs();
  // A new position: the sound still queued for the old one is dropped.
  void SetClockMs(int32_t ms);
  void Reset();

  // One round of the output thread.
  void OutputStep();

  // Bytes heard: handed to the output, less those it has not finished.
  int64_t GetBytesPlayed() const { return _HeardBytes(); }
  int32_t GetFrameCount(int32_t channel);
  int32_t GetQueuedCount() const { return m_nQueued.load(); }
  // Nothing left to hear: no PCM queued, none being written, none with the
  // device (or no output thread that would play it).
  bool IsPlayedOut() const;

 protected:
  int64_t _HeardBytes() const;
  // Under m_sync.
  bool _PopLocked(void* data, int32_t* length);

  VAudio* m_pAudio = nullptr;
  CSingleThread m_thread;
  float m_fFps = 30.0f;
  COrbArrBase<_packet_pcm> m_fifo;  // oldest first
  _packet_pcm m_work;
  mutable CSync m_sync;
  // Bytes handed to the output since the last reset or clock setting (plus
  // the setting), of which the write in progress has not been taken yet.
  std::atomic<int64_t> m_nBytesHanded{0};
  std::atomic<int64_t> m_nInWrite{0};
  // The output step between its look at the FIFO and the end of its write.
  std::atomic<bool> m_bOutputBusy{false};
  // The clock never reads below its last setting while the sound of the old
  // position plays out, nor below its last reading (under the lock).
  mutable std::atomic<int64_t> m_nFloor{0};
  int32_t m_nFrames[5] = {0, 0, 0, 0, 0};
  // The FIFO's length, for the looks taken without the lock.
  std::atomic<int32_t> m_nQueued{0};
  std::atomic<uint32_t> m_nPosition{0};
};

bool SyncThreadProc(void* sync);
