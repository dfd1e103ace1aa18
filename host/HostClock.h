#pragma once
#include "pc/clock/ClockSource.h"

// The host's clocks: the monotonic clock, and the wall clock in the host's
// time zone.
namespace host {

pc::clock::ClockSource& HostClock();

}  // namespace host
