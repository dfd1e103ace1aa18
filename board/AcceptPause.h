#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <string>

#include "board/CallLog.h"

// What a listener does when accepting fails for want of descriptors or
// memory (EMFILE, ENFILE, ENOBUFS, ENOMEM): the caller stays in the kernel's
// queue and the listener looks again a moment later instead of at once, which
// would spin the loop. The board's log says so once when the shortage begins
// and once when a caller is accepted again.
namespace board {

class AcceptPause {
public:
    AcceptPause(boost::asio::io_context& io, CallLog& log, std::string listener);

    // True for the errors that pass with time, not with the next caller.
    static bool Shortage(int error);
    // Logs the shortage's start, then calls `again` after the pause.
    void Wait(int error, std::function<void()> again);
    // A caller was accepted: logs the shortage's end, if there was one.
    void Accepted();
    void Cancel() { timer_.cancel(); }

private:
    boost::asio::steady_timer timer_;
    CallLog& log_;
    std::string listener_;
    bool short_ = false;
};

}  // namespace board
