#pragma once
#include <cstdint>

// Time in BIOS timer ticks (about 18.2 a second) read from the tick count in
// the BIOS data area, and short calibrated busy waits.
namespace comm {

inline constexpr int32_t kTicksPerDay = 1573040;

struct TickTimer {
    int32_t start = 0;   // tick count when started
    int32_t expiry = 0;  // start + ticks; past kTicksPerDay when it runs over midnight
};

int32_t SecsToTicks(int32_t seconds);
int32_t TicksToSecs(int32_t ticks);
int32_t TickCount();

void StartTimer(TickTimer& timer, int32_t ticks);
void StartTimerSecs(TickTimer& timer, int32_t seconds);
bool TimerExpired(TickTimer timer);
int32_t ElapsedTicks(TickTimer timer);
int32_t ElapsedSecs(TickTimer timer);
// One write to the POST code port, which holds the bus for the same short
// time whatever the processor: a loop that does one per pass lasts about as
// long on any machine.
void IoDelay();
// Spins, with an I/O delay per pass, without releasing the processor.
void DelayTicks(int32_t ticks);

// Measures the delay loop against the tick count (up to two ticks).
void CalibrateDelay();
uint16_t LoopsPerMs();
void DelayMs(uint16_t milliseconds);

}  // namespace comm
