#include "pc/bios/TimerTick.h"

#include "pc/bios/BiosDataArea.h"
#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace pc::bios {
namespace {

constexpr int64_t kUsPerDay = 86'400'000'000;
constexpr uint8_t kTimeOfDayVector = 0x1A;

struct TimerState {
    int64_t lastMidnightUs = 0;
    uint64_t nextTickUs = 0;  // machine time at which the count next changes
} timer;

void UpdateTickCount();

// The count changes only at its deadlines, so the clock is read there and
// not at every check point. No timer interrupt runs at a tick: the count is
// only ever read, and a read of it looks at the clock first, so a sleeping
// host need not wake for a tick.
class TickDevice final : public TimedDevice {
public:
    uint64_t NextDeadlineUs() override { return timer.nextTickUs; }
    void AdvanceTo(uint64_t) override { UpdateTickCount(); }
    bool WakesHost() const override { return false; }
} tickDevice;

void UpdateTickCount() {
    int64_t now = clock::LocalNowUs();
    int64_t midnight = clock::LocalMidnightUs(now);
    if (midnight != timer.lastMidnightUs) {
        timer.lastMidnightUs = midnight;
        memory::SetRawByte(bda::At(bda::kMidnightFlag).Linear(), 1);
    }
    memory::SetRawDword(bda::At(bda::kTickCount).Linear(), TicksAt(now));
    timer.nextTickUs = NextTickUs();
}

void TimeOfDayService(Registers& registers) {
    if (registers.ah() != 0x00) return;
    UpdateTickCount();
    uint32_t ticks = memory::RawDword(bda::At(bda::kTickCount).Linear());
    registers.cx = uint16_t(ticks >> 16);
    registers.dx = uint16_t(ticks);
    registers.SetAl(memory::RawByte(bda::At(bda::kMidnightFlag).Linear()));
    memory::SetRawByte(bda::At(bda::kMidnightFlag).Linear(), 0);
}

}  // namespace

uint32_t TicksAt(int64_t localUs) {
    int64_t sinceMidnight = localUs - clock::LocalMidnightUs(localUs);
    return uint32_t(sinceMidnight * bda::kTicksPerDay / kUsPerDay);
}

uint64_t NextTickUs() {
    int64_t now = clock::LocalNowUs();
    int64_t midnight = clock::LocalMidnightUs(now);
    int64_t nextTick = int64_t(TicksAt(now)) + 1;
    // The first microsecond at which the count reaches nextTick.
    int64_t atUs = midnight + (nextTick * kUsPerDay + bda::kTicksPerDay - 1) / bda::kTicksPerDay;
    return clock::NowUs() + uint64_t(atUs - now);
}

void InstallTimerTick() {
    timer.lastMidnightUs = clock::LocalMidnightUs(clock::LocalNowUs());
    memory::SetRawByte(bda::At(bda::kMidnightFlag).Linear(), 0);
    UpdateTickCount();
    AddTimedDevice(&tickDevice);
    SetIntVec(kTimeOfDayVector, AddNativeHandler(TimeOfDayService));
}

}  // namespace pc::bios
