#include "door/interact/Watchdog.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/KeyInput.h"
#include "fixtures/DoorEnding.h"
#include "fixtures/RemoteDoor.h"
#include "fixtures/VtermScreen.h"
#include "pc/clock/Clock.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/machine/Machine.h"
#include "support/format/Format.h"

namespace {

// The clock counts microseconds, and an hour is already 3'600'000'000 of them, so these products
// need the 64 bits.
constexpr uint64_t kSecond = 1'000'000;
// Seconds are counted in timer ticks, and DOS's time of day is the tick count
// too: a moment is known to within a second.
constexpr double kTickSlack = 1.0;
// One line up, two bells, the text, one line down, then 38 columns left, which is the length of
// the text. A change to the wording must change that number too, or the cursor ends up in the
// wrong column.
const std::string kInactivityWarning =
    "\x1b[1A\a\aWarning: Inactivity timeout in 60 sec.\x1b[1B\x1b[38D";
const std::string kTimeWarningText = "Warning: Less then 2 minutes remaining for this call.";
// The same frame around a text of 53 characters. It is built from kTimeWarningText, which
// therefore has to be defined above it.
const std::string kTimeWarning = "\x1b[1A\a\a" + kTimeWarningText + "\x1b[1B\x1b[53D";
const std::string kExpired = "\r\nYour time limit has expired, please call back tomorrow.";

// At namespace scope, so the hang-up lambda can set it without capturing the fixture.
bool hungUp = false;

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on one character after the start of each match, so overlapping matches count
    // separately: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A remote door whose caller types nothing unless a test says so; the modem's
// hang-up is recorded. The call started at the machine's 12:00:00.
class Watchdog : public RemoteDoor {
protected:
    Watchdog() {
        hungUp = false;
        door::Kit().Ports.hangUp = [] { hungUp = true; };
        door::Caller().StartHour = 12;
        door::Caller().StartMinute = 0;
        // The zero that At and SecondsAt count from, taken again by tests that play several cases.
        start_ = pc::clock::NowUs();
    }

    // Seconds from the start of the test, to a tenth.
    double SecondsAt(uint64_t us) const { return double((us - start_) / (kSecond / 10)) / 10; }

    // The moment the door had first sent text, in seconds from the start.
    std::shared_ptr<std::optional<double>> WhenSent(const std::string& text) {
        // Shared between the hook and the test, because the hook stays registered after this
        // method has returned.
        auto when = std::make_shared<std::optional<double>>();
        // Points at the driver's own string, so the hook sees text as it arrives and also notices
        // when a test clears it.
        pc::AddCheckPointHook([this, text, when, sent = &driver.sent] {
            // The whole output is searched at each check point until the first match, so a text
            // that arrives in pieces is still found. The moment is that of the check point, and
            // later matches leave it alone.
            if (!*when && sent->find(text) != std::string::npos) *when = SecondsAt(pc::clock::NowUs());
        });
        return when;
    }

    // At a moment of the call, once.
    void At(double seconds, std::function<void()> action) {
        // Worked out from start_ at once, so a test that moves start_ must do it before calling
        // At.
        uint64_t due = start_ + uint64_t(seconds * kSecond);
        auto done = std::make_shared<bool>(false);
        pc::AddCheckPointHook([due, done, action] {
            // Runs at the first check point at or after the due moment. The hook stays registered,
            // and the flag makes it do nothing from then on.
            if (*done || pc::clock::NowUs() < due) return;
            *done = true;
            // The flag is set first, so an action that reaches a check point itself is not started
            // a second time.
            action();
        });
    }

    // Keys until the door ends; the keys are kept.
    DoorEnding WaitForKeysUntilTheEnd() {
        std::optional<DoorEnding> ending = RunUntilTheDoorEnds([this] {
            // The loop has no exit of its own; only the end of the door leaves it, and the keys
            // read before that stay in keys_.
            for (;;) keys_.push_back(door::GetKey());
        });
        return *ending;
    }

