#include "comm/Timers.h"

#include <algorithm>

#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace comm {
namespace {

constexpr uint32_t kCalibrationStart = 0xFFFFFFE4;  // -28: its complement after n passes is n + 27
constexpr uint32_t kMsPerTick = 55;
// A byte of the BIOS data area that never changes while a delay runs (COM1's
// base), so a delay pass costs what a calibration pass costs.
constexpr uint16_t kSteadyByte = pc::bda::kComBase;
constexpr uint16_t kTickLowByte = pc::bda::kTickCount;

// The POST code port: nothing reads it, and a write to it holds the bus for
// the same time on any processor.
constexpr uint16_t kIoDelayPort = 0x80;

uint16_t loopsPerMs = 1;

// The one loop body that both the calibration and DelayMs run: it counts down
// while the watched byte keeps its value, with an I/O delay on every pass, so
// that a pass lasts about as long on any machine and the count fits 16 bits.
// Every read of the BIOS data area is a check point, so the loop sees time
// pass under either clock.
uint32_t DelayLoop(uint16_t watchedOffset, uint8_t value, uint32_t counter) {
    while (counter != 0 && pc::PeekByte(pc::bda::At(watchedOffset)) == value) {
        IoDelay();
        --counter;
    }
    return counter;
}

int32_t LimitToOneDay(int32_t ticks) { return std::min(ticks, kTicksPerDay); }

}  // namespace

int32_t SecsToTicks(int32_t seconds) { return int32_t(int64_t{seconds} * 1675 / 92); }
int32_t TicksToSecs(int32_t ticks) { return int32_t((int64_t{ticks} + 9) * 92 / 1675); }
int32_t TickCount() { return int32_t(pc::PeekDword(pc::bda::At(pc::bda::kTickCount))); }

void StartTimer(TickTimer& timer, int32_t ticks) {
    int32_t now = TickCount();
    timer.start = now;
    timer.expiry = now + LimitToOneDay(ticks);
}

void StartTimerSecs(TickTimer& timer, int32_t seconds) { StartTimer(timer, SecsToTicks(seconds)); }

bool TimerExpired(TickTimer timer) {
    int32_t now = TickCount();
    if (now > timer.expiry) return true;
    if (now < timer.start) return now + kTicksPerDay > timer.expiry;
    return false;
}

int32_t ElapsedTicks(TickTimer timer) {
    int32_t now = TickCount();
    if (now >= timer.start) return now - timer.start;
    return kTicksPerDay - timer.start + now;
}

int32_t ElapsedSecs(TickTimer timer) { return TicksToSecs(ElapsedTicks(timer)); }

void IoDelay() { pc::OutPort(kIoDelayPort, 0); }

void DelayTicks(int32_t ticks) {
    if (ticks <= 0) return;
    TickTimer timer;
    StartTimer(timer, ticks);
    while (!TimerExpired(timer)) IoDelay();
}

void CalibrateDelay() {
    uint8_t first = pc::PeekByte(pc::bda::At(kTickLowByte));
    while (pc::PeekByte(pc::bda::At(kTickLowByte)) == first) IoDelay();
    uint8_t atStart = pc::PeekByte(pc::bda::At(kTickLowByte));
    uint32_t passes = ~DelayLoop(kTickLowByte, atStart, kCalibrationStart);
    // A machine too fast for 16 bits still gets the longest delay it can count;
    // one too slow for a single pass per millisecond still waits.
    loopsPerMs = uint16_t(std::clamp<uint32_t>(passes / kMsPerTick, 1, 0xFFFF));
}

uint16_t LoopsPerMs() { return loopsPerMs; }

void DelayMs(uint16_t milliseconds) {
    uint8_t steady = pc::PeekByte(pc::bda::At(kSteadyByte));
    for (uint16_t pass = 0; pass < milliseconds; ++pass) DelayLoop(kSteadyByte, steady, loopsPerMs);
}

}  // namespace comm
