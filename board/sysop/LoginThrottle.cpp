#include "board/sysop/LoginThrottle.h"

#include <algorithm>

namespace board::sysop {
namespace {

constexpr int kFreeFailures = 2;  // the third failure is the first that locks
constexpr auto kFirstLock = std::chrono::seconds(1);
constexpr auto kLongestLock = std::chrono::seconds(60);
constexpr auto kForgetAfter = std::chrono::minutes(15);
// Addresses remembered at once; a flood from many addresses forgets the oldest.
constexpr size_t kMostAddresses = 4096;

std::chrono::seconds LockFor(int failures) {
    int doublings = std::min(failures - kFreeFailures - 1, 6);
    return std::min(std::chrono::seconds(kFirstLock * (1 << doublings)), std::chrono::seconds(kLongestLock));
}

}  // namespace

LoginThrottle::LoginThrottle(Clock clock) : clock_(std::move(clock)) {}

std::chrono::seconds LoginThrottle::Wait(const boost::asio::ip::address& address) {
    auto found = failures_.find(address);
    if (found == failures_.end()) return std::chrono::seconds(0);
    SteadyTime now = clock_();
    if (now >= found->second.lockedUntil) return std::chrono::seconds(0);
    // Rounded up: a client that waits what it is told is let in.
    return std::chrono::ceil<std::chrono::seconds>(found->second.lockedUntil - now);
}

void LoginThrottle::Failed(const boost::asio::ip::address& address) {
    SteadyTime now = clock_();
    Forget(now);
    Failures& failures = failures_[address];
    failures.count += 1;
    failures.last = now;
    if (failures.count > kFreeFailures) failures.lockedUntil = now + LockFor(failures.count);
}

void LoginThrottle::Forget(SteadyTime now) {
    std::erase_if(failures_, [now](const auto& entry) { return now - entry.second.last >= kForgetAfter; });
    if (failures_.size() < kMostAddresses) return;
    auto oldest = std::min_element(failures_.begin(), failures_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    failures_.erase(oldest);
}

}  // namespace board::sysop
