#include "board/AcceptPause.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace board {
namespace {

// Long enough that a board out of descriptors stays idle; short enough that
// the caller who waits is taken as soon as a door's end gives some back.
constexpr auto kPause = std::chrono::milliseconds(100);

}  // namespace

AcceptPause::AcceptPause(boost::asio::io_context& io, CallLog& log, std::string listener)
    : timer_(io), log_(log), listener_(std::move(listener)) {}

bool AcceptPause::Shortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void AcceptPause::Wait(int error, std::function<void()> again) {
    if (!short_)
        log_.Board("cannot accept " + listener_ + " callers: " + std::strerror(error) + "; trying again every " +
                   std::to_string(std::chrono::milliseconds(kPause).count()) + " ms",
                   Priority::Warning);
    short_ = true;
    timer_.expires_after(kPause);
    timer_.async_wait([again = std::move(again)](const boost::system::error_code& waited) {
        if (!waited) again();
    });
}

void AcceptPause::Accepted() {
    if (!short_) return;
    short_ = false;
    log_.Board("accepting " + listener_ + " callers again");
}

}  // namespace board
