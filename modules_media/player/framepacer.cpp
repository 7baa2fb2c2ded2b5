/*
 * Per-channel frame pacing. Pace measures the time since the last tick, keeps a mean of up to 24
 * such gaps in a ring buffer, and sleeps out the rest of the frame period. Stamp restarts the
 * measured gap.
 */
#include "framepacer.h"

#include <algorithm>
#include <cstdio>

#include "platform/trace.h"
#include "platform/win32.h"

FramePacer g_framePacers[5];

void FramePacer::Pace(int channel, int frameRate) {
  int d = static_cast<int>(GetTickCount() - m_nLastTick);
  d = std::max(std::min(d, 60), 0);
  int mean = AddInterval(d);
  int period = 1000 / (frameRate > 0 ? frameRate : 30);
  // At 25 fps the period is 40 ms, so a mean of 15 gives a 23 ms sleep.
  int wait = period - mean - 2;
  TraceStdout("[%02d] dif %2d, mean %2d : %2d msec\n", channel, d, mean, wait);
  if (wait > 0) Sleep(std::min(wait, period));
  m_nLastTick = GetTickCount();
}

void FramePacer::Stamp() { m_nLastTick = GetTickCount(); }

int FramePacer::AddInterval(int interval) {
  m_nIntervals[m_nNext] = interval;
  m_nNext = (m_nNext + 1) % kIntervals;
  if (m_nCount < kIntervals) ++m_nCount;
  int64_t sum = 0;
  for (int i = 0; i < m_nCount; ++i) sum += m_nIntervals[i];
  return static_cast<int>(sum / m_nCount);
}
