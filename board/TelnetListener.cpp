#include "board/TelnetListener.h"

#include <unistd.h>

#include "board/Addresses.h"
#include "board/TelnetOpening.h"

namespace board {

namespace asio = boost::asio;
using asio::ip::tcp;

TelnetListener::TelnetListener(asio::io_context& io, CallDesk& desk, Admission& admission, CallLog& log)
    : io_(io), acceptor_(io, log, "telnet"), desk_(desk), admission_(admission) {}

std::string TelnetListener::Listen(const Endpoint& at) {
    return acceptor_.Listen("--telnet", at, [this](int descriptor, const tcp::endpoint& peer) { Take(descriptor, peer); });
}

std::string TelnetListener::Adopt(int descriptor) {
    return acceptor_.Adopt("the passed telnet socket", descriptor,
                           [this](int call, const tcp::endpoint& peer) { Take(call, peer); });
}

void TelnetListener::Close() {
    *taking_ = false;
    acceptor_.Close();
}

void TelnetListener::Take(int descriptor, const tcp::endpoint& peer) {
    ConnectionPass pass = admission_.Admit(peer.address(), Listener::Telnet);
    if (!pass) {
        close(descriptor);
        return;
    }
    IncomingCall call{descriptor, AddressText(peer), CallKind::Telnet, "", {}, peer.address(), pass};
    std::make_shared<TelnetOpening>(io_, std::move(call), desk_, taking_)->Start();
}

}  // namespace board
