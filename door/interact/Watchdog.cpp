#include "door/interact/Watchdog.h"

#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/MinutesLeft.h"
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

}  // namespace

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
