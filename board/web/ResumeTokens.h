#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tokens a web call's page comes back with after its connection drops.
// Each call has at most one: made of 256 random bits from the kernel, given to
// the page when the call starts and after every return, good for one use. A
// held call's token is good only until its grace runs out; the token of a call
// whose page is still connected has no end, as the page may see its
// connection die before the board does.
namespace board::web {

using CallId = uint64_t;

class ResumeTokens {
public:
    using Clock = std::chrono::steady_clock;

    // A fresh token for the call, which takes the place of the one it had;
    // empty when the kernel gave no random bytes.
    std::string Issue(CallId call);
    // The call whose token this is, once: the token is gone after it. None for
    // a token never given, used already, withdrawn or past its deadline.
    std::optional<CallId> Take(std::string_view token, Clock::time_point now);
    // The call's token is good until then (none: with no end).
    void SetDeadline(CallId call, std::optional<Clock::time_point> deadline);
    // The call has ended: its token is no good.
    void Withdraw(CallId call);

private:
    struct Entry {
        CallId call;
        std::string token;
        std::optional<Clock::time_point> deadline;
    };
    std::vector<Entry> entries_;
};

// 32 random bytes as base64url without padding (RFC 4648 section 5): 43 characters.
inline constexpr size_t kTokenBytes = 32;
inline constexpr size_t kTokenLength = 43;

}  // namespace board::web
