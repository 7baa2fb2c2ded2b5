// The player's clock: queues decoded PCM, plays it on the "E2WMediaSync"
// thread and counts the bytes handed to the sound output (16-bit mono at
// 8000 Hz: 16 bytes a millisecond) and the video frames shown.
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
  // Takes the oldest packet into data (room for 8192 bytes); false when none.
  bool PopPcm(void* data, int32_t* length);
  // t >= 0: until t bytes have been played, or at once while nothing is
  // queued; t < 0: until fewer than two packets are queued. Returns early
  // on a thread that is asked to stop.
  void WaitUntil(int64_t t);
  void CountFrame(int32_t channel);
  int32_t GetClockMs();
  void SetClockMs(int32_t ms);
  void Reset();

  // One round of the output thread.
  void OutputStep();

  int64_t GetBytesPlayed() const { return m_nBytesPlayed.load(); }
  int32_t GetFrameCount(int32_t channel);
  int32_t GetQueuedCount() const { return m_nQueued.load(); }

 protected:
  VAudio* m_pAudio = nullptr;
  CSingleThread m_thread;
  float m_fFps = 30.0f;
  COrbArrBase<_packet_pcm> m_fifo;  // oldest first
  _packet_pcm m_work;
  CSync m_sync;
  std::atomic<int64_t> m_nBytesPlayed{0};
  int32_t m_nFrames[5] = {0, 0, 0, 0, 0};
  // The FIFO's length, for the looks taken without the lock.
  std::atomic<int32_t> m_nQueued{0};
};

bool SyncThreadProc(void* sync);
