#include "board/web/WebServer.h"

#include <fcntl.h>

#include <chrono>

#include "board/web/HttpSession.h"

namespace board::web {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr int kBacklog = 64;
// Out of descriptors, accepting fails at once; trying again later keeps the loop from spinning.
constexpr auto kAcceptRetry = std::chrono::milliseconds(250);

// Asio opens and accepts sockets without close-on-exec; a door must not
// inherit the listener or another caller's connection.
void KeepFromDoors(int descriptor) { ::fcntl(descriptor, F_SETFD, FD_CLOEXEC); }

std::string ListenFailure(const tcp::endpoint& endpoint, const boost::system::error_code& error) {
    return "cannot listen for web callers on " + endpoint.address().to_string() + ":" +
           std::to_string(endpoint.port()) + ": " + error.message();
}

}  // namespace

WebServer::WebServer(asio::io_context& io, const tcp::endpoint& endpoint, CallDesk& desk,
                     const std::filesystem::path& pageDirectory)
    : acceptor_(io), retry_(io), site_(std::make_shared<Site>(PageFiles(pageDirectory), desk)) {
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
    retry_.cancel();
}

void WebServer::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (error) {
            retry_.expires_after(kAcceptRetry);
            retry_.async_wait([this](boost::system::error_code waited) {
                if (!waited) Accept();
            });
            return;
        }
        KeepFromDoors(socket.native_handle());
        std::make_shared<HttpSession>(std::move(socket), site_)->Start();
        Accept();
    });
}

}  // namespace board::web
