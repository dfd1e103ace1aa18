#include "door/interact/MinutesLeft.h"

#include "door/core/CallerRecord.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Registers.h"

namespace door {
namespace {

constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kGetTime = 0x2C;  // CH hour, CL minute, DH second
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;

}  // namespace

// Seconds are not looked at: the count drops whenever the clock's minute turns.
int16_t MinutesLeftNow() {
    pc::Registers registers;
    registers.SetAh(kGetTime);
    pc::Intr(kDosVector, registers);
    const CallerRecord& caller = Caller();
    int elapsedHours = ((registers.ch() - caller.StartHour) % kHoursPerDay + kHoursPerDay) % kHoursPerDay;
    return int16_t(caller.MinutesLeftAtStart + caller.StartMinute - registers.cl() - kMinutesPerHour * elapsedHours);
}

}  // namespace door
