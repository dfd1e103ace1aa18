#include "pc/clock/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "pc/clock/ClockSource.h"

namespace pc::clock {

uint64_t detail::recentUs = 0;

namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerDay = 86'400 * kUsPerSecond;
// How long the host may take between two bus-time accesses of one loop and
// still have them follow on.
constexpr uint64_t kBusTimeCreditUs = 500;
// How long after a sleep for bus time a loop may still be catching up with
// what the host overslept: its passes cost the host well under a tenth of
// the bus time they stand for.
constexpr uint64_t kCatchUpUs = 5'000;
// The BIOS timer's ticks in a day, and how soon after power-on the first one
// starts when the PC's clock is set from the host's.
constexpr int64_t kTicksPerDay = 1573040;
constexpr int64_t kFirstTickAfterUs = 6'000;

class StandardSource final : public ClockSource {
public:
    uint64_t SteadyUs() override { return host::SteadyUs(); }
    int64_t LocalWallUs() override { return host::UtcWallUs(); }
} standardSource;

struct ClockState {
    ClockSettings settings;
    ClockSource* source = &standardSource;
    uint64_t hostStartUs = 0;
    uint64_t virtualNowUs = 0;
    uint64_t lastReadingUs = 0;  // host clock: what NowUs returned last
    // Host clock: the machine time that bus time taken by the program has
    // reached. Machine time runs ahead of the host's to here until the host
    // has slept it off.
    uint64_t busyUntilUs = 0;
    uint64_t sleptUntilUs = 0;  // host clock: where the last sleep for bus time ended
    int64_t startLocalUs = 0;
} state;

// RecentNowUs's answer, whichever clock runs: kept as the clock moves.
void Moved(uint64_t nowUs) { detail::recentUs = nowUs; }

ClockSource* attachedSource = &standardSource;

// The host's wall time moved on, by less than a tick, to where a tick of the
// BIOS timer begins kFirstTickAfterUs later: a program that starts by waiting
// for a tick to begin (the kit's delay calibration) waits only about as long
// as its loading takes, not for a random part of a tick.
int64_t WithTickSoon(int64_t localUs) {
    int64_t midnight = LocalMidnightUs(localUs);
    int64_t earliest = localUs + kFirstTickAfterUs - midnight;
    int64_t tick = (earliest * kTicksPerDay + kUsPerDay - 1) / kUsPerDay;
    int64_t tickStart = (tick * kUsPerDay + kTicksPerDay - 1) / kTicksPerDay;
    return midnight + tickStart - kFirstTickAfterUs;
}

}  // namespace

void AttachClockSource(ClockSource* source) { attachedSource = source ? source : &standardSource; }
ClockSource& StandardClockSource() { return standardSource; }

void Start(const ClockSettings& settings) {
    state = {};
    state.settings = settings;
    state.source = attachedSource;
    state.hostStartUs = state.source->SteadyUs();
    state.startLocalUs = settings.startLocalUs >= 0 ? settings.startLocalUs : WithTickSoon(state.source->LocalWallUs());
    Moved(0);
}

Kind CurrentKind() { return state.settings.kind; }

namespace {

// Host clock: machine time as the host's steady clock gives it, bus time not counted.
uint64_t HostNowUs() {
    double hostUs = double(state.source->SteadyUs() - state.hostStartUs);
    return uint64_t(hostUs * state.settings.rate);
}

// A host that overslept bus time is caught up by the loop's next passes,
// which then run without sleeping; meanwhile machine time is the bus time
// they reach, so that the loop's passes and the clock it reads agree however
// late the host woke. A program that left the loop lets the host's clock take
// over once the catching up would have had to be done.
bool CatchingUp(uint64_t hostNow) {
    return state.busyUntilUs < state.sleptUntilUs && hostNow < state.sleptUntilUs + kCatchUpUs;
}

}  // namespace

