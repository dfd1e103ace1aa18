#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

#include "board/CallDesk.h"
#include "host/line/TelnetProtocol.h"

// A telnet caller's first moments, before the desk gets the call: the board
// asks for the terminal type and window size, so that the node files can hold
// the caller's page length and the door knows the character set before it
// starts; the door's line offers echo and the rest as it comes up. Only the client's commands are read; its
// first data byte and all after it stay in the socket for the door.
namespace board {

// A client that has answered nothing within a few of its round trips (as the
// connection's handshake measured it), and never less than the floor, is not
// waited for further: it speaks no telnet, or its answers reach the door's
// line instead. On loopback that is the floor, so a caller who says nothing
// sees the title as soon as the door can draw it.
inline constexpr auto kFirstAnswerFloor = std::chrono::milliseconds(30);
inline constexpr int kRoundTripsToWait = 3;
// A client that answers gets this long, from the connection, to tell all.
inline constexpr auto kTellingPatience = std::chrono::milliseconds(500);

// The wait for a first answer on this connection.
std::chrono::microseconds FirstAnswerPatience(int socket);

class TelnetOpening : public std::enable_shared_from_this<TelnetOpening> {
public:
    // TAKING turns false when the board stops taking calls: an opening still
    // under way then ends with the connection closed.
    TelnetOpening(boost::asio::io_context& io, IncomingCall call, CallDesk& desk, std::shared_ptr<const bool> taking);
    void Start();

private:
    void AwaitAnswer();
    void Read();
    void TimeUp();
    bool Settled() const;
    void HandOver();
    void CallerLeft();

    IncomingCall call_;
    CallDesk& desk_;
    std::shared_ptr<const bool> taking_;
    boost::asio::posix::stream_descriptor socket_;
    boost::asio::steady_timer patience_;
    std::chrono::steady_clock::time_point connected_;
    host::line::TelnetProtocol protocol_;
    bool done_ = false;
};

// What the telnet client told, as the desk takes it: the character set
// decided when the terminal type names it.
CallerTerminal TerminalOf(const host::line::TelnetProtocol& protocol);

}  // namespace board
