#include "host/line/SocketStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/machine/StopRequest.h"

namespace host::line {
namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The address a socket is bound to; of family AF_UNSPEC when there is none.
sockaddr_storage BoundAddress(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) address.ss_family = AF_UNSPEC;
    return address;
}

uint16_t PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

}  // namespace

SocketStream::SocketStream(Start start, int descriptor) : HostStream(-1, -1) {
    if (start == Start::Listening)
        listener_ = descriptor;
    else
        BeginCall(descriptor);
}

SocketStream::~SocketStream() {
    if (listener_ >= 0) ::close(listener_);
}

void SocketStream::BeginCall(int socket) {
    read_ = write_ = socket;
    // Keys and echoes are single bytes: waiting to coalesce them would cost the caller
    // a delayed acknowledgement each time. Not a TCP socket: the option is refused, harmlessly.
    int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

bool SocketStream::CallerWaiting() {
    if (listener_ < 0) return true;
    pollfd wait{listener_, POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1 && (wait.revents & POLLIN);
}

bool SocketStream::Answer() {
    if (listener_ < 0) return true;
    int caller = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (caller < 0) return false;
    // One caller per run: nobody else may connect.
    ::close(listener_);
    listener_ = -1;
    BeginCall(caller);
    return true;
}

void SocketStream::WaitForCaller() {
    if (listener_ < 0) return;
    pollfd wait{listener_, POLLIN, 0};
    // A stop before anyone called gives up the wait; the door finds no carrier.
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
        if (pc::StopRequested()) return;
    }
}

uint16_t SocketStream::ListeningPort() const { return PortOf(BoundAddress(listener_)); }

std::string SocketStream::ListeningAddress() const {
    sockaddr_storage address = BoundAddress(listener_);
    char text[INET6_ADDRSTRLEN] = "";
    std::string port = std::to_string(PortOf(address));
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
        return std::string(text) + ":" + port;
    }
    if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + port;
    }
    return "";
}

WriteResult SocketStream::Write(std::string_view bytes, size_t& wrote) {
    wrote = 0;
    ssize_t put = ::send(write_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && WouldBlock(errno)) return WriteResult::Blocked;
    if (put <= 0) return WriteResult::Gone;
    wrote = size_t(put);
    return WriteResult::Wrote;
}

}  // namespace host::line
