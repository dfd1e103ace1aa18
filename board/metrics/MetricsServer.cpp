#include "board/metrics/MetricsServer.h"

#include <fcntl.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "board/Addresses.h"
#include "board/web/RequestChecks.h"

namespace board {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr int kBacklog = 8;
constexpr int kMostConnections = 4;
constexpr size_t kHeaderLimit = 8192;
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";

// One scrape: a request read, one answer, then the connection closes; a
// scraper opens another for its next scrape.
class MetricsSession : public std::enable_shared_from_this<MetricsSession> {
public:
    MetricsSession(tcp::socket socket, std::shared_ptr<void> held, MetricsServer::Page page,
                   std::chrono::seconds requestTime)
        : stream_(std::move(socket)), held_(std::move(held)), page_(std::move(page)), requestTime_(requestTime) {}

    // A page of another site whose name was pointed at 127.0.0.1 (DNS
    // rebinding) must not read the figures in a visitor's browser.
    bool NamesThisBoard() const {
        boost::system::error_code error;
        auto local = stream_.socket().local_endpoint(error);
        if (error || !local.address().is_loopback()) return true;
        auto host = parser_.get()[http::field::host];
        return web::HostNamesLoopback({host.data(), host.size()});
    }

    void Start() {
        parser_.header_limit(kHeaderLimit);
        parser_.body_limit(0);
        stream_.expires_after(requestTime_);
        http::async_read(stream_, buffer_, parser_, [self = shared_from_this()](beast::error_code error, size_t) {
            self->OnRequest(error);
        });
    }

private:
    void OnRequest(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout) return stream_.close();
        if (error) return Answer(http::status::bad_request, "Bad request\n", "text/plain; charset=utf-8");
        const auto& request = parser_.get();
        if (!NamesThisBoard())
            return Answer(http::status::misdirected_request, "This board answers only to its own address\n",
                          "text/plain; charset=utf-8");
        std::string_view target(request.target().data(), request.target().size());
        if (target.substr(0, target.find('?')) != "/metrics")
            return Answer(http::status::not_found, "Not found\n", "text/plain; charset=utf-8");
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return Answer(http::status::method_not_allowed, "Only GET and HEAD are served here\n",
                          "text/plain; charset=utf-8");
        Answer(http::status::ok, page_(), kExpositionType);
    }

    void Answer(http::status status, std::string body, const char* type) {
        response_.result(status);
        response_.version(parser_.get().version() ? parser_.get().version() : 11);
        response_.set(http::field::server, "varnoll-board");
        response_.set(http::field::content_type, type);
        if (status == http::status::method_not_allowed) response_.set(http::field::allow, "GET, HEAD");
        response_.body() = std::move(body);
        response_.keep_alive(false);
        response_.prepare_payload();
        if (parser_.get().method() == http::verb::head) response_.body().clear();  // the length stays as GET's
        stream_.expires_after(kAnswerTimeout);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->stream_.close();
        });
    }

    beast::tcp_stream stream_;
    std::shared_ptr<void> held_;  // the connection's place among the few served at once
    MetricsServer::Page page_;
    std::chrono::seconds requestTime_;
    beast::flat_buffer buffer_;
    http::request_parser<http::empty_body> parser_;
    http::response<http::string_body> response_;
};

}  // namespace

MetricsServer::MetricsServer(asio::io_context& io, const tcp::endpoint& endpoint, Page page,
                             std::chrono::seconds requestTime, CallLog& log)
    : acceptor_(io),
      pause_(io, log, "metrics"),
      shared_(std::make_shared<Shared>(Shared{std::move(page), requestTime})) {
    boost::system::error_code error;
    OpenAcceptor(acceptor_, endpoint, kBacklog, error);
    if (error) {
        failure_ = "cannot serve metrics on " + endpoint.address().to_string() + ":" +
                   std::to_string(endpoint.port()) + ": " + error.message();
        acceptor_.close(error);
        return;
    }
    Accept();
}

tcp::endpoint MetricsServer::LocalEndpoint() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error);
}

void MetricsServer::Stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.Cancel();
}

void MetricsServer::Accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (error && AcceptPause::Shortage(error.value())) return pause_.Wait(error.value(), [this] { Accept(); });
        if (!error) pause_.Accepted();
        if (!error && shared_->open < kMostConnections) {
            ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
            ++shared_->open;
            std::shared_ptr<void> held(nullptr, [shared = shared_](void*) { --shared->open; });
            std::make_shared<MetricsSession>(std::move(socket), std::move(held), shared_->page,
                                             shared_->requestTime)
                ->Start();
        }
        Accept();
    });
}

}  // namespace board
