#include "board/Addresses.h"

#include <boost/asio/ip/address.hpp>

namespace board {

using boost::asio::ip::tcp;

std::string AddressText(const boost::asio::ip::address& address) {
    std::string host = address.to_string();
    return address.is_v6() ? "[" + host + "]" : host;
}

std::string AddressText(const tcp::endpoint& endpoint) {
    return AddressText(endpoint.address()) + ":" + std::to_string(endpoint.port());
}

tcp::endpoint ListenEndpoint(const Endpoint& at, boost::system::error_code& error) {
    boost::asio::ip::address address =
        boost::asio::ip::make_address(at.host == "localhost" ? "127.0.0.1" : at.host, error);
    return {address, at.port};
}

}  // namespace board
