/*
 * Drives the rules that decide when a call ends, passing every moment in as a number, so no test
 * reads a clock. DTR that falls during a call and stays low for 100 ms starts the hang-up, and
 * output still queued then gets two more seconds to leave. SetDtr brings the door's side and
 * StreamEnded the caller's; AdvanceTo settles the phase for a moment and for what is queued,
 * output first and input second. NextDeadlineUs tells when time alone will next change something.
 */
#include "host/line/CarrierRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace host::line;

// What NextDeadlineUs answers when no debounce or drain is running.
constexpr uint64_t kNever = UINT64_MAX;
constexpr uint64_t kConnectUs = 1'000'000;
constexpr uint64_t kDropUs = 2'000'000;  // the door drops DTR here in most cases

// A call that is up, DTR raised as the kit's port opening raises it.
CarrierRules UpCall() {
    // DTR has to be raised here: only a fall from high to low during the call starts a debounce.
    CarrierRules carrier(DtrRule::HangsUp);
    carrier.Connected();
    carrier.SetDtr(true, kConnectUs);
    return carrier;
}

TEST(CarrierRules, WaitsForTheCallAndOnceDownStaysDown) {
    CarrierRules carrier(DtrRule::HangsUp);
    carrier.SetDtr(true, 500'000);
    carrier.SetDtr(false, 600'000);
    carrier.AdvanceTo(9'000'000, false, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::Waiting) << "a drop before the call hangs nothing up";
    EXPECT_FALSE(carrier.CallUp());
    EXPECT_EQ(carrier.NextDeadlineUs(), kNever);

    carrier.Connected();
    // DTR has been low since 0.6 s, far longer than the debounce, but it did not fall during this
    // call, so it does not count.
    carrier.AdvanceTo(9'500'000, false, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::Up) << "DTR low since before the call";
    carrier.SetDtr(true, 10'000'000);
    carrier.SetDtr(false, 11'000'000);
    carrier.AdvanceTo(11'100'000, false, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::Down) << "nothing queued: down as the debounce runs out";
    EXPECT_FALSE(carrier.CallUp());

    // Down is final: neither a new connection nor another raise and drop starts a deadline.
    carrier.Connected();
    carrier.SetDtr(true, 12'000'000);
    carrier.SetDtr(false, 13'000'000);
    EXPECT_EQ(carrier.NextDeadlineUs(), kNever);
    carrier.AdvanceTo(20'000'000, true, true);
    EXPECT_EQ(carrier.Phase(), CallPhase::Down);
}

TEST(CarrierRules, DtrRaisedBeforeTheCallMakesADropDuringItAHangUp) {
    CarrierRules carrier(DtrRule::HangsUp);
    carrier.SetDtr(true, 500'000);
    carrier.Connected();
    // The raise came before the call, yet DTR is still high when the call begins, so this fall
    // counts and its debounce ends at 2.1 s.
    carrier.SetDtr(false, kDropUs);
    EXPECT_EQ(carrier.NextDeadlineUs(), 2'100'000u);
    carrier.AdvanceTo(2'100'000, false, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::Down);
}

// DTR dropped at 2.0 s with output queued, perhaps raised again, then the
// line advanced once: the debounce runs out at 2.1 s and the drain at 4.1 s,
// however late the line looks, and a raise that comes after the debounce ran
// out is too late to keep the call.
TEST(CarrierRules, DtrHeldLowForTheDebounceStartsTheHangUpWhenItRanOut) {
    struct Case {
        const char* name;
        // Empty when DTR stays low after the drop.
        std::optional<uint64_t> raiseUs;
        uint64_t advanceUs;
        CallPhase phase;
        uint64_t deadlineUs;
    };
    const Case cases[] = {
        {"one below the debounce", std::nullopt, 2'099'999, CallPhase::Up, 2'100'000},
        {"at the debounce", std::nullopt, 2'100'000, CallPhase::HangingUp, 4'100'000},
        {"one past the debounce", std::nullopt, 2'100'001, CallPhase::HangingUp, 4'100'000},
        {"first looked at one below the drain's end", std::nullopt, 4'099'999, CallPhase::HangingUp, 4'100'000},
        {"first looked at when the drain ran out too", std::nullopt, 4'100'000, CallPhase::Down, kNever},
        {"raised one below the debounce", 2'099'999, 9'000'000, CallPhase::Up, kNever},
        {"raised at the debounce, before the line looked", 2'100'000, 2'100'000, CallPhase::HangingUp, 4'100'000},
        {"raised past the debounce, before the line looked", 3'000'000, 3'000'000, CallPhase::HangingUp, 4'100'000},
        {"raised when the drain ran out too", 4'100'000, 4'100'000, CallPhase::Down, kNever},
    };
    for (const Case& c : cases) {
        CarrierRules carrier = UpCall();
        carrier.SetDtr(false, kDropUs);
        // Nothing advanced the line since the drop, so the raise itself must notice a debounce
        // that has run out: at 2'099'999 it keeps the call, at 2'100'000 it comes too late.
        if (c.raiseUs) carrier.SetDtr(true, *c.raiseUs);
        // Output counts as queued in every case; without it the call would go down as the debounce
        // ends and there would be no drain to see.
        carrier.AdvanceTo(c.advanceUs, true, false);
        EXPECT_EQ(carrier.Phase(), c.phase) << c.name;
        EXPECT_EQ(carrier.NextDeadlineUs(), c.deadlineUs) << c.name;
    }
}

TEST(CarrierRules, EachNewDropStartsTheDebounceAgain) {
    CarrierRules carrier = UpCall();
    carrier.SetDtr(false, kDropUs);
    carrier.SetDtr(true, 2'050'000);
    carrier.SetDtr(false, 2'080'000);
    // Counted from the second fall, 2'080'000 + 100'000; the raise at 2'050'000 cancelled the
    // first.
    EXPECT_EQ(carrier.NextDeadlineUs(), 2'180'000u);
    carrier.AdvanceTo(2'179'999, true, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::Up) << "low only 99.999 ms this time";
    // Reporting low again while low must change nothing. Taken as a new drop, it would move the
    // deadline to 2'279'999.
    carrier.SetDtr(false, 2'179'999);
    EXPECT_EQ(carrier.NextDeadlineUs(), 2'180'000u) << "still low: the drop is not taken again";
    carrier.AdvanceTo(2'180'000, true, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::HangingUp);
    // The drain counts from the end of the debounce: 2'180'000 + 2'000'000.
    EXPECT_EQ(carrier.NextDeadlineUs(), 4'180'000u);
}

TEST(CarrierRules, AHangUpOnceBegunIsNotCalledOffByDtr) {
    CarrierRules carrier = UpCall();
    carrier.SetDtr(false, kDropUs);
    carrier.AdvanceTo(2'100'000, true, false);
    carrier.SetDtr(true, 2'200'000);
    carrier.SetDtr(false, 2'300'000);
    // Just when a debounce begun by the second drop would run out. Had it counted, the drain would
    // end at 4.4 s and not at 4.1.
    carrier.AdvanceTo(2'400'000, true, false);
    EXPECT_EQ(carrier.Phase(), CallPhase::HangingUp);
    EXPECT_EQ(carrier.NextDeadlineUs(), 4'100'000u) << "the second drop starts no debounce of its own";
    EXPECT_TRUE(carrier.CallUp()) << "the caller still has carrier while the last output leaves";
}

// What ends a call that is up, or one being hung up (DTR dropped at 2.0 s,
// output queued at 2.1 s), when the line next advances.
TEST(CarrierRules, TheCallEndsWhenTheCallerIsGoneAndHeardOrTheLastOutputLeft) {
    struct Case {
        const char* name;
        bool hungUp;
        bool streamEnded;
        bool outputPending;
        bool inputPending;
        CallPhase phase;
    };
    // Once the caller is gone, queued output has nobody to go to, and only their unread input
    // holds the call. While the caller is there and the door hangs up, it is the other way round:
    // output holds the call and input does not.
    const Case cases[] = {
        {"up, caller gone, their input still to deliver", false, true, false, true, CallPhase::Up},
        {"up, caller gone with output queued for them", false, true, true, false, CallPhase::Down},
        {"up, output and input queued", false, false, true, true, CallPhase::Up},
        {"hanging up, output still queued", true, false, true, false, CallPhase::HangingUp},
        {"hanging up, output left, the caller's input unread", true, false, false, true, CallPhase::Down},
        {"hanging up, caller gone, nothing left to deliver", true, true, true, false, CallPhase::Down},
        {"hanging up, caller gone, output and input queued", true, true, true, true, CallPhase::HangingUp},
    };
    for (const Case& c : cases) {
        CarrierRules carrier = UpCall();
        if (c.hungUp) {
            carrier.SetDtr(false, kDropUs);
            // The queued output is what leaves the call hanging up here; with none it would be
            // down already.
            carrier.AdvanceTo(2'100'000, true, false);
        }
        if (c.streamEnded) carrier.StreamEnded();
        EXPECT_EQ(carrier.StreamHasEnded(), c.streamEnded) << c.name;
        // Well before the drain ends at 4.1 s, so a call that goes down here does so because of
        // what is queued and who is gone, not because time ran out.
        carrier.AdvanceTo(2'200'000, c.outputPending, c.inputPending);
        EXPECT_EQ(carrier.Phase(), c.phase) << c.name;
        // Carrier stays up through the hang-up and is lost only in the last phase.
        EXPECT_EQ(carrier.CallUp(), c.phase != CallPhase::Down) << c.name;
    }
}

}  // namespace
