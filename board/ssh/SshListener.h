#pragma once
#include <libssh/server.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "board/Admission.h"
#include "board/BoardOptions.h"
#include "board/CallAcceptor.h"
#include "board/CallDesk.h"
#include "board/ssh/HostKeys.h"
#include "board/ssh/SshCall.h"

// --ssh: SSH callers accepted on the board's loop and let through the
// admission check, each connection then on a thread of its own (libssh's
// calls block) until its call ends. A call that reaches a shell is handed to
// the desk on the loop, as a web call is.
namespace board::ssh {

struct SshSettings {
    std::filesystem::path home;          // where the host keys are kept
    std::filesystem::path passwordFile;  // empty: the open door
    std::chrono::seconds loginTime{30};  // from connecting to the shell
    int startups = 10;                   // connections at once not yet at a door
};

class SshListener {
public:
    SshListener(boost::asio::io_context& io, CallDesk& desk, Admission& admission, CallLog& log);
    ~SshListener();
    SshListener(const SshListener&) = delete;
    SshListener& operator=(const SshListener&) = delete;

    // An empty string, or one line saying why SSH cannot be offered.
    std::string Listen(const Endpoint& at, const SshSettings& settings);
    // The same for a listening socket the service manager passed.
    std::string Adopt(int descriptor, const SshSettings& settings);
    boost::asio::ip::tcp::endpoint Bound() const { return acceptor_.Bound(); }
    // "ED25519 SHA256:..., RSA SHA256:..." for the start-up line.
    std::string Fingerprints() const;
    // No more callers; connections that have not reached a door are cut.
    void Close();

private:
    struct Connection {
        explicit Connection(boost::asio::io_context& io) : loginTime(io) {}
        std::unique_ptr<SshCall> call;
        ConnectionPass pass;  // given back on the loop, when the connection is reaped
        std::thread thread;
        boost::asio::steady_timer loginTime;
        bool ended = false;  // set on the loop once the thread is done
    };

    std::string Prepare(const SshSettings& settings);
    std::string OpenBind();
    void Take(int descriptor, const boost::asio::ip::tcp::endpoint& peer);
    void Begin(int descriptor, const boost::asio::ip::tcp::endpoint& peer, ConnectionPass pass);
    int NotAtDoor() const;
    void Reap();

    boost::asio::io_context& io_;
    CallDesk& desk_;
    Admission& admission_;
    CallAcceptor acceptor_;
    SshSettings settings_;
    LoginRules rules_;
    HostKeys keys_;
    ssh_bind bind_ = nullptr;
    std::list<std::shared_ptr<Connection>> connections_;  // touched on the loop only
};

}  // namespace board::ssh
