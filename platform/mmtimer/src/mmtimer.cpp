/*
 * Emulates the Windows multimedia timer calls with one std::thread per event, kept in a
 * process-wide registry keyed by event id. timeSetEvent starts RunTimer, which waits on the
 * event's condition variable until each deadline and then calls the callback. timeKillEvent
 * removes the entry, sets stop under the event's mutex and joins the thread, or detaches it when
 * called from that thread's own callback. A one-shot event that has fired removes itself and
 * detaches its thread. timeBeginPeriod and timeEndPeriod only keep a reference count per period
 * value.
 */
#include "platform/mmtimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

// Shared between the registry and its own thread through shared_ptr; stop is read and written only
// under mutex, and thread must be joined or detached before the last reference drops, since
// destroying a joinable std::thread ends the program.
struct TimerEvent {
  UINT id = 0;
  UINT delay = 0;
  bool periodic = false;
  LPTIMECALLBACK proc = nullptr;
  DWORD_PTR user = 0;
  std::mutex mutex;
  std::condition_variable cond;
  bool stop = false;
  std::thread thread;
};

struct Registry {
  std::mutex mutex;
  std::map<UINT, std::shared_ptr<TimerEvent>> events;
  // Reference count per period value; an entry is erased as soon as its count reaches zero.
  std::map<UINT, int> periods;
  UINT nextId = 1;
};

Registry& Reg() {
  static Registry* reg = new Registry();  // outlives timers killed from static destructors
  return *reg;
}

void RunTimer(std::shared_ptr<TimerEvent> ev) {
  using clock = std::chrono::steady_clock;
  auto step = std::chrono::milliseconds(ev->delay);
  auto deadline = clock::now() + step;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(ev->mutex);
      // True when stop was set before or during the wait; false means the deadline passed and the
      // callback is due.
      if (ev->cond.wait_until(lock, deadline, [&] { return ev->stop; })) return;
    }
    ev->proc(ev->id, 0, ev->user, 0, 0);
    if (!ev->periodic) break;
    deadline += step;
    // A callback that overran several periods does not cause a burst of catch-up calls.
    auto now = clock::now();
    // Example: with delay 10 ms and a callback that takes 35 ms, the next deadline t+20 is already
    // past at t+45, so it becomes t+45 and the one after that t+55.
    if (deadline < now) deadline = now;
  }
  // A one-shot event that fired is gone, as on Windows.
  std::shared_ptr<TimerEvent> self;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().events.find(ev->id);
    // The id must still map to this very event: if timeKillEvent already removed it, that call
    // owns the join or detach instead.
    if (it != Reg().events.end() && it->second == ev) {
      self = it->second;
      Reg().events.erase(it);
    }
  }
  // self keeps the event alive past the erase so its own thread object can be detached, because a
  // thread cannot join itself.
  if (self) self->thread.detach();
}

}  // namespace

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return MMSYSERR_INVALPARAM;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Reg().periods[period] += 1;
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  auto it = Reg().periods.find(period);
  if (it == Reg().periods.end()) return TIMERR_NOCANDO;
  // Each successful timeBeginPeriod is matched by one call here; ending a period that has no count
  // gives TIMERR_NOCANDO.
  if (--it->second == 0) Reg().periods.erase(it);
  return TIMERR_NOERROR;
}

int MmTimerActivePeriods() {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  int n = 0;
  for (auto& p : Reg().periods) n += p.second;
  return n;
}

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK proc, DWORD_PTR user,
                      UINT flags) {
  // A zero delay or a missing callback fails with id 0.
  if (delay == 0 || !proc) return 0;
  auto ev = std::make_shared<TimerEvent>();
  ev->delay = delay;
  ev->periodic = (flags & TIME_PERIODIC) != 0;
  ev->proc = proc;
  ev->user = user;
  // The registry lock is held across the thread start, so RunTimer's final lookup waits until
  // ev->thread is assigned and the event is registered.
  std::lock_guard<std::mutex> lock(Reg().mutex);
  UINT id = Reg().nextId++;
  // Ids wrap: once nextId has handed out the largest UINT it rolls over to 0, which is skipped
  // because 0 is the failure result, so the next id is 1.
  if (id == 0) id = Reg().nextId++;
  ev->id = id;
  try {
    ev->thread = std::thread(RunTimer, ev);
  } catch (...) {
    return 0;
  }
  Reg().events[id] = ev;
  return id;
}

MMRESULT timeKillEvent(UINT id) {
  std::shared_ptr<TimerEvent> ev;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().events.find(id);
    if (it == Reg().events.end()) return MMSYSERR_INVALPARAM;
    ev = it->second;
    Reg().events.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(ev->mutex);
    ev->stop = true;
  }
  ev->cond.notify_all();
  if (ev->thread.get_id() == std::this_thread::get_id()) {
    ev->thread.detach();  // killed from its own callback: the loop sees stop and ends
  } else if (ev->thread.joinable()) {
    ev->thread.join();
  }
  return TIMERR_NOERROR;
}
