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
} timer;

// Asked at every check point; the next tick only changes once machine time
// reaches it, so it is worked out again only then.
class TickDevice final : public TimedDevice {
public:
    uint64_t NextDeadlineUs() override {
        uint64_t now = clock::NowUs();
        if (now < askedUs_ || now >= nextTickUs_) {
            askedUs_ = now;
            nextTickUs_ = NextTickUs();
        }
        return nextTickUs_;
    }
    void AdvanceTo(uint64_t) override {}
    void Forget() { askedUs_ = nextTickUs_ = 0; }

private:
    uint64_t askedUs_ = 0;    // machine time of the last calculation
    uint64_t nextTickUs_ = 0; // its answer
} tickDevice;

void UpdateTickCount() {
    int64_t now = clock::LocalNowUs();
    int64_t midnight = clock::LocalMidnightUs(now);
    if (midnight != timer.lastMidnightUs) {
        timer.lastMidnightUs = midnight;
        memory::SetRawByte(bda::At(bda::kMidnightFlag).Linear(), 1);
    }
    memory::SetRawDword(bda::At(bda::kTickCount).Linear(), TicksAt(now));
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
    tickDevice.Forget();
    memory::SetRawByte(bda::At(bda::kMidnightFlag).Linear(), 0);
    UpdateTickCount();
    AddCheckPointHook(UpdateTickCount);
    AddTimedDevice(&tickDevice);
    SetIntVec(kTimeOfDayVector, AddNativeHandler(TimeOfDayService));
}

}  // namespace pc::bios
