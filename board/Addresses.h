#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "board/BoardOptions.h"

// Addresses as the sysop gives them and as the call log shows them.
namespace board {

// "127.0.0.1:2323", "[::1]:2323".
std::string AddressText(const boost::asio::ip::tcp::endpoint& endpoint);
// "203.0.113.7", "[2001:db8::7]": a caller whose port only its proxy knows.
std::string AddressText(const boost::asio::ip::address& address);
// The sysop's address and port to listen on; an error when the host is no IP address.
boost::asio::ip::tcp::endpoint ListenEndpoint(const Endpoint& at, boost::system::error_code& error);

}  // namespace board
