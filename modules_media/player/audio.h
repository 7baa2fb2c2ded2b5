// The sound output as the player sees it.
#pragma once

#include <cstdint>

// Slots 2, 4, 5, 7, 8, 9 and 10 belong to outputs other than the wave-out
// box; the player uses only Open, Close and Write.
class VAudio {
 public:
  virtual bool Open(int32_t bitsPerSample, int32_t samplesPerSec) = 0;
  virtual int32_t Close() = 0;
  virtual void SetParams(int32_t first, int32_t second) = 0;
  virtual void Reopen() {}
  virtual bool IsReady() = 0;
  virtual void Idle() = 0;
  virtual void Write(const void* data, int32_t length) = 0;
  virtual void SetOption(int32_t value) {}
  virtual void Pulse() {}
  virtual void SetOption9(int32_t value) = 0;
  virtual void SetOption10(int32_t value) = 0;
  // Bytes given to Write that the device has not finished playing yet, not
  // counting those of a Write still running (its caller counts those); an
  // output that cannot tell says 0 (its bytes count as heard once written).
  virtual int64_t GetUnfinishedBytes() { return 0; }

 protected:
  // Outputs are owned and destroyed through their own type.
  ~VAudio() = default;
};
