#include "door/interact/Watchdog.h"

#include <algorithm>
#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/MinutesLeft.h"
#include "pc/machine/Machine.h"
#include "support/format/Format.h"

namespace door {
namespace {

constexpr char kCursorUp[] = "\x1b[1A";
constexpr char kTwoBells[] = "\a\a";
constexpr char kTimeWarning[] = "Warning: Less then 2 minutes remaining for this call.";
constexpr char kTimeExpired[] = "Your time limit has expired, please call back tomorrow.";
constexpr char kTimeoutFile[] = "TIMEOUT";
constexpr int16_t kWarnAtMinutesLeft = 2;
constexpr uint8_t kLightGrey = 7, kBlack = 0;
constexpr uint32_t kUsPerTick = 54'926;  // a day's microseconds over its 1573040 ticks, rounded up
constexpr uint32_t kUsPerMinute = 60'000'000;
constexpr uint32_t kUsPerSecond = 1'000'000;
constexpr uint32_t kUsPerHundredth = 10'000;
constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kGetTime = 0x2C;  // CH hour, CL minute, DH second, DL hundredths

WatchdogState watchdog;

std::string Decimal(int32_t value) { return support::FormatNumber(value, 0).Str(); }

// The warning stands on the line above, from the cursor's column, and the
// cursor comes back to where the caller was typing.
void WriteWarning(const std::string& text) {
    DoorWrite(kCursorUp);
    DoorWrite(kTwoBells);
    DoorWrite(text + "\x1b[1B\x1b[" + Decimal(int32_t(text.size())) + "D");
}

void WarnOfInactivity() {
    if (watchdog.InactivityWarned) return;
    if (comm::ElapsedSecs(watchdog.inactivity) < watchdog.InactivityWarnSeconds) return;
    watchdog.InactivityWarned = true;
    // The gap between the two settings, not the time actually left.
    int32_t gap = int32_t(watchdog.InactivitySeconds) - int32_t(watchdog.InactivityWarnSeconds);
    WriteWarning("Warning: Inactivity timeout in " + Decimal(gap) + " sec.");
}

void WatchTimeLimit() {
    if (!Options().EnforceTimeLimit) return;
    int16_t minutesLeft = MinutesLeftNow();
    if (minutesLeft == kWarnAtMinutesLeft && !watchdog.TimeWarned) {
        watchdog.TimeWarned = true;
        WriteWarning(kTimeWarning);
        return;
    }
    if (minutesLeft > 0) return;
    DoorSetColours(kLightGrey, kBlack);
    DoorNewLine();
    DoorWrite(kTimeExpired);
    HangUpAndExit();
}

void EndOnInactivity() {
    if (comm::ElapsedSecs(watchdog.inactivity) < watchdog.InactivitySeconds) return;
    ShowFile(Caller().BoardConfig.Get(boardconfig::kDisplayPath) + kTimeoutFile, MorePrompts::No);
    DoorNewLine();
    // On for good, so the report's colour code never reaches the caller raw.
    Expansions().PipeCodesEnabled = true;
    DoorWrite("|07BRAViO: Inactivity occured at " + support::TimeOfDayText('E').Str());
    DoorWrite(" on " + support::DateText('L').Str() + ".");
    HangUpAndExit();
}

// Ticks of the inactivity timer at which ElapsedSecs first reaches the seconds:
// TicksToSecs(e) >= s exactly when (e + 9) * 92 >= s * 1675.
int32_t TicksForSeconds(uint16_t seconds) { return int32_t((int64_t{seconds} * 1675 + 91) / 92) - 9; }

// Until the clock's minute next turns, when the caller's minutes left drop.
uint32_t UsUntilNextMinute() {
    pc::Registers registers;
    registers.SetAh(kGetTime);
    pc::Intr(kDosVector, registers);
    return kUsPerMinute - registers.dh() * kUsPerSecond - registers.dl() * kUsPerHundredth;
}

}  // namespace

uint32_t UsUntilWatchdogDue() {
    int32_t ticks = TicksForSeconds(watchdog.InactivitySeconds);
    if (!watchdog.InactivityWarned) ticks = std::min(ticks, TicksForSeconds(watchdog.InactivityWarnSeconds));
    ticks -= comm::ElapsedTicks(watchdog.inactivity);
    // The due tick starts within one tick of this: never early, at most a tick late.
    uint32_t dueUs = uint32_t(std::clamp<int64_t>(int64_t{ticks} * kUsPerTick, 0, UINT32_MAX));
    if (Options().EnforceTimeLimit) dueUs = std::min(dueUs, UsUntilNextMinute());
    return dueUs;
}

WatchdogState& Watchdog() { return watchdog; }
void ResetWatchdog() { watchdog = WatchdogState{}; }

void StartInactivityPeriod() {
    comm::StartTimerSecs(watchdog.inactivity, watchdog.InactivitySeconds);
    watchdog.InactivityWarned = false;
}

void WatchdogChecks() {
    WarnOfInactivity();
    WatchTimeLimit();
    EndOnInactivity();
}

}  // namespace door
