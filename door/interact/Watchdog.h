#pragma once
#include <cstdint>

#include "comm/Timers.h"

// What every key wait watches besides the keys: inactivity and the caller's
// time. The carrier is tested by the wait itself.
namespace door {

struct WatchdogState {
    uint16_t InactivitySeconds = 180;      // a wait this long ends the call
    uint16_t InactivityWarnSeconds = 120;  // a wait this long shows the warning
    comm::TickTimer inactivity;            // started at each wait and after each hot key
    bool InactivityWarned = false;         // the warning was shown in the current wait
    bool TimeWarned = false;               // the two-minute warning was shown in this run
};

WatchdogState& Watchdog();
void ResetWatchdog();

// A fresh inactivity period: the timer from now, no warning shown yet.
void StartInactivityPeriod();
// The checks of one pass of a key wait, after the keys were polled: the
// inactivity warning, the time limit, the inactivity timeout. The last two may
// end the program.
void WatchdogChecks();
// Microseconds until a check of the watchdog can next find something to do
// (the inactivity warning or timeout, the caller's minutes left dropping);
// never early, at most a tick late.
uint32_t UsUntilWatchdogDue();

}  // namespace door
