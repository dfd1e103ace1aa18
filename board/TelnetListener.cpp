#include "board/TelnetListener.h"

#include <unistd.h>

#include <cerrno>

#include "board/CallAcceptor.h"
#include "board/TelnetOpening.h"

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

TelnetListener::TelnetListener(asio::io_context& io, CallDesk& desk, Admission& admission, CallLog& log)
    : io_(io), acceptor_(io), desk_(desk), admission_(admission), pause_(io, log, "telnet") {}

std::string TelnetListener::Listen(const Endpoint& at) {
    if (std::string fault = ListenForCalls(acceptor_, "--telnet", at); !fault.empty()) return fault;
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
    pause_.Cancel();
}

void TelnetListener::AwaitCaller() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& error) {
        if (error) return;  // closed
        Accept();
    });
}

void TelnetListener::Accept() {
    AcceptedCall accepted = AcceptCall(acceptor_);
    if (accepted.fd < 0 && AcceptPause::Shortage(errno)) return pause_.Wait(errno, [this] { AwaitCaller(); });
    AwaitCaller();
    if (accepted.fd < 0) return;  // the caller went away before we looked
    pause_.Accepted();
    ConnectionPass pass = admission_.Admit(accepted.peer.address(), Listener::Telnet);
    if (!pass) {
        close(accepted.fd);
        return;
    }
    IncomingCall call{accepted.fd, AddressText(accepted.peer), CallKind::Telnet, "", {}, accepted.peer.address(), pass};
    std::make_shared<TelnetOpening>(io_, std::move(call), desk_, taking_)->Start();
}

}  // namespace board