    uint64_t start_ = 0;
    std::string keys_;
};

TEST_F(Watchdog, AnIdleCallerIsWarnedOnceAtTwoMinutesAndTimedOutAtThree) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "with bells");
        door::Options().Quiet = quiet;
        // The output is compared as a whole below, so nothing of the first pass may remain.
        driver.sent.clear();
        start_ = pc::clock::NowUs();
        machine.WriteFile("TIMEOUT.ASC", "You fell asleep|07\r\n");
        // Turned off beforehand, so that finding it on afterwards shows the ending turned it on.
        door::Expansions().PipeCodesEnabled = false;
        auto warned = WhenSent("Warning: Inactivity");
        DoorEnding ending = WaitForKeysUntilTheEnd();

        EXPECT_EQ(ending.code, 0);
        EXPECT_TRUE(hungUp);
        // Stops the test here if no warning came, since the next line reads the optional's value.
        ASSERT_TRUE(*warned);
        EXPECT_NEAR(**warned, 120, kTickSlack);
        EXPECT_NEAR(SecondsAt(ending.atUs), 180, kTickSlack);
        std::string warning = kInactivityWarning;
        // Quiet takes out just the two bells; the cursor movements around the text stay.
        if (quiet) warning.erase(warning.find("\a\a"), 2);
        std::string report = "BRAViO: Inactivity occured at " + support::TimeOfDayText('E').Str() + " on " +
                             support::DateText('L').Str() + ".";
        EXPECT_EQ(driver.sent, warning + "You fell asleep|07\r\n" + "\r\n" + report)
            << "the file as it is, the report's colour code expanded (to nothing without ANSI)";
        EXPECT_TRUE(door::Expansions().PipeCodesEnabled) << "left on";
        EXPECT_TRUE(keys_.empty());
        // The second pass runs in the same process and needs a watchdog and a termination that
        // have not fired yet.
        door::ResetWatchdog();
        support::runtime::ResetTermination();
    }
}

// What the key wait tells the BIOS's event wait, so that an idle door sleeps
// until then: the moment the warning is due, once given the timeout's, and
// with the time limit enforced the next turn of the clock's minute, when the
// minutes left drop. Never early, at most a tick late.
TEST_F(Watchdog, TheNextCheckDueIsTheWarningTheTimeoutOrTheNextMinute) {
    constexpr uint64_t kTickUs = 54'926;
    auto elapsed = [] { return comm::ElapsedSecs(door::Watchdog().inactivity); };
    door::Options().EnforceTimeLimit = false;
    door::StartInactivityPeriod();
    for (int32_t mark : {120, 180}) {
        SCOPED_TRACE(mark);
        uint64_t due = door::UsUntilWatchdogDue();
        pc::clock::Advance(due - kTickUs);
        EXPECT_LT(elapsed(), mark);
        pc::clock::Advance(kTickUs);
        EXPECT_EQ(elapsed(), mark);
        door::Watchdog().InactivityWarned = true;
    }
    EXPECT_EQ(door::UsUntilWatchdogDue(), 0u) << "overdue";
    door::StartInactivityPeriod();
    door::Options().EnforceTimeLimit = true;
    pc::clock::DateTime now = pc::clock::LocalNow();
    uint64_t toNextMinute = uint64_t(60 - now.second) * kSecond - uint64_t(now.hundredths) * 10'000;
    EXPECT_EQ(door::UsUntilWatchdogDue(), toNextMinute);
}

// On the caller's terminal: the warning stands on the line above the field,
// from the cursor's column, and the cursor is back where the caller types.
TEST_F(Watchdog, TheWarningStandsAboveTheCursorAndTheCursorStaysPut) {
    door::Options().Quiet = true;
    const std::string before = "\r\n\r\nName: ";
    driver.sent = before;
    // Ten seconds after the warning and well before the timeout at 180, so the warning is all the
    // door sends.
    At(130, [this] { driver.received = "x"; });
    EXPECT_EQ(door::GetKey(), 'x');
    VtermScreen terminal;
    terminal.Feed(before);
    int row = terminal.CursorRow(), column = terminal.CursorColumn();
    // Only what the door added is fed here, so the cursor noted above is the one from before the
    // warning.
    terminal.Feed(driver.sent.substr(before.size()));
    EXPECT_EQ(terminal.CursorRow(), row);
    EXPECT_EQ(terminal.CursorColumn(), column);
    std::string above;
    for (int at = column; at < column + 38; ++at) above += char(terminal.Cell(at, row - 1).glyph);
    EXPECT_EQ(above, "Warning: Inactivity timeout in 60 sec.");
}

TEST_F(Watchdog, AKeyAtHalfPastTwoEndsTheWaitAndTheNextWaitCountsFromZero) {
    At(150, [this] { driver.received = "x"; });
    auto firstWarning = WhenSent(kInactivityWarning);
    // The first wait warns at 120 and ends with the key at 150; the second warns at 150 + 120 =
    // 270 and times out at 330.
    DoorEnding ending = WaitForKeysUntilTheEnd();
    EXPECT_EQ(keys_, "x");
    EXPECT_NEAR(**firstWarning, 120, kTickSlack);
    EXPECT_EQ(Count(driver.sent, kInactivityWarning), 2u) << "the second wait warns again";
    EXPECT_NEAR(SecondsAt(ending.atUs), 150 + 180, kTickSlack);
}

