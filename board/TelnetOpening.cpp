#include "board/TelnetOpening.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "host/line/TerminalTypes.h"

namespace board {

namespace asio = boost::asio;
using host::line::CharsetChoice;

CallerTerminal TerminalOf(const host::line::TelnetProtocol& protocol) {
    CallerTerminal terminal{protocol.TerminalType(), protocol.Window().columns, protocol.Window().rows,
                            CharsetChoice::Auto};
    if (auto charset = host::line::CharsetOfTerminal(terminal.type))
        terminal.charset = *charset == host::line::Charset::Utf8 ? CharsetChoice::Utf8 : CharsetChoice::Cp437;
    return terminal;
}

std::chrono::microseconds FirstAnswerPatience(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    std::chrono::microseconds floor = kFirstAnswerFloor;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return floor;
    std::chrono::microseconds roundTrips(int64_t(info.tcpi_rtt) * kRoundTripsToWait);
    return std::clamp<std::chrono::microseconds>(roundTrips, floor, kTellingPatience);
}

TelnetOpening::TelnetOpening(asio::io_context& io, IncomingCall call, CallDesk& desk,
                             std::shared_ptr<const bool> taking)
    : call_(std::move(call)),
      desk_(desk),
      taking_(std::move(taking)),
      socket_(io),
      patience_(io),
      connected_(std::chrono::steady_clock::now()) {}

void TelnetOpening::Start() {
    // The door's line offers the rest itself as it comes up; a client that
    // agreed to these already answers nothing when it asks them again.
    std::string questions = protocol_.AskTerminal();
    // A fresh socket's buffer takes the questions whole.
    ssize_t ignored = send(call_.fd, questions.data(), questions.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    socket_.assign(call_.fd);
    patience_.expires_after(FirstAnswerPatience(call_.fd));
    patience_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error) self->TimeUp();
    });
    AwaitAnswer();
}

void TelnetOpening::AwaitAnswer() {
    socket_.async_wait(asio::posix::descriptor_base::wait_read,
                       [self = shared_from_this()](const boost::system::error_code& error) {
                           if (!error && !self->done_) self->Read();
                       });
}

// Peeked first, so that only the commands at the front are taken.
void TelnetOpening::Read() {
    char buffer[512];
    ssize_t peeked = recv(call_.fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EINTR)) return CallerLeft();
    if (peeked < 0) return AwaitAnswer();
    size_t commands = protocol_.CommandBytes(std::string_view(buffer, size_t(peeked)));
    if (commands == 0) return HandOver();  // the caller types already: the door takes it from here
    ssize_t taken = recv(call_.fd, buffer, commands, MSG_DONTWAIT);
    if (taken <= 0) return CallerLeft();
    host::line::ReceivedBytes data;
    std::string replies;
    protocol_.Receive(std::string_view(buffer, size_t(taken)), data, replies);
    ssize_t ignored = send(call_.fd, replies.data(), replies.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    if (Settled()) return HandOver();
    // Once the client speaks telnet, it has the rest of the telling time.
    if (patience_.expiry() < connected_ + kTellingPatience) {
        patience_.expires_at(connected_ + kTellingPatience);
        patience_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->TimeUp();
        });
    }
    AwaitAnswer();
}

void TelnetOpening::TimeUp() {
    if (!done_) HandOver();
}

bool TelnetOpening::Settled() const { return protocol_.TerminalTypeSettled() && protocol_.WindowSettled(); }

void TelnetOpening::HandOver() {
    if (done_) return;
    if (!*taking_) return CallerLeft();
    done_ = true;
    patience_.cancel();
    socket_.release();
    call_.terminal = TerminalOf(protocol_);
    desk_.TakeCall(call_);
}

void TelnetOpening::CallerLeft() {
    if (done_) return;
    done_ = true;
    patience_.cancel();
    socket_.release();
    close(call_.fd);
}

}  // namespace board
