// Multimedia timers: timeGetDevCaps, timeBeginPeriod / timeEndPeriod and
// timeSetEvent / timeKillEvent.
//
// Each event runs on its own thread, which sleeps to absolute steady-clock
// deadlines, so a periodic timer does not drift with the callback's run time.
// Linux has no system-wide timer resolution to raise: the period calls only
// check and count their arguments, as the callers pair them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

typedef UINT MMRESULT;
typedef uintptr_t DWORD_PTR;

#define TIMERR_NOERROR 0u
#define MMSYSERR_INVALPARAM 11u
#define TIMERR_NOCANDO 97u

#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
typedef TIMECAPS* LPTIMECAPS;

// Runs on the timer's own thread.
typedef void (*LPTIMECALLBACK)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                               DWORD_PTR dw2);

// Smallest and largest supported periods in milliseconds (1 and 1000000).
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
// TIMERR_NOCANDO for a period outside the caps.
MMRESULT timeBeginPeriod(UINT period);
// TIMERR_NOCANDO when the period was not begun as often as it is ended.
MMRESULT timeEndPeriod(UINT period);
// Calls proc(id, 0, user, 0, 0) after delay ms, and again every delay ms with
// TIME_PERIODIC. Returns the event id, or 0 for a delay of 0, a null proc or
// a thread that cannot start. resolution is accepted and not needed.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK proc, DWORD_PTR user,
                      UINT flags);
// Stops the event: once it returns no further call starts (a call in progress
// on another thread has finished). May be called from the event's own
// callback. MMSYSERR_INVALPARAM for an unknown id.
MMRESULT timeKillEvent(UINT id);

// Number of timeBeginPeriod calls not yet ended, over all periods.
int MmTimerActivePeriods();
