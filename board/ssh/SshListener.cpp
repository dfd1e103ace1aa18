#include "board/ssh/SshListener.h"

#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <system_error>

#include "board/Addresses.h"
#include "board/ssh/LoginPassword.h"

namespace board::ssh {

namespace asio = boost::asio;
using asio::ip::tcp;

SshListener::SshListener(asio::io_context& io, CallDesk& desk, Admission& admission, CallLog& log)
    : io_(io), desk_(desk), admission_(admission), acceptor_(io, log, "ssh") {}

SshListener::~SshListener() {
    Close();
    for (auto& connection : connections_) {
        connection->call->Cut();
        if (connection->thread.joinable()) connection->thread.join();
    }
    connections_.clear();
    if (bind_) ssh_bind_free(bind_);
}

std::string SshListener::Listen(const Endpoint& at, const SshSettings& settings) {
    if (std::string fault = Prepare(settings); !fault.empty()) return fault;
    return acceptor_.Listen("--ssh", at, [this](int descriptor, const tcp::endpoint& peer) { Take(descriptor, peer); });
}

std::string SshListener::Adopt(int descriptor, const SshSettings& settings) {
    if (std::string fault = Prepare(settings); !fault.empty()) return fault;
    return acceptor_.Adopt("the passed ssh socket", descriptor,
                           [this](int call, const tcp::endpoint& peer) { Take(call, peer); });
}

// The password, the host keys and libssh's bind, before any caller is taken.
std::string SshListener::Prepare(const SshSettings& settings) {
    settings_ = settings;
    if (!settings.passwordFile.empty()) {
        LoginPassword password = ReadLoginPassword(settings.passwordFile);
        if (!password.error.empty()) return password.error;
        rules_.password = password.password;
    }
    keys_ = PrepareHostKeys(settings.home);
    if (!keys_.error.empty()) return keys_.error;
    return OpenBind();
}

// The keys each session is given; the system's libssh configuration is not
// read, so the board offers the same whatever machine it runs on.
std::string SshListener::OpenBind() {
    ssh_init();
    bind_ = ssh_bind_new();
    if (!bind_) return "--ssh: libssh cannot start";
    bool no = false;
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
    for (const HostKey& key : keys_.keys)
        if (ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_HOSTKEY, key.path.c_str()) != SSH_OK)
            return "--ssh: the host key " + key.path.string() + " cannot be used";
    return "";
}

std::string SshListener::Fingerprints() const {
    std::string text;
    for (const HostKey& key : keys_.keys) text += (text.empty() ? "" : ", ") + key.kind + " " + key.fingerprint;
    return text;
}

void SshListener::Close() {
    acceptor_.Close();
    for (auto& connection : connections_)
        if (!connection->ended) connection->call->CutIfNotAtDoor();
}

void SshListener::Take(int descriptor, const tcp::endpoint& peer) {
    ConnectionPass pass = admission_.Admit(peer.address(), Listener::Ssh);
    Reap();
    // Past the limit a connection is closed at once, before any work is done
    // for it, as sshd's MaxStartups does when full.
    if (!pass || NotAtDoor() >= settings_.startups) {
        close(descriptor);
        return;
    }
    Begin(descriptor, peer, std::move(pass));
}

void SshListener::Begin(int descriptor, const tcp::endpoint& peer, ConnectionPass pass) {
    ssh_session session = ssh_new();
    if (!session || ssh_bind_accept_fd(bind_, session, descriptor) != SSH_OK) {
        if (session) ssh_free(session);
        close(descriptor);
        return;
    }
    auto connection = std::make_shared<Connection>(io_);
    connection->pass = pass;
    // The hand-over runs on the loop, where the desk lives. The connection
    // holds a copy of the pass until it is reaped there, so a pass's last copy
    // never goes on the call's thread.
    auto handOver = [this, address = peer.address(), pass = std::move(pass)](IncomingCall call) {
        call.peer = address;
        call.pass = pass;
        asio::post(io_, [this, call = std::move(call)] { desk_.TakeCall(call); });
    };
    connection->call = std::make_unique<SshCall>(session, AddressText(peer), rules_, handOver);
    connection->loginTime.expires_after(settings_.loginTime);
    connection->loginTime.async_wait([connection](const boost::system::error_code& error) {
        if (!error) connection->call->CutIfNotAtDoor();
    });
    std::weak_ptr<Connection> weak = connection;
    try {
        connection->thread = std::thread([this, call = connection->call.get(), weak] {
            call->Run();
            asio::post(io_, [this, weak] {
                if (auto connection = weak.lock()) {
                    connection->ended = true;
                    connection->loginTime.cancel();
                }
                Reap();
            });
        });
    } catch (const std::system_error&) {
        connection->loginTime.cancel();
        return;  // no thread to be had: the call's end closes the connection
    }
    connections_.push_back(connection);
}

int SshListener::NotAtDoor() const {
    return int(std::count_if(connections_.begin(), connections_.end(), [](const auto& connection) {
        return !connection->ended && !connection->call->AtDoor();
    }));
}

// Threads whose connection is over are joined (they have returned already).
void SshListener::Reap() {
    for (auto at = connections_.begin(); at != connections_.end();) {
        if (!(*at)->ended) {
            ++at;
            continue;
        }
        (*at)->thread.join();
        at = connections_.erase(at);
    }
}

}  // namespace board::ssh
