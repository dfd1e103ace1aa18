#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "board/BoardOptions.h"

// Addresses as the sysop gives them and as the call log shows them.
namespace board {

// Where a listener listens: an address to bind, or a listening socket a
// service manager passed (then `passed` is its descriptor).
struct ListenAt {
    ListenAt(const boost::asio::ip::tcp::endpoint& at) : endpoint(at) {}
    explicit ListenAt(int descriptor) : passed(descriptor) {}
    boost::asio::ip::tcp::endpoint endpoint;
    int passed = -1;
};

// Opens the acceptor on `at` (binds and listens, or takes the passed socket
// as it is), close-on-exec and non-blocking.
void OpenAcceptor(boost::asio::ip::tcp::acceptor& acceptor, const ListenAt& at, int backlog,
                  boost::system::error_code& error);

// "127.0.0.1:2323", "[::1]:2323".
std::string AddressText(const boost::asio::ip::tcp::endpoint& endpoint);
// "203.0.113.7", "[2001:db8::7]": a caller whose port only its proxy knows.
std::string AddressText(const boost::asio::ip::address& address);
// The sysop's address and port to listen on; an error when the host is no IP address.
boost::asio::ip::tcp::endpoint ListenEndpoint(const Endpoint& at, boost::system::error_code& error);

}  // namespace board
