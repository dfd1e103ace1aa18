#pragma once
#include <cstdint>

// The BIOS timer tick: the tick count at 0040:006C follows the PC's wall clock,
// wraps at midnight and sets the midnight flag. int 1Ah 00h reads it.
namespace pc::bios {

void InstallTimerTick();
// The machine time of the next tick, for idle waits.
uint64_t NextTickUs();
// Ticks since midnight for a PC local time.
uint32_t TicksAt(int64_t localUs);

}  // namespace pc::bios
