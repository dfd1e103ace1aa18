#pragma once
#include <cstdint>

// Where the host clock's time comes from. The PC's own clock (Clock.h) keeps
// machine time and the PC's local date; it asks the host only for a time that
// never steps back and for the local wall time, whose time zone is the
// host's business. Without a source attached, the standard source serves: the
// host's own clocks, with the local time taken as UTC.
namespace pc::clock {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Microseconds from some fixed moment, never stepping back.
    virtual uint64_t SteadyUs() = 0;
    // The host's local wall time, in microseconds since 1970-01-01 00:00 local.
    virtual int64_t LocalWallUs() = 0;
};

// The source the next Start uses; none: the standard one.
void AttachClockSource(ClockSource* source);
// The host's steady clock, and its wall clock as the local time (UTC).
ClockSource& StandardClockSource();

}  // namespace pc::clock

// The host's own clocks, which the standard source reads; the host side
// defines them (host/HostClock.cpp). Always there, so a PC that no host side
// was attached to, as in unit tests, still runs on the host clock.
namespace pc::clock::host {

// Microseconds from some fixed moment, never stepping back.
uint64_t SteadyUs();
// The wall time in microseconds since 1970-01-01 00:00 UTC.
int64_t UtcWallUs();

}  // namespace pc::clock::host
