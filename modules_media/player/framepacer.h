// Paces a video channel thread to the frame rate, allowing for the time its
// last frames took to show.
#pragma once

#include <atomic>
#include <cstdint>

class FramePacer {
 public:
  static constexpr int kIntervals = 24;

  // Sleeps for the rest of the frame period less the mean show time and 2 ms.
  void Pace(int channel, int frameRate);
  // last tick := now.
  void Stamp();
  // Integer mean of the last 24 intervals after appending this one.
  int AddInterval(int interval);

  // Stamped by the reader or window thread while the channel thread paces.
  std::atomic<uint32_t> m_nLastTick{0};

 private:
  int32_t m_nIntervals[kIntervals] = {};
  int m_nCount = 0;
  int m_nNext = 0;
};

// One per video channel.
extern FramePacer g_framePacers[5];
