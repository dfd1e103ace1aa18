#pragma once
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "board/CallLog.h"
#include "board/DenyList.h"
#include "board/metrics/CallCounts.h"

// The check every listener (telnet, web, SSH) makes the moment it has
// accepted a connection: the sysop's deny list, the connections one address
// may hold at once, and for the web the connections of all addresses
// together. A connection let in holds a pass for as long as it is open; the
// counts go down when the last copy of the pass goes. Refusals are logged one
// line per address and reason a minute at most, so a flood cannot fill the log.
namespace board {

struct AdmissionLimits {
    int connectionsPerAddress = 16;  // telnet, web and SSH together
    int webConnections = 128;       // every address together
};

// Proxy: a web connection from the sysop's reverse proxy; only the web's
// count applies at accept, and each request's forwarded caller is admitted
// by AdmitForwarded.
enum class Listener { Telnet, Web, Ssh, Proxy };

// Null: refused; the connection is to be closed at once.
using ConnectionPass = std::shared_ptr<const void>;

class Admission {
public:
    Admission(AdmissionLimits limits, CallLog& log, CallCounts& counts);

    ConnectionPass Admit(const boost::asio::ip::address& peer, Listener listener);
    // The deny list and the connections per address for a caller a proxy
    // named; the proxy's own connection holds the web's place.
    ConnectionPass AdmitForwarded(const boost::asio::ip::address& caller);
    void Deny(DenyList list) { state_->deny = std::move(list); }
    const AdmissionLimits& Limits() const { return state_->limits; }
    // New limits for connections from now on; those open keep their places.
    void SetLimits(AdmissionLimits limits) { state_->limits = limits; }
    // Lowers the web connections to what the board's descriptors allow.
    void LimitWebConnections(int most) { state_->limits.webConnections = most; }

    // Counted, and one line in the board's log unless this address was
    // refused for the same reason within the last minute.
    void Refused(const boost::asio::ip::address& peer, Refusal why, const std::string& reason);

private:
    ConnectionPass Take(const boost::asio::ip::address& peer, bool perAddress, bool web);

    struct State {
        AdmissionLimits limits;
        DenyList deny;
        std::map<boost::asio::ip::address, int> perAddress;
        int web = 0;
    };

    CallLog& log_;
    CallCounts& counts_;
    std::shared_ptr<State> state_;
    std::map<std::pair<boost::asio::ip::address, std::string>, std::chrono::steady_clock::time_point> told_;
};

}  // namespace board