uint64_t NowUs() {
    if (state.settings.kind == Kind::Virtual) return state.virtualNowUs;
    uint64_t host = HostNowUs();
    uint64_t now = CatchingUp(host) ? state.busyUntilUs : std::max(host, state.busyUntilUs);
    state.lastReadingUs = std::max(now, state.lastReadingUs);
    Moved(state.lastReadingUs);
    return state.lastReadingUs;
}

int64_t LocalNowUs() { return state.startLocalUs + int64_t(NowUs()); }

// The PC's wall clock has no time zone: its microseconds split as civil time
// of the proleptic Gregorian calendar, the way std::chrono's sys_days count.
DateTime SplitLocal(int64_t localUs) {
    using namespace std::chrono;
    sys_days day = floor<days>(sys_time<microseconds>(microseconds(localUs)));
    year_month_day date(day);
    hh_mm_ss time(microseconds(localUs) - day.time_since_epoch());
    return DateTime{int(date.year()),
                    int(unsigned(date.month())),
                    int(unsigned(date.day())),
                    int(weekday(day).c_encoding()),
                    int(time.hours().count()),
                    int(time.minutes().count()),
                    int(time.seconds().count()),
                    int(time.subseconds().count() / 10'000)};
}

DateTime LocalNow() { return SplitLocal(LocalNowUs()); }

int64_t LocalMidnightUs(int64_t localUs) { return localUs - localUs % kUsPerDay; }

uint64_t HostDelayUntil(uint64_t deadlineUs) {
    if (state.settings.kind == Kind::Virtual) return 0;
    uint64_t now = HostNowUs();
    if (deadlineUs <= now) return 0;
    return uint64_t(std::ceil(double(deadlineUs - now) / state.settings.rate));
}

void Advance(uint64_t us) {
    if (state.settings.kind == Kind::Virtual) Moved(state.virtualNowUs += us);
}

void TakeBusTime(uint64_t us) {
    if (state.settings.kind == Kind::Virtual) {
        Moved(state.virtualNowUs += us);
        return;
    }
    // Bus time follows on from the last while the loop catches up with what
    // the host's last sleep overslept, or when the host has not run on past
    // it by more than a moment; otherwise the program did something else
    // meanwhile, and its bus time starts from now.
    uint64_t now = HostNowUs();
    if (!CatchingUp(now) && state.busyUntilUs + kBusTimeCreditUs < now)
        state.busyUntilUs = std::max(now, state.lastReadingUs);
    state.busyUntilUs += us;
}

void BusTimeSleptOff() { state.sleptUntilUs = HostNowUs(); }

// Machine time ran ahead only while the last reading was the bus time: most
// looks find the host's clock past it without reading the clock again.
uint64_t HostBehindUs() {
    if (state.busyUntilUs < state.lastReadingUs) return 0;
    return HostDelayUntil(state.busyUntilUs);
}

bool ParseStartTime(const std::string& text, int64_t& localUs) {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int used = 0;
    bool withDate = false;
    // A format that fails part way has already filled some fields (a time's
    // hour read as a year): every attempt starts from the defaults.
    auto matches = [&](const char* format, auto&... fields) {
        year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
        used = 0;
        return std::sscanf(text.c_str(), format, &fields..., &used) == int(sizeof...(fields)) &&
               size_t(used) == text.size();
    };
    if (matches("%4d-%2d-%2d %2d:%2d:%2d%n", year, month, day, hour, minute, second) ||
        matches("%4d-%2d-%2d %2d:%2d%n", year, month, day, hour, minute)) {
        withDate = true;
    } else if (!matches("%2d:%2d:%2d%n", hour, minute, second) && !matches("%2d:%2d%n", hour, minute)) {
        return false;
    }
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    if (!withDate) {
        DateTime today = SplitLocal(attachedSource->LocalWallUs());
        year = today.year;
        month = today.month;
        day = today.day;
    }
    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
    if (!date.ok()) return false;  // 30 February and the like
    auto seconds = sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) + std::chrono::seconds(second);
    localUs = duration_cast<microseconds>(seconds).count();
    return true;
}

}  // namespace pc::clock
