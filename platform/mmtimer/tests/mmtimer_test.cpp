/*
 * Exercises the timer emulation through its public calls: device caps and period counting, a
 * periodic event's ticks and kill, a one-shot event firing once, a kill from inside the event's
 * own callback, and refused arguments. A Counter is passed to timeSetEvent as the user value.
 * CountTick records each tick, kills the event at tick killAt when that is set, and signals event
 * so that each test can wait for ticks.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/mmtimer.h"
#include "platform/threads.h"
#include "platform/testtime.h"

namespace {

struct Counter {
  std::atomic<int> ticks{0};
  std::atomic<UINT> lastId{0};
  std::atomic<UINT> killResult{0xFFFF};
  int killAt = -1;
  CWaitEvent event;
};

void CountTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* c = reinterpret_cast<Counter*>(user);
  c->lastId = id;
  int n = ++c->ticks;
  // killAt is compared with the count after the increment, so a killAt of 3 kills the event during
  // the third tick; -1 never matches.
  if (n == c->killAt) c->killResult = timeKillEvent(id);
  c->event.SetEvent();
}

TEST(MmTimer, DevCapsAndPeriodsPairUp) {
  TIMECAPS caps{};
  ASSERT_EQ(TIMERR_NOERROR, timeGetDevCaps(&caps, sizeof(caps)));
  EXPECT_EQ(1u, caps.wPeriodMin);
  EXPECT_GE(caps.wPeriodMax, caps.wPeriodMin);
  EXPECT_EQ(MMSYSERR_INVALPARAM, timeGetDevCaps(nullptr, sizeof(caps)));

  int before = MmTimerActivePeriods();
  EXPECT_EQ(TIMERR_NOERROR, timeBeginPeriod(1));
  EXPECT_EQ(before + 1, MmTimerActivePeriods());
  EXPECT_EQ(TIMERR_NOERROR, timeEndPeriod(1));
  EXPECT_EQ(before, MmTimerActivePeriods());
  EXPECT_EQ(TIMERR_NOCANDO, timeEndPeriod(7)) << "ending a period never begun";
  EXPECT_EQ(TIMERR_NOCANDO, timeBeginPeriod(0));
}

TEST(MmTimer, PeriodicEventTicksUntilKilled) {
  Counter c;
  UINT id = timeSetEvent(2, 1, CountTick, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
  ASSERT_NE(0u, id);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0u, c.event.WaitEvent(testtime::ScaledMs(2000)));
  EXPECT_EQ(TIMERR_NOERROR, timeKillEvent(id));
  int after = c.ticks;
  // The pause gives a late tick time to show up; the count must not change once timeKillEvent has
  // returned, because that call joins the timer thread.
  Sleep(30);
  EXPECT_EQ(after, c.ticks.load()) << "a tick came after timeKillEvent returned";
  EXPECT_EQ(id, c.lastId.load());
  EXPECT_EQ(MMSYSERR_INVALPARAM, timeKillEvent(id)) << "killed twice";
}

TEST(MmTimer, OneShotFiresOnce) {
  Counter c;
  UINT id = timeSetEvent(5, 1, CountTick, reinterpret_cast<DWORD_PTR>(&c), TIME_ONESHOT);
  ASSERT_NE(0u, id);
  ASSERT_EQ(0u, c.event.WaitEvent(testtime::ScaledMs(2000)));
  // A second firing would have had room for about eight more 5 ms periods within this pause.
  Sleep(40);
  EXPECT_EQ(1, c.ticks.load());
  timeKillEvent(id);  // gone already or stopped now; neither may hang
}

TEST(MmTimer, KillFromOwnCallbackDoesNotHang) {
  Counter c;
  c.killAt = 3;
  UINT id = timeSetEvent(1, 1, CountTick, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
  ASSERT_NE(0u, id);
  while (c.ticks < 3) ASSERT_EQ(0u, c.event.WaitEvent(testtime::ScaledMs(2000)));
  // After the kill at tick 3, this pause would let a fourth 1 ms tick arrive if the loop kept
  // running.
  Sleep(30);
  EXPECT_EQ(TIMERR_NOERROR, c.killResult.load());
  EXPECT_EQ(3, c.ticks.load());
}

TEST(MmTimer, RefusesBadArguments) {
  Counter c;
  EXPECT_EQ(0u, timeSetEvent(0, 1, CountTick, 0, TIME_PERIODIC));
  EXPECT_EQ(0u, timeSetEvent(5, 1, nullptr, 0, TIME_PERIODIC));
  EXPECT_EQ(MMSYSERR_INVALPARAM, timeKillEvent(0));
}

}  // namespace
