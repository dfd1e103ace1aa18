#pragma once
#include <cstdint>

// The caller's minutes left, live: from the minutes and the clock time when the
// door file was read, and the clock now.
namespace door {

// Whole minutes; negative once the time is up. A call past midnight keeps counting.
int16_t MinutesLeftNow();

}  // namespace door
