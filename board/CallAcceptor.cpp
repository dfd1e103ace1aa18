#include "board/CallAcceptor.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "board/Addresses.h"

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string ListenForCalls(tcp::acceptor& acceptor, const std::string& option, const Endpoint& at) {
    boost::system::error_code error;
    tcp::endpoint endpoint = ListenEndpoint(at, error);
    if (error) return option + " " + at.host + ": not an IP address";
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return option + " " + AddressText(endpoint) + ": " + error.message();
    fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    // A caller who gives up between the wake-up and accept4 must not block the loop.
    acceptor.non_blocking(true, error);
    return "";
}

AcceptedCall AcceptCall(tcp::acceptor& acceptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    AcceptedCall call;
    call.fd = accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (call.fd < 0) return call;
    size_t size = std::min<size_t>(length, call.peer.capacity());
    std::memcpy(call.peer.data(), &peer, size);
    call.peer.resize(size);
    return call;
}

}  // namespace board
