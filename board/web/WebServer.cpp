#include "board/web/WebServer.h"

#include <fcntl.h>

#include "board/web/HttpSession.h"

namespace board::web {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr int kBacklog = 64;

// Asio opens and accepts sockets without close-on-exec; a door must not
// inherit the listener or another caller's connection.
void KeepFromDoors(int descriptor) { ::fcntl(descriptor, F_SETFD, FD_CLOEXEC); }

std::string ListenFailure(const tcp::endpoint& endpoint, const boost::system::error_code& error) {
    return "cannot listen for web callers on " + endpoint.address().to_string() + ":" +
           std::to_string(endpoint.port()) + ": " + error.message();
}

}  // namespace

WebServer::WebServer(asio::io_context& io, const tcp::endpoint& endpoint, CallDesk& desk, Admission& admission,
                     CallLog& log, std::chrono::seconds requestTime, const std::filesystem::path& pageDirectory)
    : acceptor_(io),
      admission_(admission),
      pause_(io, log, "web"),
      site_(std::make_shared<Site>(PageFiles(pageDirectory), desk, requestTime)) {
    if (!site_->files.Failure().empty()) {
        failure_ = site_->files.Failure();
        return;
    }
    boost::system::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) KeepFromDoors(acceptor_.native_handle());
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(kBacklog, error);
    if (error) {
        failure_ = ListenFailure(endpoint, error);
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
    ConnectionPass pass = admission_.Admit(peer.address(), Listener::Web);
    if (pass) std::make_shared<HttpSession>(std::move(socket), site_, std::move(pass))->Start();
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
