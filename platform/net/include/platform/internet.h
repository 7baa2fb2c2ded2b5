// Whether the computer is online, as the map needs it before loading a page
// that pulls a map service's script.
#pragma once

#include "platform/win32.h"

// TRUE when the system reports a usable network (GIO's network monitor:
// "network available"). *flags (when given) gets 0; reserved is unused.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

// Tests fix the answer: 0 offline, 1 online, -1 back to the system's.
void SetInternetConnectedStateForTest(int state);
