// 16-bit PCM through the wave-out device, two 8192-byte buffers in turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio.h"
#include "platform/wave.h"

class CWaveBox : public VAudio {
 public:
  static constexpr int32_t kBufferSize = 8192;

  CWaveBox();
  virtual ~CWaveBox();
  CWaveBox(const CWaveBox&) = delete;
  CWaveBox& operator=(const CWaveBox&) = delete;

  bool Open(int32_t bitsPerSample, int32_t samplesPerSec) override;
  // -1 when the device would not close, 1 otherwise.
  int32_t Close() override;
  void SetParams(int32_t, int32_t) override {}
  void Reopen() override;
  bool IsReady() override { return true; }
  void Idle() override {}
  // Hands at most 8192 bytes to the device, waiting up to about half a
  // second for a free buffer.
  void Write(const void* data, int32_t length) override;
  void SetOption9(int32_t) override {}
  void SetOption10(int32_t) override {}
  // Bytes taken into a device buffer that the device has not played yet, by
  // its playing position (without an open device: not returned done); those
  // of a Write still running are left to its caller.
  int64_t GetUnfinishedBytes() override;

  // Clears the write-on flag for the device errors that end a write.
  virtual void CheckError(MMRESULT result);

  int32_t GetFreeCount() const;
  bool IsWriteOn() const { return m_bWriteOn; }

  static void WaveOutDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                          DWORD_PTR param2);

 protected:
  // 1 written (or nothing to write), 2 no free buffer, -1 a 0-byte write that
  // found both buffers free.
  int32_t WriteOnce(const void* data, int32_t length);
  WAVEHDR* _Header(int index) const;
  void _ForgetPlayingDevice();

  HWAVEOUT m_hWaveOut = nullptr;
  std::unique_ptr<uint8_t[]> m_pBufferBlock;
  int32_t m_nFree = 2;
  // Bytes of the buffers given to the device, and of those it has finished;
  // under the same lock as the free count.
  int64_t m_nBytesTaken = 0;
  int64_t m_nBytesDone = 0;
  // The open device the clock may ask for its position, and the bytes taken
  // before it opened (its position counts from 0).
  HWAVEOUT m_hPlaying = nullptr;
  int64_t m_nBytesAtOpen = 0;
  // Bytes taken by the Write still running, if any.
  int64_t m_nTakenInWrite = 0;
  int32_t m_nNext = 0;
  std::atomic<bool> m_bWriteOn{false};
  WAVEFORMATEX m_format{};
};
