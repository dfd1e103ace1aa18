#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <vector>

#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/bios/TimerTick.h"
#include "pc/clock/Clock.h"
#include "pc/clock/ClockSource.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

constexpr int64_t kUs = 1'000'000;
constexpr int64_t kDay2026_06_15 = 1781481600LL * kUs;  // midnight

uint32_t Ticks() { return pc::PeekDword(pc::bda::At(pc::bda::kTickCount)); }

TEST(Time, TickCountFollowsTheClockAndWrapsAtMidnightWithTheFlag) {
    TestMachine machine({.startLocalUs = kDay2026_06_15 + (86400 - 2) * kUs});
    EXPECT_NEAR(double(Ticks()), 1573040.0 - 2 * 18.2065, 1.0);
    EXPECT_EQ(pc::PeekByte(pc::bda::At(pc::bda::kMidnightFlag)), 0);
    pc::clock::Advance(3 * kUs);
    uint32_t after = Ticks();
    EXPECT_LT(after, 20u);
    EXPECT_EQ(pc::PeekByte(pc::bda::At(pc::bda::kMidnightFlag)), 1);

    pc::Registers registers;  // int 1Ah 00h reads and clears the flag
    pc::Intr(0x1A, registers);
    EXPECT_EQ(registers.al(), 1);
    EXPECT_EQ(uint32_t(registers.cx) << 16 | registers.dx, Ticks());
    pc::Intr(0x1A, registers);
    EXPECT_EQ(registers.al(), 0);
}

TEST(Time, TicksAtKnownTimes) {
    struct Case {
        int64_t secondsAfterMidnight;
        uint32_t ticks;
    };
    for (Case c : {Case{0, 0}, Case{1, 18}, Case{3600, 65543}, Case{43200, 786520}, Case{86399, 1573021}}) {
        TestMachine machine({.startLocalUs = kDay2026_06_15 + c.secondsAfterMidnight * kUs});
        EXPECT_EQ(Ticks(), c.ticks) << c.secondsAfterMidnight;
    }
}

// A program that polls the tick count for a few ticks, as a delay loop does.
// The loop is bounded so that a tick count that stands still fails the test
// instead of hanging it: by polls under the virtual clock, whose time moves
// with the polls, and by a generous while of host time under the host clock.
long PollsUntilTicksPass(uint32_t ticks, long mostPolls, std::chrono::seconds mostWait) {
    auto deadline = std::chrono::steady_clock::now() + mostWait;
    uint32_t start = Ticks();
    long polls = 0;
    while (Ticks() - start < ticks) {
        if (++polls == mostPolls || std::chrono::steady_clock::now() > deadline) return -1;
    }
    return polls;
}

TEST(Time, BusyLoopOnTheTickCountEndsUnderTheVirtualClock) {
    TestMachine machine;
    long polls = PollsUntilTicksPass(3, 10'000'000, std::chrono::seconds(60));
    ASSERT_NE(polls, -1) << "the tick count stood still under the virtual clock";
    EXPECT_GT(polls, 100);
}

TEST(Time, BusyLoopOnTheTickCountEndsUnderTheHostClock) {
    TestMachine machine;
    pc::Settings settings = machine.Settings();
    settings.clock.kind = pc::clock::Kind::Host;
    settings.clock.rate = 50;
    ASSERT_EQ(pc::PowerOn(settings), "");
    EXPECT_NE(PollsUntilTicksPass(5, LONG_MAX, std::chrono::seconds(60)), -1)
        << "five ticks at fifty times real speed did not pass in a minute of host time";
}

TEST(Time, YieldAdvancesTheVirtualClockToTheNextTick) {
    TestMachine machine;
    uint32_t start = Ticks();
    pc::Registers registers;
    registers.ax = 0x1000;
    pc::Intr(0x15, registers);
    EXPECT_EQ(Ticks(), start + 1);
    registers.ax = 0x1680;
    pc::Intr(0x2F, registers);
    EXPECT_EQ(Ticks(), start + 2);
    EXPECT_EQ(registers.al(), 0);
}

// A host clock the test moves, and a host that records how long the machine
// asks it to sleep instead of sleeping.
class SteppedHost final : public pc::clock::ClockSource, public pc::IdleWaiter {
public:
    uint64_t SteadyUs() override { return steadyUs; }
    int64_t LocalWallUs() override { return kDay2026_06_15 + 12 * 3600 * kUs; }
    void TakeHostEvents() override {}
    void SleepUntilEvent(uint64_t hostUs) override { sleeps.push_back(hostUs); }
    ~SteppedHost() override {
        pc::AttachIdleWaiter(nullptr);
        pc::clock::AttachClockSource(nullptr);
    }

    uint64_t steadyUs = 1'000'000;
    std::vector<uint64_t> sleeps;
};

// The PC on the host clock, with the stepped host in place of the real one.
void UseSteppedHost(TestMachine& machine, SteppedHost& host) {
    pc::Settings settings = machine.Settings();
    settings.clock.kind = pc::clock::Kind::Host;
    ASSERT_EQ(pc::PowerOn(settings), "");
    pc::clock::AttachClockSource(&host);
    pc::clock::Start(settings.clock);
    pc::AttachIdleWaiter(&host);
    pc::DeadlinesChanged();
}

// The last sleep of an idle program that yields until the machine sleeps.
uint64_t IdleSleep(SteppedHost& host) {
    host.sleeps.clear();
    for (int pass = 0; pass < 4; ++pass) pc::Yield();
    return host.sleeps.empty() ? 0 : host.sleeps.back();
}

