#pragma once
#include <boost/asio/ip/address.hpp>
#include <string>

#include "board/Admission.h"

// Where a call arrives once a listener has accepted it: the telnet listener
// and the web server hand every caller to the same desk, which gives it a node
// or tells it the board is busy.
namespace board {

enum class CallKind {
    Telnet,  // the socket speaks telnet; the board has negotiated it already
    Web,     // one end of a socket pair relayed to a WebSocket: raw UTF-8 bytes from a VT terminal
};

// The line kind as the board's figures name it.
inline const char* LineName(CallKind kind) { return kind == CallKind::Web ? "web" : "telnet"; }

struct IncomingCall {
    int fd = -1;          // a connected stream socket; the desk owns it from here on
    std::string address;  // the caller's address as the call log shows it
    CallKind kind = CallKind::Telnet;
    boost::asio::ip::address peer;  // the calls one address may have at once are counted by it
    ConnectionPass pass;            // the connection's admission, held while the call's socket is open
};

class CallDesk {
public:
    virtual ~CallDesk() = default;
    // Starts a door for the call on the lowest free node, or writes the busy
    // line (or that its address has too many calls) to it and closes it.
    virtual void TakeCall(IncomingCall call) = 0;
};

}  // namespace board
