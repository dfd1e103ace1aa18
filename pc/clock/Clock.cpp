#include "pc/clock/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "pc/clock/ClockSource.h"

namespace pc::clock {
namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerDay = 86'400 * kUsPerSecond;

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
    int64_t startLocalUs = 0;
} state;

ClockSource* attachedSource = &standardSource;

}  // namespace

void AttachClockSource(ClockSource* source) { attachedSource = source ? source : &standardSource; }
ClockSource& StandardClockSource() { return standardSource; }

void Start(const ClockSettings& settings) {
    state = {};
    state.settings = settings;
    state.source = attachedSource;
    state.hostStartUs = state.source->SteadyUs();
    state.startLocalUs = settings.startLocalUs >= 0 ? settings.startLocalUs : state.source->LocalWallUs();
}

Kind CurrentKind() { return state.settings.kind; }

uint64_t NowUs() {
    if (state.settings.kind == Kind::Virtual) return state.virtualNowUs;
    double hostUs = double(state.source->SteadyUs() - state.hostStartUs);
    state.lastReadingUs = uint64_t(hostUs * state.settings.rate);
    return state.lastReadingUs;
}

uint64_t RecentNowUs() {
    if (state.settings.kind == Kind::Virtual) return state.virtualNowUs;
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
    uint64_t now = NowUs();
    if (deadlineUs <= now) return 0;
    if (state.settings.kind == Kind::Virtual) return 0;
    return uint64_t(std::ceil(double(deadlineUs - now) / state.settings.rate));
}

void Advance(uint64_t us) {
    if (state.settings.kind == Kind::Virtual) state.virtualNowUs += us;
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
