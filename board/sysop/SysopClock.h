#pragma once
#include <chrono>
#include <functional>

// The time the sysop's sessions and the login throttle go by: the steady
// clock, or one a test moves by hand.
namespace board::sysop {

using SteadyTime = std::chrono::steady_clock::time_point;
using Clock = std::function<SteadyTime()>;

inline Clock SteadyClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace board::sysop
