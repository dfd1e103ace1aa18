#include "board/CallAcceptor.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

CallAcceptor::CallAcceptor(asio::io_context& io, CallLog& log, const std::string& listener)
    : acceptor_(io), pause_(io, log, listener) {}

std::string CallAcceptor::Listen(const std::string& option, const Endpoint& at, Take take) {
    boost::system::error_code error;
    tcp::endpoint endpoint = ListenEndpoint(at, error);
    if (error) return option + " " + at.host + ": not an IP address";
    return Open(endpoint, option + " " + AddressText(endpoint), std::move(take));
}

std::string CallAcceptor::Adopt(const std::string& name, int descriptor, Take take) {
    return Open(ListenAt(descriptor), name + " " + std::to_string(descriptor), std::move(take));
}

std::string CallAcceptor::Open(const ListenAt& at, const std::string& name, Take take) {
    boost::system::error_code error;
    OpenAcceptor(acceptor_, at, asio::socket_base::max_listen_connections, error);
    if (error) return name + ": " + error.message();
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
