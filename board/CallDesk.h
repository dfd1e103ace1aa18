#pragma once
#include <boost/asio/ip/address.hpp>
#include <functional>
#include <string>

#include "board/Admission.h"
#include "host/line/LineSpec.h"

// Where a call arrives once a listener has accepted it: the telnet and SSH
// listeners and the web server hand every caller to the same desk, which gives it a node
// or tells it the board is busy.
namespace board {

enum class CallKind {
    Telnet,  // the socket speaks telnet; the board has negotiated it already
    Web,     // one end of a socket pair relayed to a WebSocket: raw UTF-8 bytes from a VT terminal
    Ssh,     // one end of a socket pair relayed to an SSH channel: the caller's pty, raw bytes
};

// What the caller's side told about itself before the door starts.
struct CallerTerminal {
    std::string type;  // TERM or the telnet terminal type; empty when not told
    int columns = 0;   // 0: not told
    int rows = 0;
    host::line::CharsetChoice charset = host::line::CharsetChoice::Auto;
};

// The line kind as the board's figures name it.
inline const char* LineName(CallKind kind) {
    switch (kind) {
    case CallKind::Web: return "web";
    case CallKind::Ssh: return "ssh";
    case CallKind::Telnet: break;
    }
    return "telnet";
}

struct IncomingCall {
    int fd = -1;          // a connected stream socket; the desk owns it from here on
    std::string address;  // the caller's address as the call log shows it
    CallKind kind = CallKind::Telnet;
    std::string user;  // the name the caller logged in with (SSH); empty: the board's default
    CallerTerminal terminal;
    boost::asio::ip::address peer;  // the calls one address may have at once are counted by it
    ConnectionPass pass;            // the connection's admission, held while the call's socket is open
    // Told the node the call got and its door's monitor socket (empty: none)
    // once the door has started; not told when the call is turned away.
    std::function<void(int node, const std::string& monitor)> placed;
};

class CallDesk {
public:
    virtual ~CallDesk() = default;
    // Starts a door for the call on the lowest free node, or writes the busy
    // line (or that its address has too many calls) to it and closes it.
    virtual void TakeCall(IncomingCall call) = 0;
};

}  // namespace board
