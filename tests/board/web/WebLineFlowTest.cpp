// A caller whose browser stops reading: the web server reads no more of the
// door's output than it can pass on, so the door (here a desk that writes as
// fast as it can) is held back instead of the board's memory growing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fixtures/WebBoard.h"
#include "fixtures/WebSocketCaller.h"

namespace {

constexpr size_t kFlood = 32u << 20;
// The kernel's buffers on the way (the socket pair, loopback TCP both ends)
// hold a few megabytes; anything the board kept would come on top.
constexpr size_t kHeldBackBelow = 16u << 20;
constexpr int kStalledMs = 500;

// Writes kFlood bytes into the call as fast as the line takes them and notes
// how far it got when the line first stopped taking any.
class FloodDesk : public board::CallDesk {
public:
    ~FloodDesk() override {
        if (writer_.joinable()) writer_.join();
    }
    void TakeCall(board::IncomingCall call) override {
        writer_ = std::thread([this, fd = call.fd] { Flood(fd); });
    }
    std::optional<size_t> WaitForStall() {
        std::unique_lock lock(mutex_);
        stalled_.wait_for(lock, std::chrono::seconds(20), [this] { return stalledAt_.has_value(); });
        return stalledAt_;
    }

private:
    void Flood(int fd) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const std::string chunk(65536, 'x');
        for (size_t written = 0; written < kFlood;) {
            pollfd wait{fd, POLLOUT, 0};
            if (poll(&wait, 1, kStalledMs) == 0) {
                std::lock_guard lock(mutex_);
                if (!stalledAt_) stalledAt_ = written;
                stalled_.notify_all();
                continue;
            }
            ssize_t put = write(fd, chunk.data(), std::min(chunk.size(), kFlood - written));
            if (put <= 0) break;
            written += size_t(put);
        }
        close(fd);
    }

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable stalled_;
    std::optional<size_t> stalledAt_;
};

TEST(WebLineFlow, ACallerWhoStopsReadingHoldsTheDoorBackAndLosesNothing) {
    FloodDesk desk;
    WebBoard board(desk);
    ASSERT_EQ(board.Failure(), "");
    WebSocketCaller caller;
    ASSERT_TRUE(caller.Connect(board.Port())) << caller.Failure();
    std::optional<size_t> stalledAt = desk.WaitForStall();
    ASSERT_TRUE(stalledAt.has_value()) << "the door was never held back";
    EXPECT_LT(*stalledAt, kHeldBackBelow);
    caller.WaitForClose();
    EXPECT_EQ(caller.Received().size(), kFlood) << "once the caller reads again, every byte arrives";
}

}  // namespace
