#include "board/web/WebServer.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/write.hpp>

#include "board/web/HttpSession.h"

namespace board::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

constexpr int kBacklog = 64;

// Asio opens and accepts sockets without close-on-exec; a door must not
// inherit the listener or another caller's connection.
void KeepFromDoors(int descriptor) { ::fcntl(descriptor, F_SETFD, FD_CLOEXEC); }

// A browser that speaks plain HTTP to the TLS port gets told so in plain
// text instead of a TLS alert it cannot show.
constexpr std::string_view kPlainOnTls =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 40\r\n"
    "Connection: close\r\n\r\nThis port speaks https: use https:// .\r\n";

bool SpokePlainHttp(const boost::system::error_code& error) {
    return error.category() == asio::error::get_ssl_category() && ERR_GET_REASON(error.value()) == SSL_R_HTTP_REQUEST;
}

std::string ListenFailure(const tcp::endpoint& endpoint, const boost::system::error_code& error) {
    return "cannot listen for web callers on " + endpoint.address().to_string() + ":" +
           std::to_string(endpoint.port()) + ": " + error.message();
}

}  // namespace

WebServer::WebServer(asio::io_context& io, const ListenAt& at, CallDesk& desk, Admission& admission,
                     CallLog& log, std::chrono::seconds requestTime, WebFront front,
                     const std::filesystem::path& pageDirectory)
    : acceptor_(io),
      admission_(admission),
      pause_(io, log, "web"),
      front_(std::move(front)),
      site_(std::make_shared<Site>(PageFiles(kCallersPage, pageDirectory, " (run scripts/install-deps)"), desk, admission, requestTime)) {
    site_->tls = front_.tls != nullptr;
    site_->proxied = front_.proxied;
    site_->log = &log;
    if (!site_->files.Failure().empty()) {
        failure_ = site_->files.Failure();
        return;
    }
    boost::system::error_code error;
    OpenAcceptor(acceptor_, at, kBacklog, error);
    if (error) {
        failure_ = at.passed >= 0 ? "the passed web socket " + std::to_string(at.passed) + ": " + error.message()
                                  : ListenFailure(at.endpoint, error);
        acceptor_.close(error);
        return;
    }
    Accept();
}

WebServer::~WebServer() { Stop(); }

tcp::endpoint WebServer::LocalEndpoint() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

void WebServer::Stop() {
    site_->takingCalls = false;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.Cancel();
}

void WebServer::Admit(tcp::socket socket) {
    KeepFromDoors(socket.native_handle());
    pause_.Accepted();
    boost::system::error_code error;
    tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return;  // gone already
    ConnectionPass pass = admission_.Admit(peer.address(), front_.proxied ? Listener::Proxy : Listener::Web);
    if (!pass) return;
    if (front_.tls) return StartTls(std::move(socket), std::move(pass));
    std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), site_, std::move(pass))->Start();
}

// The handshake must be done within the request time, as a request must.
// OpenSSL's connection holds its own reference to the context it began with,
// so a context replaced on SIGHUP lives on with the calls that use it.
void WebServer::StartTls(tcp::socket socket, ConnectionPass pass) {
    auto stream = std::make_shared<TlsStream>(PlainStream(std::move(socket)), *front_.tls);
    beast::get_lowest_layer(*stream).expires_after(site_->requestTime);
    stream->async_handshake(asio::ssl::stream_base::server, [stream, site = site_,
                                                             pass = std::move(pass)](beast::error_code error) mutable {
        PlainStream& tcp = beast::get_lowest_layer(*stream);
        if (error && SpokePlainHttp(error))
            return asio::async_write(tcp, asio::buffer(kPlainOnTls), [stream](beast::error_code, size_t) {
                beast::get_lowest_layer(*stream).close();
            });
        if (error) return tcp.close();
        tcp.expires_never();
        std::make_shared<HttpSession<TlsStream>>(std::move(*stream), site, std::move(pass))->Start();
    });
}

void WebServer::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (error && AcceptPause::Shortage(error.value())) return pause_.Wait(error.value(), [this] { Accept(); });
        if (!error) Admit(std::move(socket));
        Accept();
    });
}

}  // namespace board::web
