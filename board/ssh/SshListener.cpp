#include "board/ssh/SshListener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "board/ssh/LoginPassword.h"

namespace board::ssh {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto kAcceptPause = std::chrono::milliseconds(100);

}  // namespace

SshListener::SshListener(asio::io_context& io, CallDesk& desk) : io_(io), desk_(desk), acceptor_(io), pause_(io) {}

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
    settings_ = settings;
    if (!settings.passwordFile.empty()) {
        LoginPassword password = ReadLoginPassword(settings.passwordFile);
        if (!password.error.empty()) return password.error;
        rules_.password = password.password;
    }
    keys_ = PrepareHostKeys(settings.home);
    if (!keys_.error.empty()) return keys_.error;
    if (std::string fault = OpenBind(); !fault.empty()) return fault;

    boost::system::error_code error;
    tcp::endpoint endpoint = ListenEndpoint(at, error);
    if (error) return "--ssh " + at.host + ": not an IP address";
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return "--ssh " + AddressText(endpoint) + ": " + error.message();
    fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
    acceptor_.non_blocking(true, error);
    AwaitCaller();
    return "";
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

tcp::endpoint SshListener::Bound() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

std::string SshListener::Fingerprints() const {
    std::string text;
    for (const HostKey& key : keys_.keys) text += (text.empty() ? "" : ", ") + key.kind + " " + key.fingerprint;
    return text;
}

void SshListener::Close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
    for (auto& connection : connections_)
        if (!connection->ended) connection->call->CutIfNotAtDoor();
}

void SshListener::AwaitCaller() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& error) {
        if (error) return;
        Accept();
        if (!paused_) AwaitCaller();
    });
}

void SshListener::PauseAccepting() {
    paused_ = true;
    pause_.expires_after(kAcceptPause);
    pause_.async_wait([this](const boost::system::error_code& error) {
        paused_ = false;
        if (!error) AwaitCaller();
    });
}

void SshListener::Accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int descriptor = accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (descriptor < 0) {
        // Out of descriptors or memory: the caller waits in the backlog
        // while the board catches its breath, instead of a loop that spins.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) PauseAccepting();
        return;
    }
    tcp::endpoint endpoint;
    size_t size = std::min<size_t>(length, endpoint.capacity());
    std::memcpy(endpoint.data(), &peer, size);
    endpoint.resize(size);
    Reap();
    // Past the limit a connection is closed at once, before any work is done
    // for it, as sshd's MaxStartups does when full.
    if (NotAtDoor() >= settings_.startups) {
        close(descriptor);
        return;
    }
    Begin(descriptor, AddressText(endpoint));
}

void SshListener::Begin(int descriptor, const std::string& address) {
    ssh_session session = ssh_new();
    if (!session || ssh_bind_accept_fd(bind_, session, descriptor) != SSH_OK) {
        if (session) ssh_free(session);
        close(descriptor);
        return;
    }
    auto connection = std::make_shared<Connection>(io_);
    // The hand-over runs on the loop, where the desk lives.
    auto handOver = [this](IncomingCall call) { asio::post(io_, [this, call] { desk_.TakeCall(call); }); };
    connection->call = std::make_unique<SshCall>(session, address, rules_, handOver);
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
