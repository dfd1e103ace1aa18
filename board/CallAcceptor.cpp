#include "board/CallAcceptor.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/Addresses.h"

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

CallAcceptor::CallAcceptor(asio::io_context& io, CallLog& log, const std::string& listener)
    : acceptor_(io), pause_(io, log, listener) {}

std::string CallAcceptor::Listen(const std::string& option, const Endpoint& at, Take take) {
    boost::system::error_code error;
    tcp::endpoint endpoint = ListenEndpoint(at, error);
    if (error) return option + " " + at.host + ": not an IP address";
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return option + " " + AddressText(endpoint) + ": " + error.message();
    fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
    // A caller who gives up between the wake-up and accept4 must not block the loop.
    acceptor_.non_blocking(true, error);
    take_ = std::move(take);
    AwaitCaller();
    return "";
}

tcp::endpoint CallAcceptor::Bound() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

void CallAcceptor::Close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.Cancel();
}

void CallAcceptor::AwaitCaller() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& error) {
        if (error) return;  // closed
        Accept();
    });
}

// accept4 rather than asio's accept, for the close-on-exec flag.
void CallAcceptor::Accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int descriptor = accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (descriptor < 0 && AcceptPause::Shortage(errno)) return pause_.Wait(errno, [this] { AwaitCaller(); });
    AwaitCaller();
    if (descriptor < 0) return;  // the caller went away before we looked
    pause_.Accepted();
    tcp::endpoint endpoint;
    size_t size = std::min<size_t>(length, endpoint.capacity());
    std::memcpy(endpoint.data(), &peer, size);
    endpoint.resize(size);
    take_(descriptor, endpoint);
}

}  // namespace board
