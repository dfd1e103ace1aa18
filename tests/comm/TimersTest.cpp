#include <gtest/gtest.h>

#include "comm/Timers.h"
#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/clock/Clock.h"
#include "pc/config/Settings.h"
#include "pc/devices/diagnostic/DiagnosticPort.h"

namespace {

using namespace comm;

constexpr int64_t kUs = 1'000'000;
constexpr int64_t kMidnight2026_06_15 = 1781481600LL * kUs;

// The first microsecond of the day at which the tick count reads `ticks`.
int64_t LocalUsAtTick(int64_t ticks) {
    return kMidnight2026_06_15 + (ticks * 86'400'000'000LL + kTicksPerDay - 1) / kTicksPerDay;
}

// Moves the virtual clock until the tick count reads `ticks` (it may pass midnight).
void RunUntilTick(int32_t ticks) {
    while (TickCount() != ticks) pc::clock::Advance(1000);
}

TEST(Timers, SecondsAndTicksConvert) {
    struct Case {
        int32_t seconds, ticks;
    };
    for (Case c : {Case{10, 182}, Case{60, 1092}, Case{0, 0}, Case{86400, 1573043}})
        EXPECT_EQ(SecsToTicks(c.seconds), c.ticks) << c.seconds;
    struct Back {
        int32_t ticks, seconds;
    };
    for (Back c : {Back{9, 0}, Back{10, 1}, Back{18, 1}, Back{182, 10}, Back{1092, 60}, Back{kTicksPerDay, 86400}})
        EXPECT_EQ(TicksToSecs(c.ticks), c.seconds) << c.ticks;
}

TEST(Timers, ATimerRunsAcrossMidnight) {
    TestMachine machine({.startLocalUs = LocalUsAtTick(1573000)});
    ASSERT_EQ(TickCount(), 1573000);
    TickTimer timer;
    StartTimer(timer, 100);
    EXPECT_EQ(timer.start, 1573000);
    EXPECT_EQ(timer.expiry, 1573100);
    RunUntilTick(kTicksPerDay - 1);
    EXPECT_FALSE(TimerExpired(timer));
    RunUntilTick(20);
    EXPECT_EQ(ElapsedTicks(timer), 60);
    RunUntilTick(60);
    EXPECT_FALSE(TimerExpired(timer));
    RunUntilTick(61);
    EXPECT_TRUE(TimerExpired(timer));
}

TEST(Timers, StartLimitsToOneDayAndElapsedCountsFromStart) {
    TestMachine machine({.startLocalUs = LocalUsAtTick(1000)});
    TickTimer timer;
    StartTimer(timer, 2'000'000);
    EXPECT_EQ(timer.expiry - timer.start, kTicksPerDay);
    StartTimerSecs(timer, 10);
    EXPECT_EQ(timer.expiry - timer.start, 182);
    RunUntilTick(timer.start + 182);
    EXPECT_FALSE(TimerExpired(timer));  // expired only once past the expiry tick
    EXPECT_EQ(ElapsedSecs(timer), 10);
    RunUntilTick(timer.start + 183);
    EXPECT_TRUE(TimerExpired(timer));
}

TEST(Timers, DelayTicksSpinsForItsTicksAndNothingForNone) {
    TestMachine machine;
    for (int32_t ticks : {0, -5}) {
        int32_t before = TickCount();
        DelayTicks(ticks);
        EXPECT_LE(TickCount() - before, 0) << ticks;
    }
    int32_t before = TickCount();
    DelayTicks(8);
    EXPECT_EQ(TickCount() - before, 9);
}

TEST(Timers, CalibratedDelayLastsItsMilliseconds) {
    TestMachine machine;
    CalibrateDelay();
    ASSERT_GT(LoopsPerMs(), 0);
    uint64_t before = pc::clock::NowUs();
    DelayMs(110);
    uint64_t tookUs = pc::clock::NowUs() - before;
    // Under the virtual clock every loop pass costs the same machine time, so
    // the delay is exact to the calibration's rounding.
    EXPECT_GE(tookUs, 105'000u);
    EXPECT_LE(tookUs, 115'000u);
    before = pc::clock::NowUs();
    DelayMs(0);
    EXPECT_LE(pc::clock::NowUs() - before, 100u);
}

// Under the host clock each pass of the loop stands for the I/O delay's bus
// time, which the host sleeps through: the count per millisecond is the same
// on any host, far inside 16 bits, and a delay moves machine time by what it
// says. (How long it lasts on the host clock is measured in bench/.)
TEST(Timers, OnTheHostClockTheLoopCountsBusTimeNotTheHostsSpeed) {
    TestMachine machine;
    pc::Settings settings = machine.Settings();
    settings.clock.kind = pc::clock::Kind::Host;
    settings.clock.startLocalUs = -1;
    ASSERT_EQ(pc::PowerOn(settings), "");
    CalibrateDelay();
    constexpr int kExpected = int(1000 / pc::diagnostic::kIoDelayUs);
    EXPECT_NEAR(LoopsPerMs(), kExpected, 1);
    uint64_t before = pc::clock::NowUs();
    DelayMs(20);
    uint64_t tookUs = pc::clock::NowUs() - before;
    EXPECT_GE(tookUs, 19'000u);
    EXPECT_LE(tookUs, 30'000u);  // a busy host may add to it, never take away
}

}  // namespace
