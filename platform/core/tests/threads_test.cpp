#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads.h"
#include "platform/win32.h"
#include "platform/testtime.h"

namespace {

struct StepState {
  std::atomic<int> calls{0};
  std::atomic<bool> inStep{false};
  std::atomic<bool> finishedAfterStop{false};
  int sleepMs = 0;
  int stopAfter = -1;  // the step returns false on this call
};

bool CountingStep(void* arg) {
  auto* s = static_cast<StepState*>(arg);
  s->inStep = true;
  int n = ++s->calls;
  if (s->sleepMs) Sleep(s->sleepMs);
  s->inStep = false;
  return n != s->stopAfter;
}

TEST(SingleThread, StopWaitsForTheRunningStep) {
  StepState s;
  s.sleepMs = 100;
  CSingleThread t;
  ASSERT_TRUE(t.BeginThread(CountingStep, &s, 0, 0));
  while (!s.inStep) std::this_thread::yield();
  t.StopThread();
  EXPECT_FALSE(s.inStep.load());
  int calls = s.calls;
  Sleep(150);
  EXPECT_EQ(calls, s.calls.load()) << "a step ran after StopThread returned";
  EXPECT_FALSE(t.IsRunning());
}

TEST(SingleThread, StopTwiceAndBeforeBegin) {
  CSingleThread never;
  never.StopThread();
  never.StopThread();

  StepState s;
  CSingleThread t("twice");
  ASSERT_TRUE(t.BeginThread(CountingStep, &s, 0, 0));
  while (s.calls == 0) std::this_thread::yield();
  t.StopThread();
  t.StopThread();
  EXPECT_GT(s.calls.load(), 0);
}

TEST(SingleThread, StepReturningFalseEndsTheThread) {
  StepState s;
  s.stopAfter = 3;
  CSingleThread t;
  ASSERT_TRUE(t.BeginThread(CountingStep, &s, 0, 0));
  for (int i = 0; i < testtime::ScaledMs(1000) / 5 && t.IsRunning(); ++i) Sleep(5);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(3, s.calls.load());
  // It can be started again afterwards.
  s.stopAfter = 5;
  ASSERT_TRUE(t.BeginThread(CountingStep, &s, 0, 0));
  t.StopThread();
}

TEST(SingleThread, SecondBeginWhileRunningIsRefused) {
  StepState s;
  s.sleepMs = 1;
  CSingleThread t;
  ASSERT_TRUE(t.BeginThread(CountingStep, &s, 0, 0));
  EXPECT_FALSE(t.BeginThread(CountingStep, &s, 0, 0));
  t.StopThread();
}

TEST(SingleThread, DestructorStopsAndJoins) {
  StepState s;
  s.sleepMs = 20;
  {
    CSingleThread t;
    ASSERT_TRUE(t.BeginThread(CountingStep, &s, 0, 0));
    while (s.calls == 0) std::this_thread::yield();
  }
  EXPECT_FALSE(s.inStep.load());
  int calls = s.calls;
  Sleep(60);
  EXPECT_EQ(calls, s.calls.load());
}

// Threads of this process.
int ThreadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

struct SelfStop {
  CSingleThread* thread = nullptr;
  std::atomic<int> calls{0};
  CWaitEvent asked;   // the step has asked its own thread to stop
  CWaitEvent release;  // the step may return
  bool destroyOwn = false;
};

// Stops (or destroys) its own thread object, then returns true as a step that
// did its work.
bool SelfStopStep(void* arg) {
  auto* s = static_cast<SelfStop*>(arg);
  ++s->calls;
  if (s->destroyOwn) {
    delete s->thread;
    s->thread = nullptr;
  } else {
    s->thread->StopThread();
  }
  s->asked.SetEvent();
  s->release.WaitEvent(testtime::ScaledMs(5000));
  return true;
}

// A step that stops its own thread ends it cleanly: the step is not called
// again, and the object may be destroyed (even from the step) while the step
// is still inside without the thread touching freed memory afterwards.
TEST(SingleThread, StopFromTheOwnStep) {
  {
    SelfStop s;
    s.thread = new CSingleThread("self");
    ASSERT_TRUE(s.thread->BeginThread(SelfStopStep, &s, 0, 0));
    ASSERT_EQ(0u, s.asked.WaitEvent(testtime::ScaledMs(5000)));
    std::thread releaser([&] {
      Sleep(20);
      s.release.SetEvent();
    });
    delete s.thread;  // waits for the step to return
    releaser.join();
    EXPECT_EQ(1, s.calls.load());
  }
  {
    SelfStop s;
    CSingleThread t;
    s.thread = &t;
    ASSERT_TRUE(t.BeginThread(SelfStopStep, &s, 0, 0));
    ASSERT_EQ(0u, s.asked.WaitEvent(testtime::ScaledMs(5000)));
    s.release.SetEvent();
    for (int i = 0; i < testtime::ScaledMs(1000) / 2 && t.IsRunning(); ++i) Sleep(2);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(1, s.calls.load());
    // It can be started again.
    ASSERT_TRUE(t.BeginThread(SelfStopStep, &s, 0, 0));
    ASSERT_EQ(0u, s.asked.WaitEvent(testtime::ScaledMs(5000)));
    s.release.SetEvent();
    t.StopThread();
    EXPECT_EQ(2, s.calls.load());
  }
  {
    auto* s = new SelfStop;
    s->destroyOwn = true;
    s->thread = new CSingleThread("gone");
    const int before = ThreadCount();
    ASSERT_TRUE(s->thread->BeginThread(SelfStopStep, s, 0, 0));
    ASSERT_EQ(0u, s->asked.WaitEvent(testtime::ScaledMs(5000)));
    s->release.SetEvent();
    // Until the thread has left; ASan reports any touch of the freed object.
    for (int i = 0; i < testtime::ScaledMs(5000) / 2 && ThreadCount() > before; ++i) Sleep(2);
    EXPECT_EQ(before, ThreadCount());
    EXPECT_EQ(1, s->calls.load());
    delete s;
  }
}

bool LongWaitStep(void* arg) {
  auto* s = static_cast<StepState*>(arg);
  ++s->calls;
  // A long wait that gives up when its thread is asked to stop (and not
  // because it ran out).
  int i = 0;
  for (; i < 100000 && !CSingleThread::StopRequested(); ++i) Sleep(1);
  s->finishedAfterStop = i < 100000 && CSingleThread::StopRequested();
  return true;
}

TEST(SingleThread, LongWaitsSeeStopRequested) {
  EXPECT_FALSE(CSingleThread::StopRequested());  // not a worker thread
  StepState s;
  CSingleThread t;
  ASSERT_TRUE(t.BeginThread(LongWaitStep, &s, 0, 0));
  while (s.calls == 0) std::this_thread::yield();
  t.StopThread();
  EXPECT_TRUE(s.finishedAfterStop.load()) << "the wait ran out instead of seeing the stop";
}

bool NameStep(void* arg) {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  *static_cast<std::string*>(arg) = name;
  return false;
}

TEST(SingleThread, ThreadCarriesItsName) {
  std::string seen;
  CSingleThread t("E2WMediaSync");
  ASSERT_TRUE(t.BeginThread(NameStep, &seen, 0, 0));
  while (t.IsRunning()) Sleep(1);
  t.StopThread();
  EXPECT_EQ("E2WMediaSync", seen);
}

TEST(WaitEvent, SignalBeforeWaitIsTakenOnce) {
  CWaitEvent e;
  e.SetEvent();
  e.SetEvent();  // a second signal before any wait is still one signal
  EXPECT_EQ(0u, e.WaitEvent(0));
  EXPECT_EQ(CWaitEvent::kTimedOut, e.WaitEvent(20));
  EXPECT_EQ(CWaitEvent::kTimedOut, e.WaitEvent(0));
}

TEST(WaitEvent, WakesAWaiterOnAnotherThread) {
  CWaitEvent e;
  std::atomic<uint32_t> result{1234};
  std::thread waiter([&] { result = e.WaitEvent(0xFFFFFFFFu); });
  Sleep(20);
  e.SetEvent();
  waiter.join();
  EXPECT_EQ(0u, result.load());
}

TEST(Sync, TheHolderMayLockAgain) {
  CSync sync("none");
  sync.Lock();
  sync.Lock();
  sync.Unlock();
  std::atomic<bool> got{false};
  std::thread other([&] {
    sync.Lock();
    got = true;
    sync.Unlock();
  });
  Sleep(30);
  EXPECT_FALSE(got.load()) << "another thread took a lock still held once";
  sync.Unlock();
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(Sync, GuardsACounterAcrossThreads) {
  CSync sync;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CSyncLock hold(sync);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(80000, counter);
}

}  // namespace
