#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "board/AcceptPause.h"
#include "board/Addresses.h"
#include "board/Admission.h"
#include "board/CallDesk.h"
#include "board/web/PageFiles.h"
#include "board/web/Site.h"
#include "board/web/TlsContext.h"

// The board's web side: `GET /` is a page with a terminal, its assets come from
// the board itself, and `GET /line` is a WebSocket that the desk takes as a
// call, relayed through a socket pair. Each connection passes the admission
// check first and holds its pass until it closes. Everything runs on the
// io_context's one thread.
namespace board::web {

// How browsers reach the port: TLS when a context is given, and whether the
// sysop's reverse proxy stands in front.
struct WebFront {
    TlsContext tls;
    bool proxied = false;
};

class WebServer {
public:
    WebServer(boost::asio::io_context& io, const ListenAt& at, CallDesk& desk, Admission& admission,
              CallLog& log, std::chrono::seconds requestTime, WebFront front = {},
              const std::filesystem::path& pageDirectory = DefaultPageDirectory());
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Why the server does not listen (a missing page file, an address in use);
    // empty while it serves.
    const std::string& Failure() const { return failure_; }
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    // New connections take this certificate and key; those up keep theirs.
    void ReplaceTls(TlsContext tls) { front_.tls = std::move(tls); }
    // For requests that begin from now on.
    void SetRequestTime(std::chrono::seconds limit) { site_->requestTime = limit; }
    // A call whose page drops from now on is held this long for it to come
    // back (0: not at all), and each one that does is counted.
    void HoldDroppedCalls(std::chrono::seconds grace, CallCounts& counts) {
        site_->resumeTime = grace;
        site_->counts = &counts;
    }
    // Stops taking connections and calls; calls already up go on until their door ends.
    void Stop();

private:
    void Accept();
    void Admit(boost::asio::ip::tcp::socket socket);
    void StartTls(boost::asio::ip::tcp::socket socket, ConnectionPass pass);

    boost::asio::ip::tcp::acceptor acceptor_;
    Admission& admission_;
    AcceptPause pause_;
    WebFront front_;
    SiteHandle site_;
    std::string failure_;
};

}  // namespace board::web
