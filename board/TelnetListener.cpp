#include "board/TelnetListener.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/TelnetOpening.h"

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

TelnetListener::TelnetListener(asio::io_context& io, CallDesk& desk) : io_(io), acceptor_(io), desk_(desk) {}

std::string TelnetListener::Listen(const Endpoint& at) {
    boost::system::error_code error;
    tcp::endpoint endpoint = ListenEndpoint(at, error);
    if (error) return "--telnet " + at.host + ": not an IP address";
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return "--telnet " + AddressText(endpoint) + ": " + error.message();
    fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
    // A caller who gives up between the wake-up and accept4 must not block the loop.
    acceptor_.non_blocking(true, error);
    AwaitCaller();
    return "";
}

tcp::endpoint TelnetListener::Bound() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

void TelnetListener::Close() {
    *taking_ = false;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

void TelnetListener::AwaitCaller() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& error) {
        if (error) return;  // closed
        Accept();
        AwaitCaller();
    });
}

// accept4 rather than asio's accept: the call's descriptor is what a door
// inherits, and it must be close-on-exec from its first moment.
void TelnetListener::Accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int descriptor = accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (descriptor < 0) return;  // the caller went away before we looked, or no descriptors left
    tcp::endpoint endpoint;
    size_t size = std::min<size_t>(length, endpoint.capacity());
    std::memcpy(endpoint.data(), &peer, size);
    endpoint.resize(size);
    IncomingCall call{descriptor, AddressText(endpoint), CallKind::Telnet};
    std::make_shared<TelnetOpening>(io_, std::move(call), desk_, taking_)->Start();
}

}  // namespace board
