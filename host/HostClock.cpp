#include "host/HostClock.h"

#include <time.h>

#include <chrono>

namespace pc::clock::host {

uint64_t SteadyUs() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

int64_t UtcWallUs() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

}  // namespace pc::clock::host

namespace host {
namespace {

constexpr int64_t kUsPerSecond = 1'000'000;

class LocalClock final : public pc::clock::ClockSource {
public:
    uint64_t SteadyUs() override { return pc::clock::host::SteadyUs(); }

    // The wall time as the host's time zone shows it, counted as if it were UTC.
    int64_t LocalWallUs() override {
        int64_t utcUs = pc::clock::host::UtcWallUs();
        time_t seconds = time_t(utcUs / kUsPerSecond);
        tm local{};
        localtime_r(&seconds, &local);
        return int64_t(timegm(&local)) * kUsPerSecond + utcUs % kUsPerSecond;
    }
} localClock;

}  // namespace

pc::clock::ClockSource& HostClock() { return localClock; }

}  // namespace host
