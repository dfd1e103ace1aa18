#include "pc/clock/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace pc::clock {
namespace {

struct ClockState {
    ClockSettings settings;
    std::chrono::steady_clock::time_point hostStart;
    uint64_t virtualNowUs = 0;
    uint64_t lastReadingUs = 0;  // host clock: what NowUs returned last
    int64_t startLocalUs = 0;
} state;

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerDay = 86'400 * kUsPerSecond;

int64_t HostLocalNowUs() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
                  kUsPerSecond;
    return int64_t(timegm(&local)) * kUsPerSecond + micros;
}

}  // namespace

void Start(const ClockSettings& settings) {
    state = {};
    state.settings = settings;
    state.hostStart = std::chrono::steady_clock::now();
    state.startLocalUs = settings.startLocalUs >= 0 ? settings.startLocalUs : HostLocalNowUs();
}

Kind CurrentKind() { return state.settings.kind; }

uint64_t NowUs() {
    if (state.settings.kind == Kind::Virtual) return state.virtualNowUs;
    auto elapsed = std::chrono::steady_clock::now() - state.hostStart;
    double hostUs = double(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    state.lastReadingUs = uint64_t(hostUs * state.settings.rate);
    return state.lastReadingUs;
}

uint64_t RecentNowUs() {
    if (state.settings.kind == Kind::Virtual) return state.virtualNowUs;
    return state.lastReadingUs;
}

int64_t LocalNowUs() { return state.startLocalUs + int64_t(NowUs()); }

DateTime SplitLocal(int64_t localUs) {
    std::time_t seconds = std::time_t(localUs / kUsPerSecond);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday, parts.tm_hour,
                    parts.tm_min,        parts.tm_sec,     int(localUs % kUsPerSecond / 10'000)};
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
    auto matches = [&](const char* format, auto&... fields) {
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
    std::tm parts{};
    if (withDate) {
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
    } else {
        DateTime today = SplitLocal(HostLocalNowUs());
        parts.tm_year = today.year - 1900;
        parts.tm_mon = today.month - 1;
        parts.tm_mday = today.day;
    }
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    std::tm check = parts;
    std::time_t seconds = timegm(&check);
    if (check.tm_mday != parts.tm_mday) return false;  // 30 February and the like
    localUs = int64_t(seconds) * kUsPerSecond;
    return true;
}

}  // namespace pc::clock
