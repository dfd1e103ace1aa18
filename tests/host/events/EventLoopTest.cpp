#include "host/events/EventLoop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr uint64_t kMinuteUs = 60'000'000;

// One end of a socket pair as a source; the test holds the other end.
struct PairSource : host::EventSource {
    int ends[2] = {-1, -1};
    std::string received;
    std::function<void()> onService;
    PairSource() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0); }
    ~PairSource() override {
        host::RemoveEventSource(this);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void AddWaits(host::WaitList& waits) override { waits.Readable(ends[0]); }
    void Service() override {
        char byte;
        while (::read(ends[0], &byte, 1) == 1) received.push_back(byte);
        if (onService) onService();
    }
};

// A sleep with a minute to go ends as soon as a source's descriptor has
// input; had it not, this test would take the minute.
TEST(EventLoop, InputEndsASleepAndIsTakenAtTheNextLook) {
    PairSource source;
    host::AddEventSource(&source);
    ASSERT_EQ(::write(source.ends[1], "k", 1), 1);
    host::EventLoopWaiter().SleepUntilEvent(kMinuteUs);
    EXPECT_EQ(source.received, "") << "sleeping takes nothing";
    host::EventLoopWaiter().TakeHostEvents();
    EXPECT_EQ(source.received, "k");
}

// A line detached while another is serviced (its caller's hang-up ends the
// door) is not serviced after it is gone.
TEST(EventLoop, ASourceRemovedDuringALookIsNotServiced) {
    PairSource first, second;
    host::AddEventSource(&first);
    host::AddEventSource(&second);
    bool secondServiced = false;
    first.onService = [&] { host::RemoveEventSource(&second); };
    second.onService = [&] { secondServiced = true; };
    host::EventLoopWaiter().TakeHostEvents();
    EXPECT_FALSE(secondServiced);
    first.onService = nullptr;
    host::AddEventSource(&second);
    host::EventLoopWaiter().TakeHostEvents();
    EXPECT_TRUE(secondServiced);
}

}  // namespace
