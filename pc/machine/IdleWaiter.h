#pragma once
#include <cstdint>

// What the machine needs of the host it runs on: the host's pending input
// moved into the devices, and a sleep that ends early when the host has
// something for the machine. The host side implements it (its event loop over
// the terminal and the lines); without one the machine never sleeps and sees
// no host events, as in tests that feed the devices themselves.
namespace pc {

class IdleWaiter {
public:
    virtual ~IdleWaiter() = default;
    // Moves what the host has ready (a caller's bytes, local keys, room for
    // output) into the devices, without blocking.
    virtual void TakeHostEvents() = 0;
    // Sleeps until the host has something for the machine (input, a stream that
    // can take output again) or hostUs microseconds of host time have passed;
    // 0 only looks. Exact to the microsecond: a paced line's next character and
    // a receiver's time-out are that close.
    virtual void SleepUntilEvent(uint64_t hostUs) = 0;
};

}  // namespace pc
