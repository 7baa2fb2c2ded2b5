/*
 * Maps Win32 timing and critical-section calls onto the C++ standard library: ticks are
 * steady-clock milliseconds cast to DWORD, and each critical section owns a heap recursive mutex,
 * so its holder may enter again.
 */
#include "platform/win32.h"

#include <chrono>
#include <thread>

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

DWORD GetTickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD timeGetTime() { return GetTickCount(); }

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->m = new std::recursive_mutex(); }

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  delete cs->m;
  cs->m = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->m->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->m->unlock(); }
