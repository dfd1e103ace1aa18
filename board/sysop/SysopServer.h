#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "board/AcceptPause.h"
#include "board/CallLog.h"
#include "board/sysop/SysopSite.h"
#include "board/web/TlsContext.h"

// `--sysop`: the sysop's page on the board's loop, on its own port (https
// with the web's certificate when the board has one). A few connections at
// once at most, so a browser gone wrong cannot take the descriptors the
// nodes need. Without a password file it answers only that none is set.
namespace board::sysop {

struct SysopSettings {
    std::filesystem::path passwordFile;
    std::filesystem::path doorFolder;
    std::chrono::minutes idle{30};
    std::chrono::seconds requestTime{5};
    web::TlsContext tls;  // null: plain HTTP
};

class SysopServer {
public:
    SysopServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                const SysopSettings& settings, const RecentCalls& calls, NodesSource nodes, CallLog& log,
                const std::filesystem::path& pageDirectory = DefaultSysopPageDirectory());
    ~SysopServer();
    SysopServer(const SysopServer&) = delete;
    SysopServer& operator=(const SysopServer&) = delete;

    const std::string& Failure() const { return failure_; }
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    // The password file read again (at start and on SIGHUP): one line in the
    // board's log when there is none or it cannot be used; a changed password
    // ends every session.
    void ReadPassword();
    void ReplaceTls(web::TlsContext tls) { tls_ = std::move(tls); }
    void SetIdle(std::chrono::minutes idle) { site_->sessions.SetIdle(idle); }
    void SetRequestTime(std::chrono::seconds limit) { site_->requestTime = limit; }
    void Stop();

private:
    void Accept();
    void Serve(boost::asio::ip::tcp::socket socket);

    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptPause pause_;
    std::filesystem::path passwordFile_;
    web::TlsContext tls_;
    SysopSiteHandle site_;
    std::shared_ptr<int> open_;  // connections being served
    CallLog& log_;
    std::string failure_;
};

}  // namespace board::sysop
