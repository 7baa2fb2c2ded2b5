// Worker threads, events and locks.
//
// CSingleThread calls one step function again and again on its own thread
// until the step returns false or the thread is stopped. StopThread returns
// only after the running step has returned; the step is not called again.
// A step that waits for long should poll CSingleThread::StopRequested().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef bool (*SingleThreadStep)(void* argument);

class CSingleThread {
 public:
  explicit CSingleThread(const char* name = nullptr);
  virtual ~CSingleThread();

  CSingleThread(const CSingleThread&) = delete;
  CSingleThread& operator=(const CSingleThread&) = delete;

  // Starts the thread; false when it is already running or cannot start.
  // The two trailing values are kept for the callers' sake and unused.
  bool BeginThread(SingleThreadStep step, void* argument, int reserved1 = 0, int reserved2 = 0);
  // Asks the thread to stop and waits until its step has returned. Safe to
  // call twice, before BeginThread, or from the step itself: then it does not
  // wait, the step is not called again, and the thread is joined by the next
  // StopThread, BeginThread or the destructor on another thread.
  void StopThread();
  bool IsRunning() const { return m_state->running.load(); }
  const std::string& GetName() const { return m_name; }

  // True on a CSingleThread's own thread once it has been asked to stop.
  static bool StopRequested();

 private:
  // Shared with the thread, which may outlive the object when the object is
  // destroyed from its own step.
  struct State {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
  };
  static void _Run(std::shared_ptr<State> state, std::string name, SingleThreadStep step, void* argument);

  std::string m_name;
  std::thread m_thread;
  std::mutex m_control;  // serialises BeginThread and StopThread
  std::shared_ptr<State> m_state;
};

// A lock that its holder may take again (as a Windows critical section).
class CSync {
 public:
  explicit CSync(const char* name = nullptr);
  virtual ~CSync();
  CSync(const CSync&) = delete;
  CSync& operator=(const CSync&) = delete;

  void Lock();
  void Unlock();

 private:
  std::recursive_mutex m_mutex;
  std::string m_name;
};

// Scoped CSync holder.
class CSyncLock {
 public:
  explicit CSyncLock(CSync& sync) : m_sync(sync) { m_sync.Lock(); }
  ~CSyncLock() { m_sync.Unlock(); }
  CSyncLock(const CSyncLock&) = delete;
  CSyncLock& operator=(const CSyncLock&) = delete;

 private:
  CSync& m_sync;
};

// An auto-reset event: a signal with nobody waiting is kept until one wait
// takes it.
class CWaitEvent {
 public:
  // What WaitEvent returns when the time ran out.
  static constexpr uint32_t kTimedOut = 0x102;

  CWaitEvent();
  virtual ~CWaitEvent();
  CWaitEvent(const CWaitEvent&) = delete;
  CWaitEvent& operator=(const CWaitEvent&) = delete;

  void SetEvent();
  // 0 when signalled, kTimedOut when ms passed first; 0xFFFFFFFF waits forever.
  uint32_t WaitEvent(uint32_t ms);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_signalled = false;
};
