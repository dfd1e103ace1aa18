#include "host/HostClock.h"

#include <time.h>

#include <chrono>

namespace host {
namespace {

constexpr int64_t kUsPerSecond = 1'000'000;

class LocalClock final : public pc::clock::ClockSource {
public:
    uint64_t SteadyUs() override { return pc::clock::StandardClockSource().SteadyUs(); }

    // The wall time as the host's time zone shows it, counted as if it were UTC.
    int64_t LocalWallUs() override {
        auto now = std::chrono::system_clock::now();
        time_t seconds = std::chrono::system_clock::to_time_t(now);
        tm local{};
        localtime_r(&seconds, &local);
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
                      kUsPerSecond;
        return int64_t(timegm(&local)) * kUsPerSecond + micros;
    }
} localClock;

}  // namespace

pc::clock::ClockSource& HostClock() { return localClock; }

}  // namespace host
