#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/AcceptPause.h"
#include "board/CallLog.h"
#include "board/NodeStatus.h"

// The board's control socket: `varnoll-board status` asks it which caller is
// on which node. It lives in a folder of its own in the board's home (0700,
// the socket 0600), and a client of another user than the board's (root
// aside) is refused by its credentials as well. The folder's lock says a
// board runs in this home: a second one is refused, and the socket a dead
// board left is replaced. A request must come whole within a short time; a
// few clients are served at once.
namespace board {

// Clients served at once, and the doors each of them reads at once: a
// connection for each, so at most this many descriptors beside the listener.
inline constexpr size_t kMostStatusClients = 4;
inline constexpr size_t kDoorsAtOnce = 8;
inline constexpr size_t kStatusDescriptors = kMostStatusClients * (1 + kDoorsAtOnce);

class StatusServer {
public:
    using Snapshot = std::function<std::vector<NodeStatus>()>;
    StatusServer(boost::asio::io_context& io, CallLog& log, Snapshot snapshot);
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;
    ~StatusServer();

    // Takes the home's control folder and listens in it. An empty string, or
    // one line saying why the board must not start.
    std::string Open(const std::filesystem::path& home);
    // The socket's path; empty while it does not listen.
    const std::filesystem::path& Path() const { return path_; }

private:
    struct Shared {
        Snapshot snapshot;
        size_t open = 0;  // clients being served
    };
    std::string Claim(const std::filesystem::path& folder);
    std::string Listen(const std::filesystem::path& path);
    void Accept();

    boost::asio::io_context& io_;
    CallLog& log_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
    AcceptPause pause_;
    std::shared_ptr<Shared> shared_;
    std::filesystem::path path_;
    int lock_ = -1;
};

}  // namespace board
