/*
 * Takes connections on the sysop's port and turns each into a SysopSession, after a TLS handshake
 * when there is a certificate. The constructor loads the page, opens the port, reads the password
 * and starts accepting, in that order; a page or port that fails ends it there, with the reason in
 * Failure(). Accept starts itself again after each connection, and Serve counts the connection in
 * open_. Sessions share site_ and that count by shared_ptr, so both can outlive the server.
 */
#include "board/sysop/SysopServer.h"

#include <fcntl.h>

#include "board/Addresses.h"
#include "board/sysop/PasswordFile.h"
#include "board/sysop/SysopSession.h"
#include "board/web/PageFiles.h"

namespace board::sysop {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

constexpr int kBacklog = 16;

}  // namespace

SysopServer::SysopServer(asio::io_context& io, const tcp::endpoint& endpoint, const SysopSettings& settings,
                         const RecentCalls& calls, NodesSource nodes, CallLog& log,
                         const std::filesystem::path& pageDirectory)
    : acceptor_(io),
      pause_(io, log, "sysop"),
      passwordFile_(settings.passwordFile),
      tls_(settings.tls),
      site_(std::make_shared<SysopSite>(web::PageFiles(kSysopPage, pageDirectory), settings.idle, calls,
                                        std::move(nodes), settings.doorFolder, settings.requestTime, log)),
      open_(std::make_shared<int>(0)),
      log_(log) {
    site_->tls = tls_ != nullptr;
    if (!site_->page.Failure().empty()) {
        failure_ = site_->page.Failure();
        return;
    }
    boost::system::error_code error;
    OpenAcceptor(acceptor_, ListenAt{endpoint}, kBacklog, error);
    if (error) {
        failure_ = "cannot serve the sysop's page on " + AddressText(endpoint) + ": " + error.message();
        // The reason is already in failure_ by now, since close overwrites error.
        acceptor_.close(error);
        return;
    }
    ReadPassword();
    Accept();
}

SysopServer::~SysopServer() { Stop(); }

tcp::endpoint SysopServer::LocalEndpoint() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

void SysopServer::ReadPassword() {
    PasswordRead read = ReadPasswordFile(passwordFile_);
    // Also true when a hash that was set is gone now: the sessions begun under it end as well. The
    // same hash read again keeps them and logs nothing.
    if (read.hash != site_->passwordHash) site_->sessions.EndAll();
    if (read.hash && site_->passwordHash && read.hash != site_->passwordHash)
        log_.Board("sysop password changed: every sysop session ended");
    if (read.hash && !site_->passwordHash) {
        log_.Board("sysop page on: the password is read from " + passwordFile_.string());
    } else if (!read.hash && !read.error.empty()) {
        log_.Board("sysop page off: " + read.error, Priority::Warning);
    } else if (!read.hash) {
        log_.Board("sysop page off: no password set (varnoll-board passwd, then SIGHUP)", Priority::Warning);
    }
    // Replaced last, because the tests above compare the new hash with the old one.
    site_->passwordHash = std::move(read.hash);
}

void SysopServer::Stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.Cancel();
}

void SysopServer::Serve(tcp::socket socket) {
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);  // no door may inherit it
    // With 12 places taken the thirteenth connection is dropped unanswered: its socket closes on
    // going out of scope, and the count has not been raised.
    if (*open_ >= kMostConnections) return;
    ++*open_;
    // A shared_ptr runs its deleter even for a null pointer, so the place is given back when the
    // last copy of held goes, however the connection ends.
    std::shared_ptr<void> held(nullptr, [open = open_](void*) { --*open; });
    if (!tls_) {
        std::make_shared<SysopSession<web::PlainStream>>(web::PlainStream(std::move(socket)), site_, std::move(held))
            ->Start();
        return;
    }
    auto stream = std::make_shared<web::TlsStream>(web::PlainStream(std::move(socket)), *tls_);
    beast::get_lowest_layer(*stream).expires_after(site_->requestTime);
    // The handshake holds a place too, and has the request time to finish. The timer is then taken
    // off, and the session sets its own for each read.
    stream->async_handshake(asio::ssl::stream_base::server,
                            [stream, site = site_, held = std::move(held)](beast::error_code error) mutable {
                                if (error) return beast::get_lowest_layer(*stream).close();
                                beast::get_lowest_layer(*stream).expires_never();
                                std::make_shared<SysopSession<web::TlsStream>>(std::move(*stream), site,
                                                                               std::move(held))
                                    ->Start();
                            });
}

void SysopServer::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        // The cancelled accept is tested first, so the handler left over from Stop returns without
        // reading a member of a server that may be gone.
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        // On a shortage the pause starts the next accept, not this handler; after other errors it
        // follows at once.
        if (error && AcceptPause::Shortage(error.value())) return pause_.Wait(error.value(), [this] { Accept(); });
        if (!error) {
            pause_.Accepted();
            Serve(std::move(socket));
        }
        Accept();
    });
}

}  // namespace board::sysop
