/*
 * Checks that the time left is the minutes granted at the start less the whole minutes passed
 * since the start hour and minute. No start date is stored, so a clock reading earlier than the
 * start counts as the next day.
 */
#include "door/interact/MinutesLeft.h"

#include <gtest/gtest.h>

#include "door/core/CallerRecord.h"
#include "fixtures/TestMachine.h"
#include "pc/clock/Clock.h"

namespace {

TEST(MinutesLeft, CountFromTheStartMinuteAcrossTheHourAndMidnight) {
    struct Case {
        uint8_t startHour, startMinute;
        int16_t atStart;
        const char* now;
        int16_t left;
    };
    // From 23:50 to 00:00 ten minutes pass, and 30 becomes 20. The result may go below zero: 999
    // less 1439 is -440.
    const Case cases[] = {
        {10, 0, 30, "2026-06-15 10:45:00", -15},
        {10, 0, 30, "2026-06-15 10:00:59", 30},   // seconds do not count
        {10, 0, 30, "2026-06-15 10:01:00", 29},
        {9, 58, 30, "2026-06-15 10:03:00", 25},
        {23, 50, 30, "2026-06-16 00:00:00", 20},
        {22, 30, 120, "2026-06-16 00:00:00", 30},
        {23, 0, 999, "2026-06-16 22:59:00", -440},  // 23 hours and 59 minutes on
        {12, 0, -5, "2026-06-15 12:00:00", -5},
    };
    for (const Case& c : cases) {
        int64_t nowUs = 0;
        ASSERT_TRUE(pc::clock::ParseStartTime(c.now, nowUs)) << c.now;
        // Each case needs a machine of its own, because the clock is set when the machine is
        // built.
        TestMachine machine({.startLocalUs = nowUs});
        door::ResetCallerRecord();
        door::Caller().StartHour = c.startHour;
        door::Caller().StartMinute = c.startMinute;
        door::Caller().MinutesLeftAtStart = c.atStart;
        EXPECT_EQ(door::MinutesLeftNow(), c.left) << int(c.startHour) << ":" << int(c.startMinute) << " " << c.now;
    }
}

}  // namespace