void EventWait(uint8_t function, uint32_t microseconds, pc::Registers& registers) {
    registers = {};
    registers.SetAh(0x83);
    registers.SetAl(function);
    registers.cx = uint16_t(microseconds >> 16);
    registers.dx = uint16_t(microseconds);
    registers.es = 0x2000;
    registers.bx = 0x0010;
    pc::Intr(0x15, registers);
}

TEST(Time, AnIdleHostSleepsPastTicksAndTheCountIsCurrentWhenRead) {
    TestMachine machine;
    SteppedHost host;
    UseSteppedHost(machine, host);
    uint32_t start = Ticks();
    EXPECT_GE(IdleSleep(host), 500'000u) << "nothing due: no wake-up for the next tick";
    host.steadyUs += 2 * kUs;  // the host slept two seconds
    EXPECT_EQ(Ticks(), pc::bios::TicksAt(pc::clock::LocalNowUs()));
    EXPECT_EQ(Ticks() - start, 36u);
}

TEST(Time, TheBiosEventWaitIsADeadlineTheHostWakesFor) {
    TestMachine machine;
    SteppedHost host;
    UseSteppedHost(machine, host);
    pc::FarPtr flag{0x2000, 0x0010};
    pc::PokeByte(flag, 0);
    pc::Registers registers;
    EventWait(0x00, 300'000, registers);
    EXPECT_FALSE(registers.Carry());
    EventWait(0x00, 100'000, registers);
    EXPECT_TRUE(registers.Carry()) << "one event wait at a time";
    EXPECT_EQ(pc::PeekByte(pc::bda::At(0xA0)), 0x01);
    uint64_t sleep = IdleSleep(host);
    EXPECT_GE(sleep, 300'000u);
    EXPECT_LE(sleep, 302'000u);
    EXPECT_EQ(pc::PeekByte(flag), 0);
    host.steadyUs += sleep;
    pc::Yield();
    EXPECT_EQ(pc::PeekByte(flag), 0x80) << "bit 7 posted when the time is up";
    EXPECT_EQ(pc::PeekByte(pc::bda::At(0xA0)), 0x80);
    EXPECT_GE(IdleSleep(host), 500'000u) << "a posted wait is due no more";

    pc::PokeByte(flag, 0);
    EventWait(0x00, 50'000, registers);
    EventWait(0x01, 0, registers);
    EXPECT_FALSE(registers.Carry());
    EXPECT_GE(IdleSleep(host), 500'000u) << "a cancelled wait is due no more";
    host.steadyUs += kUs;
    pc::Yield();
    EXPECT_EQ(pc::PeekByte(flag), 0);
}

// Set from the host's wall time, the PC's clock starts a tick a few
// milliseconds after power-on, so a wait for a tick edge at start-up is short.
TEST(Time, APcClockTakenFromTheHostStartsATickSoonAfterPowerOn) {
    TestMachine machine;
    pc::Settings settings = machine.Settings();
    settings.clock.startLocalUs = -1;
    ASSERT_EQ(pc::PowerOn(settings), "");
    int64_t powerOn = pc::clock::LocalNowUs() - int64_t(pc::clock::NowUs());
    uint32_t first = pc::bios::TicksAt(powerOn);
    EXPECT_EQ(pc::bios::TicksAt(powerOn + 5'999), first);
    EXPECT_EQ(pc::bios::TicksAt(powerOn + 6'000), first + 1);
}

TEST(Time, DosDateAndTimeReadTheSameClock) {
    TestMachine machine({.startLocalUs = kDay2026_06_15 + (13 * 3600 + 14 * 60 + 15) * kUs});
    pc::Registers registers;
    registers.SetAh(0x2A);
    pc::Intr(0x21, registers);
    EXPECT_EQ(registers.cx, 2026);
    EXPECT_EQ(registers.dh(), 6);
    EXPECT_EQ(registers.dl(), 15);
    EXPECT_EQ(registers.al(), 1);  // Monday
    registers.SetAh(0x2C);
    pc::Intr(0x21, registers);
    EXPECT_EQ(registers.ch(), 13);
    EXPECT_EQ(registers.cl(), 14);
    EXPECT_EQ(registers.dh(), 15);
}

TEST(Time, StartTimesParse) {
    int64_t us = 0;
    EXPECT_TRUE(pc::clock::ParseStartTime("2026-06-15 00:00:00", us));
    EXPECT_EQ(us, kDay2026_06_15);
    EXPECT_TRUE(pc::clock::ParseStartTime("2026-06-15 23:59", us));
    // A time alone is today's: only the time of day is checked here.
    constexpr int64_t kUsPerDay = 86'400'000'000LL;
    EXPECT_TRUE(pc::clock::ParseStartTime("23:50", us));
    EXPECT_EQ(us % kUsPerDay, (23 * 3600 + 50 * 60) * 1'000'000LL);
    EXPECT_TRUE(pc::clock::ParseStartTime("08:05:09", us));
    EXPECT_EQ(us % kUsPerDay, (8 * 3600 + 5 * 60 + 9) * 1'000'000LL);
    for (const char* bad : {"", "noon", "2026-02-30 10:00", "1979-01-01 00:00", "25:00", "12:60", "12:00x"})
        EXPECT_FALSE(pc::clock::ParseStartTime(bad, us)) << bad;
}

}  // namespace
