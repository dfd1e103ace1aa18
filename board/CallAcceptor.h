#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>

#include "board/AcceptPause.h"
#include "board/Addresses.h"
#include "board/BoardOptions.h"
#include "board/CallLog.h"

// What the telnet and SSH listeners do alike: the listening socket opened
// where the sysop asked, each caller accepted as a descriptor a door may
// inherit, close-on-exec from its first moment, and the pause when out of
// descriptors. What becomes of a caller is the listener's own.
namespace board {

class CallAcceptor {
public:
    // The caller's connected socket, which the listener owns from here on.
    using Take = std::function<void(int descriptor, const boost::asio::ip::tcp::endpoint& peer)>;

    // LISTENER names it in the board's log ("telnet", "ssh").
    CallAcceptor(boost::asio::io_context& io, CallLog& log, const std::string& listener);
    // An empty string, or one line naming OPTION and why the address cannot be used.
    std::string Listen(const std::string& option, const Endpoint& at, Take take);
    // The same for a listening socket the service manager passed, NAME in the line.
    std::string Adopt(const std::string& name, int descriptor, Take take);
    // The address as bound (the port the system chose when asked for 0).
    boost::asio::ip::tcp::endpoint Bound() const;
    void Close();

private:
    std::string Open(const ListenAt& at, const std::string& name, Take take);
    void AwaitCaller();
    void Accept();

    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptPause pause_;
    Take take_;
};

}  // namespace board
