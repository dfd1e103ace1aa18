// The tokens a dropped web call's page comes back with: good once, for the
// call they were given for, until the grace's deadline, and never guessable
// from each other.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/web/ResumeTokens.h"

namespace {

using board::web::ResumeTokens;
using Clock = ResumeTokens::Clock;

TEST(ResumeTokens, ATokenTakesUpItsOwnCallOnceAndNoOtherToken) {
    ResumeTokens tokens;
    Clock::time_point now = Clock::now();
    std::string first = tokens.Issue(1), second = tokens.Issue(2);
    ASSERT_EQ(first.size(), board::web::kTokenLength);
    EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << "base64url: " << first;

    struct Case {
        const char* name;
        std::string token;
        std::optional<board::web::CallId> call;
    } cases[] = {
        {"a token never given", std::string(board::web::kTokenLength, 'A'), std::nullopt},
        {"a token cut short", first.substr(0, first.size() - 1), std::nullopt},
        {"a token one character off", first.substr(0, first.size() - 1) + (first.back() == 'A' ? 'B' : 'A'),
         std::nullopt},
        {"empty", "", std::nullopt},
        {"the first call's", first, 1},
        {"the first call's again", first, std::nullopt},
        {"the second call's", second, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens.Take(c.token, now), c.call) << c.name;
}

TEST(ResumeTokens, AFreshTokenReplacesTheCallsOldOneAndAnEndedCallHasNone) {
    ResumeTokens tokens;
    Clock::time_point now = Clock::now();
    std::string old = tokens.Issue(7);
    std::string fresh = tokens.Issue(7);
    EXPECT_NE(old, fresh);
    EXPECT_EQ(tokens.Take(old, now), std::nullopt) << "the token the call had before";
    EXPECT_EQ(tokens.Take(fresh, now), 7u);

    std::string ended = tokens.Issue(8);
    tokens.Withdraw(8);
    EXPECT_EQ(tokens.Take(ended, now), std::nullopt);
}

TEST(ResumeTokens, AHeldCallsTokenIsGoodUntilItsDeadlineAndAConnectedCallsHasNone) {
    ResumeTokens tokens;
    Clock::time_point now = Clock::now();
    auto grace = std::chrono::seconds(60);
    std::string late = tokens.Issue(1), onTime = tokens.Issue(2), connected = tokens.Issue(3);
    tokens.SetDeadline(1, now + grace);
    tokens.SetDeadline(2, now + grace);
    tokens.SetDeadline(3, now + grace);
    tokens.SetDeadline(3, std::nullopt);  // taken up, then dropped no more
    EXPECT_EQ(tokens.Take(late, now + grace), std::nullopt) << "at the deadline";
    EXPECT_EQ(tokens.Take(onTime, now + grace - std::chrono::milliseconds(1)), 2u);
    EXPECT_EQ(tokens.Take(connected, now + std::chrono::hours(24)), 3u);
}

TEST(ResumeTokens, TokensNeverRepeat) {
    ResumeTokens tokens;
    std::set<std::string> seen;
    constexpr int kTokens = 1000;
    for (int call = 0; call < kTokens; ++call) seen.insert(tokens.Issue(board::web::CallId(call)));
    EXPECT_EQ(seen.size(), size_t(kTokens));
}

}  // namespace
