#include "door/interact/Watchdog.h"

namespace door {
namespace {

WatchdogState watchdog;

}  // namespace

WatchdogState& Watchdog() { return watchdog; }
void ResetWatchdog() { watchdog = WatchdogState{}; }

void StartInactivityPeriod() {
    comm::StartTimerSecs(watchdog.inactivity, watchdog.InactivitySeconds);
    watchdog.InactivityWarned = false;
}

// The warnings and the two ways out (time up, inactivity) come with the
// watchdog's own issue; until then a wait only keeps the inactivity timer.
void WatchdogChecks() {}

}  // namespace door
