#include "board/Addresses.h"

#include <fcntl.h>
#include <sys/socket.h>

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

void OpenAcceptor(tcp::acceptor& acceptor, const ListenAt& at, int backlog, boost::system::error_code& error) {
    if (at.passed >= 0) {
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(at.passed, reinterpret_cast<sockaddr*>(&bound), &length);
        acceptor.assign(bound.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), at.passed, error);
    } else {
        acceptor.open(at.endpoint.protocol(), error);
        if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(at.endpoint, error);
        if (!error) acceptor.listen(backlog, error);
    }
    if (error) return;
    // A door must not inherit a listener; a caller who gives up between the
    // wake-up and accept must not block the loop.
    fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    acceptor.non_blocking(true, error);
}

tcp::endpoint ListenEndpoint(const Endpoint& at, boost::system::error_code& error) {
    boost::asio::ip::address address =
        boost::asio::ip::make_address(at.host == "localhost" ? "127.0.0.1" : at.host, error);
    return {address, at.port};
}

}  // namespace board
