#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "board/BoardOptions.h"

// What the telnet and SSH listeners do alike with their listening socket:
// open it where the sysop asked, and take each caller as a descriptor a door
// may inherit, close-on-exec from its first moment.
namespace board {

// An empty string, or one line naming the option and why the address cannot be used.
std::string ListenForCalls(boost::asio::ip::tcp::acceptor& acceptor, const std::string& option, const Endpoint& at);

struct AcceptedCall {
    int fd = -1;  // -1: none; errno says why
    boost::asio::ip::tcp::endpoint peer;
};

// accept4 rather than asio's accept, for the close-on-exec flag; never blocks.
AcceptedCall AcceptCall(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace board
