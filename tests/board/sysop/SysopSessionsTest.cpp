// The sysop's sessions and the login throttle on a clock the test moves.
#include <gtest/gtest.h>

#include <set>

#include "board/sysop/LoginThrottle.h"
#include "board/sysop/Sessions.h"

namespace {

using namespace std::chrono_literals;
using board::sysop::LoginThrottle;
using board::sysop::Session;
using board::sysop::Sessions;
using board::sysop::SteadyTime;

// Time stands still until a test moves `now`. The function from Get keeps a pointer to this
// object, so the clock has to outlive whatever was given it; the tests declare it first for that
// reason.
struct HandClock {
    SteadyTime now{};
    board::sysop::Clock Get() {
        return [this] { return now; };
    }
};

TEST(SysopSessions, ASessionLastsWhileUsedAndEndsAfterItsIdleTimeOrAtLogout) {
    HandClock clock;
    Sessions sessions(30min, clock.Get());
    Session first = sessions.Begin();
    Session second = sessions.Begin();

    clock.now += 29min;
    ASSERT_TRUE(sessions.Find(first.id)) << "used within its idle time";
    clock.now += 29min;
    // Found 29 minutes after its last use, at minute 58. The second session was last used at
    // minute 0, so it is past its 30 minutes.
    ASSERT_TRUE(sessions.Find(first.id)) << "each use starts the idle time again";
    EXPECT_FALSE(sessions.Find(second.id)) << "58 minutes unused";
    EXPECT_EQ(sessions.Count(), 1u) << "an idle session is gone, not only refused";

    // The last real use was at minute 58. The refreshes come at 78 and 87 and still find the
    // session; at 88 exactly 30 minutes have passed and it ends. Had a refresh counted as use, it
    // would have lasted longer.
    clock.now += 20min;
    EXPECT_TRUE(sessions.Find(first.id, Sessions::Use::ByRefresh)) << "the page's refresh still finds it";
    clock.now += 9min;
    EXPECT_TRUE(sessions.Find(first.id, Sessions::Use::ByRefresh)) << "but does not start its idle time again";
    clock.now += 1min;
    EXPECT_FALSE(sessions.Find(first.id, Sessions::Use::ByRefresh)) << "30 minutes since the sysop used it";

    first = sessions.Begin();
    sessions.End(first.id);
    EXPECT_FALSE(sessions.Find(first.id));
    EXPECT_FALSE(sessions.Find("")) << "no cookie is no session";
}

TEST(SysopSessions, IdsAndTokensAreLongRandomAndTheTokenIsTheSessionsOwn) {
    Sessions sessions(30min);
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        Session session = sessions.Begin();
        EXPECT_EQ(session.id.size(), 64u) << "256 bits as hex";
        EXPECT_EQ(session.id.find_first_not_of("0123456789abcdef"), std::string::npos) << session.id;
        // Ids and tokens share one set, so an id equal to some token would fail as well.
        EXPECT_TRUE(seen.insert(session.id).second && seen.insert(session.token).second) << "never twice";
        EXPECT_TRUE(Sessions::TokenMatches(session, session.token));
        EXPECT_FALSE(Sessions::TokenMatches(session, session.id));
        EXPECT_FALSE(Sessions::TokenMatches(session, session.token.substr(1)));
        EXPECT_FALSE(Sessions::TokenMatches(session, ""));
    }
}

TEST(SysopSessions, ALoginPastTheMostAtOnceEndsTheOneIdleLongest) {
    HandClock clock;
    Sessions sessions(30min, clock.Get());
    std::vector<Session> begun;
    for (size_t i = 0; i < board::sysop::kMostSessions; ++i) {
        // Starting them a second apart gives each its own age, with begun[0] the oldest. Finding
        // it below makes begun[1] the one idle longest.
        begun.push_back(sessions.Begin());
        clock.now += 1s;
    }
    ASSERT_TRUE(sessions.Find(begun[0].id));  // now the most recently used
    sessions.Begin();
    EXPECT_EQ(sessions.Count(), board::sysop::kMostSessions);
    EXPECT_TRUE(sessions.Find(begun[0].id));
    EXPECT_FALSE(sessions.Find(begun[1].id)) << "idle longest";
}

TEST(SysopLoginThrottle, WaitsGrowFromOneSecondDoublingToAMinuteAfterThreeFailures) {
    HandClock clock;
    LoginThrottle throttle(clock.Get());
    auto address = boost::asio::ip::make_address("192.0.2.7");
    // The wait after each failure in turn.
    const int waits[] = {0, 0, 1, 2, 4, 8, 16, 32, 60, 60, 60};
    // From the third failure on, the wait doubles: 1 second, then 2, up to 32 at the eighth. The
    // ninth would be 64 and is held at 60.
    for (size_t failure = 0; failure < std::size(waits); ++failure) {
        throttle.Failed(address);
        EXPECT_EQ(throttle.Wait(address), std::chrono::seconds(waits[failure])) << "after failure " << failure + 1;
        clock.now += std::chrono::seconds(waits[failure]);  // the client waits as told
        EXPECT_EQ(throttle.Wait(address), 0s);
    }
}

TEST(SysopLoginThrottle, TheWaitCountsDownIsPerAddressAndARightPasswordOrAQuarterHourClearsIt) {
    HandClock clock;
    LoginThrottle throttle(clock.Get());
    auto caller = boost::asio::ip::make_address("192.0.2.7");
    auto other = boost::asio::ip::make_address("2001:db8::7");
    // The third failure gives 1 second, the fourth 2 and the fifth 4. After 2.5 seconds 1.5 are
    // left, reported as 2 so that a client never comes back too early.
    for (int i = 0; i < 5; ++i) throttle.Failed(caller);
    EXPECT_EQ(throttle.Wait(caller), 4s);
    clock.now += 2500ms;
    EXPECT_EQ(throttle.Wait(caller), 2s) << "rounded up";
    EXPECT_EQ(throttle.Wait(other), 0s);

    throttle.Succeeded(caller);
    throttle.Failed(caller);
    EXPECT_EQ(throttle.Wait(caller), 0s) << "a right password starts the count again";

    // With four failures still counted, the fifth would bring a wait of 4 seconds. The 0 shows
    // that they were forgotten.
    for (int i = 0; i < 4; ++i) throttle.Failed(other);
    clock.now += 15min;
    throttle.Failed(caller);  // forgets those quiet for a quarter of an hour
    throttle.Failed(other);
    EXPECT_EQ(throttle.Wait(other), 0s) << "the first failure of a new count";
}

}  // namespace
