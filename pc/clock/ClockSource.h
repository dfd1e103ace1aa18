#pragma once
#include <cstdint>

// Where the host clock's time comes from. The PC's own clock (Clock.h) keeps
// machine time and the PC's local date; it asks the host only for a time that
// never steps back and for the local wall time, whose time zone is the
// host's business. Without a source attached, std::chrono's clocks serve, with
// the local time taken as UTC.
namespace pc::clock {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Microseconds from some fixed moment, never stepping back.
    virtual uint64_t SteadyUs() = 0;
    // The host's local wall time, in microseconds since 1970-01-01 00:00 local.
    virtual int64_t LocalWallUs() = 0;
};

// The source the next Start uses; none: the std::chrono one.
void AttachClockSource(ClockSource* source);
// std::chrono's steady clock, and its system clock as the local time (UTC).
ClockSource& StandardClockSource();

}  // namespace pc::clock
