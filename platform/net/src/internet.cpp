/*
 * Answers the connection query from GIO's default network monitor, unless a test has forced the
 * answer through g_forcedState.
 */
#include "platform/internet.h"

#include <gio/gio.h>

#include <atomic>

namespace {
std::atomic<int> g_forcedState{-1};
}

// Any positive value counts as online, so 7 becomes 1; any negative value clears the override.
void SetInternetConnectedStateForTest(int state) { g_forcedState = state < 0 ? -1 : (state ? 1 : 0); }

BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved) {
  if (flags) *flags = 0;
  int forced = g_forcedState.load();
  if (forced >= 0) return forced ? TRUE : FALSE;
  // The default monitor is a process-wide singleton owned by GIO.
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  return monitor && g_network_monitor_get_network_available(monitor) ? TRUE : FALSE;
}
