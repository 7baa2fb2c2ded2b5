#include "platform/threads.h"

#include <pthread.h>

#include <chrono>

namespace {
// The stop flag of the CSingleThread whose step runs on this thread.
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
}  // namespace

CSingleThread::CSingleThread(const char* name) : m_name(name ? name : "") {}

CSingleThread::~CSingleThread() { StopThread(); }

bool CSingleThread::BeginThread(SingleThreadStep step, void* argument, int, int) {
  std::lock_guard<std::mutex> guard(m_control);
  if (!step || m_running.load()) return false;
  if (m_thread.joinable()) m_thread.join();  // a thread whose step returned false
  m_stop = false;
  m_running = true;
  try {
    m_thread = std::thread(&CSingleThread::_Run, this, step, argument);
  } catch (...) {
    m_running = false;
    return false;
  }
  return true;
}

void CSingleThread::_Run(SingleThreadStep step, void* argument) {
  if (!m_name.empty()) {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
  }
  t_stopFlag = &m_stop;
  while (!m_stop.load(std::memory_order_acquire)) {
    if (!step(argument)) break;
  }
  t_stopFlag = nullptr;
  m_running = false;
}

void CSingleThread::StopThread() {
  std::lock_guard<std::mutex> guard(m_control);
  m_stop.store(true, std::memory_order_release);
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    // Asked from its own step: the loop ends when that step returns.
    m_thread.detach();
    return;
  }
  m_thread.join();
}

bool CSingleThread::StopRequested() {
  return t_stopFlag != nullptr && t_stopFlag->load(std::memory_order_acquire);
}

CSync::CSync(const char* name) : m_name(name ? name : "") {}
CSync::~CSync() = default;
void CSync::Lock() { m_mutex.lock(); }
void CSync::Unlock() { m_mutex.unlock(); }

CWaitEvent::CWaitEvent() = default;
CWaitEvent::~CWaitEvent() = default;

void CWaitEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = true;
  }
  m_cond.notify_one();
}

uint32_t CWaitEvent::WaitEvent(uint32_t ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (ms == 0xFFFFFFFFu) {
    m_cond.wait(lock, [this] { return m_signalled; });
  } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; })) {
    return kTimedOut;
  }
  m_signalled = false;
  return 0;
}
