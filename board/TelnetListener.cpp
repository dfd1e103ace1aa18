#include "board/TelnetListener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

TelnetListener::TelnetListener(asio::io_context& io, CallDesk& desk, Admission& admission, CallLog& log)
    : acceptor_(io), desk_(desk), admission_(admission), pause_(io, log, "telnet") {}

std::string TelnetListener::Listen(const Endpoint& at) {
    boost::system::error_code error;
    tcp::endpoint endpoint = ListenEndpoint(at, error);
    if (error) return "--telnet " + at.host + ": not an IP address";
    return Open(endpoint, "--telnet " + AddressText(endpoint));
}

std::string TelnetListener::Adopt(int descriptor) {
    return Open(ListenAt(descriptor), "the passed telnet socket " + std::to_string(descriptor));
}

std::string TelnetListener::Open(const ListenAt& at, const std::string& name) {
    boost::system::error_code error;
    OpenAcceptor(acceptor_, at, asio::socket_base::max_listen_connections, error);
    if (error) return name + ": " + error.message();
    AwaitCaller();
    return "";
}

tcp::endpoint TelnetListener::Bound() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

void TelnetListener::Close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.Cancel();
}

void TelnetListener::AwaitCaller() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& error) {
        if (error) return;  // closed
        Accept();
    });
}

// accept4 rather than asio's accept: the call's descriptor is what a door
// inherits, and it must be close-on-exec from its first moment.
void TelnetListener::Accept() {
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
    ConnectionPass pass = admission_.Admit(endpoint.address(), Listener::Telnet);
    if (!pass) {
        close(descriptor);
        return;
    }
    desk_.TakeCall(IncomingCall{descriptor, AddressText(endpoint), CallKind::Telnet, endpoint.address(), pass});
}

}  // namespace board
