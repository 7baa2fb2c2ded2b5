#include "platform/threads.h"

#include <pthread.h>

#include <chrono>

namespace {
// The stop flag of the CSingleThread whose step runs on this thread.
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
}  // namespace

CSingleThread::CSingleThread(const char* name)
    : m_name(name ? name : ""), m_state(std::make_shared<State>()) {}

CSingleThread::~CSingleThread() {
  {
    std::lock_guard<std::mutex> guard(m_control);
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
      // Destroyed from its own step: the thread keeps its own state and ends
      // when the step returns, without touching this object again.
      m_state->stop.store(true, std::memory_order_release);
      m_thread.detach();
      return;
    }
  }
  StopThread();
}

bool CSingleThread::BeginThread(SingleThreadStep step, void* argument, int, int) {
  std::lock_guard<std::mutex> guard(m_control);
  if (!step || m_state->running.load()) return false;
  if (m_thread.joinable()) {
    // A thread whose step returned false or that stopped itself; from its own
    // step it is still running.
    if (m_thread.get_id() == std::this_thread::get_id()) return false;
    m_thread.join();
  }
  m_state->stop = false;
  m_state->running = true;
  try {
    m_thread = std::thread(&CSingleThread::_Run, m_state, m_name, step, argument);
  } catch (...) {
    m_state->running = false;
    return false;
  }
  return true;
}

void CSingleThread::_Run(std::shared_ptr<State> state, std::string name, SingleThreadStep step, void* argument) {
  if (!name.empty()) {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  }
  t_stopFlag = &state->stop;
  while (!state->stop.load(std::memory_order_acquire)) {
    if (!step(argument)) break;
  }
  t_stopFlag = nullptr;
  state->running = false;
}

void CSingleThread::StopThread() {
  std::lock_guard<std::mutex> guard(m_control);
  m_state->stop.store(true, std::memory_order_release);
  if (!m_thread.joinable()) return;
  // Asked from its own step: the loop ends when that step returns.
  if (m_thread.get_id() == std::this_thread::get_id()) return;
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