TEST_F(Watchdog, AHotKeyRestartsTheSameWait) {
    At(170, [] { pc::keyboard::PushKey({0, 0x3C, 0}); });  // F2, a status page
    // The hot key at 170 starts a new period that would warn at 290, so the key at 250 comes
    // before a second warning.
    At(250, [this] { driver.received = "y"; });
    EXPECT_EQ(door::WaitKey(), 'y') << "the wait went on past 180 seconds";
    EXPECT_EQ(Count(driver.sent, kInactivityWarning), 1u) << "a fresh period after the hot key, not yet warned";
    DoorEnding ending = WaitForKeysUntilTheEnd();
    EXPECT_NEAR(SecondsAt(ending.atUs), 250 + 180, kTickSlack);
}

TEST_F(Watchdog, TheTimeLimitWarnsAtTwoMinutesLeftAndEndsTheCallAtNone) {
    struct Case {
        const char* what;
        bool enforce;
        int16_t minutes;
        int takenAt30Seconds;
        size_t warnings;
        double endsAt;
        bool expires;
    };
    // Three minutes leave two at 60 seconds and none at 180. Four minus five is already below zero
    // at 0:30, so the call ends there without a warning. With the limit off, the 600 seconds of
    // inactivity end the call instead.
    const Case cases[] = {
        {"three minutes", true, 3, 0, 1, 180, true},
        {"four minutes, the sysop takes five at 0:30", true, 4, 5, 0, 30, true},
        {"the limit not enforced", false, 1, 0, 0, 600, false},
        {"none left at the start", true, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.sent.clear();
        door::ResetWatchdog();
        support::runtime::ResetTermination();
        // Moved far out, so that inactivity cannot end a case before its time limit does.
        door::Watchdog().InactivitySeconds = 600;
        door::Watchdog().InactivityWarnSeconds = 599;
        door::Options().EnforceTimeLimit = c.enforce;
        // Every case starts on a whole minute of the machine's clock.
        pc::clock::Advance(60 * kSecond - (pc::clock::LocalNowUs() % (60 * kSecond)));
        // The caller's start is kept in hours and minutes only; off a whole minute, the limit
        // would run out up to a minute before the expected second.
        start_ = pc::clock::NowUs();
        // At 12:04:00 the clock stands at 43'440 seconds: hour 12, and minute 724 % 60 = 4.
        door::Caller().StartHour = uint8_t(pc::clock::LocalNowUs() / (3600 * kSecond) % 24);
        door::Caller().StartMinute = uint8_t(pc::clock::LocalNowUs() / (60 * kSecond) % 60);
        door::Caller().MinutesLeftAtStart = c.minutes;
        if (c.takenAt30Seconds) At(30, [&c] { door::Caller().MinutesLeftAtStart -= int16_t(c.takenAt30Seconds); });
        auto warned = WhenSent(kTimeWarning);
        DoorEnding ending = WaitForKeysUntilTheEnd();

        EXPECT_EQ(ending.code, 0);
        EXPECT_NEAR(SecondsAt(ending.atUs), c.endsAt, kTickSlack);
        EXPECT_EQ(Count(driver.sent, kTimeWarningText), c.warnings);
        if (c.warnings) {
            EXPECT_NEAR(**warned, 60, kTickSlack) << "at 2 minutes left";
        }
        EXPECT_EQ(driver.sent.find(kExpired) != std::string::npos, c.expires) << driver.sent;
        // Each case ends for exactly one reason, so the inactivity report must be absent where the
        // limit expired and present where it did not.
        EXPECT_EQ(driver.sent.find("Inactivity occured") != std::string::npos, !c.expires);
    }
}

TEST_F(Watchdog, WithoutCarrierCheckingACallerWhoIsGoneIsTimedOut) {
    door::Options().CarrierCheck = false;
    driver.carrier = false;
    driver.roomToSend = false;  // held by flow control when the line went
    // The warning finds no room to leave, and the wait must still end on time.
    DoorEnding ending = WaitForKeysUntilTheEnd();
    EXPECT_EQ(ending.code, 0);
    EXPECT_NEAR(SecondsAt(ending.atUs), 180, kTickSlack);
    EXPECT_TRUE(hungUp);
}

}  // namespace
