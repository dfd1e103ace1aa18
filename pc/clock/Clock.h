#pragma once
#include <cstdint>
#include <string>

// The stand-in PC's time base. Machine time counts microseconds since power-on;
// the PC's local date and time are the start time plus machine time.
namespace pc::clock {

enum class Kind {
    Host,     // wall time, optionally from a given start and at a given rate
    Virtual,  // moves only when told to, or by a fixed step when the machine idles
};

struct ClockSettings {
    Kind kind = Kind::Host;
    // PC local time at power-on, in microseconds since 1970-01-01 00:00 (no time
    // zone: this is the PC's own wall clock). Negative: take the host's local time.
    int64_t startLocalUs = -1;
    double rate = 1.0;  // host clock: machine seconds per host second
};

struct DateTime {
    int year, month, day;  // 1980..., 1-12, 1-31
    int dayOfWeek;         // 0 Sunday
    int hour, minute, second, hundredths;
};

void Start(const ClockSettings& settings);
Kind CurrentKind();

uint64_t NowUs();
// The time NowUs last returned, without reading the host clock again: for
// device register accesses, which always lie next to a check point that reads
// it. Every port access asks: inline.
namespace detail {
extern uint64_t recentUs;
}
inline uint64_t RecentNowUs() { return detail::recentUs; }
int64_t LocalNowUs();  // the PC's wall clock
DateTime LocalNow();
DateTime SplitLocal(int64_t localUs);
int64_t LocalMidnightUs(int64_t localUs);

// Host time, in microseconds, until the host's clock reaches the deadline
// (bus time taken ahead of it not counted).
uint64_t HostDelayUntil(uint64_t deadlineUs);

// The program held the bus this long (an I/O-delay write): machine time moves
// on by it at once. Under the host clock machine time then runs ahead of the
// host's until the host sleeps it off (HostBehindUs); under the virtual clock
// it simply advances.
void TakeBusTime(uint64_t us);
// Host time, in microseconds, until the host's clock catches up with the bus
// time taken; 0 under the virtual clock.
uint64_t HostBehindUs();
// The host slept to catch up with bus time: however late it woke (a busy
// host), the bus time taken next still follows on from the last, so a loop
// of bus-time passes lasts what its passes stand for.
void BusTimeSleptOff();

// Virtual clock: move machine time forward. The host clock ignores it.
void Advance(uint64_t us);
// Virtual clock: the longest step of one idle pass with nothing to do (about one
// timer tick; an idle pass stops early at the next device deadline), and the
// step of one busy poll of the BIOS data area, so busy loops there end.
inline constexpr uint64_t kIdleStepUs = 55'000;
inline constexpr uint64_t kBusyStepUs = 20;

// "YYYY-MM-DD HH:MM[:SS]" or "HH:MM[:SS]" (today) as PC local microseconds.
bool ParseStartTime(const std::string& text, int64_t& localUs);

}  // namespace pc::clock
