#include "board/web/HttpSession.h"

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "board/web/RequestChecks.h"
#include "board/web/WebLine.h"

namespace board::web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// A browser's request for the page is well under this; a longer one is refused.
constexpr size_t kHeaderLimit = 8192;
// An answer the client does not take in this time closes the connection.
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
// How long, and how much, a closing connection's unread input is taken.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerLimit = 65536;
constexpr const char* kServerName = "varnoll-board";
constexpr std::string_view kLinePath = "/line";

std::string_view PathOf(beast::string_view target) {
    std::string_view path(target.data(), target.size());
    return path.substr(0, path.find('?'));
}

std::string_view HeaderOf(const http::request<http::empty_body>& request, http::field field) {
    auto value = request[field];
    return {value.data(), value.size()};
}

bool ArrivedOnLoopback(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint local = socket.local_endpoint(error);
    return !error && local.address().is_loopback();
}

// Short texts for refusals; a browser shows them as the page.
std::string_view ReasonText(http::status status) {
    switch (status) {
        case http::status::bad_request: return "Bad request\n";
        case http::status::forbidden: return "This page may not open a call on this board\n";
        case http::status::not_found: return "Not found\n";
        case http::status::method_not_allowed: return "Only GET and HEAD are served here\n";
        case http::status::misdirected_request: return "This board answers only to its own address\n";
        case http::status::service_unavailable: return "The board is not taking calls\n";
        default: return "";
    }
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, SiteHandle site, ConnectionPass pass)
    : onLoopback_(ArrivedOnLoopback(socket)),
      stream_(std::move(socket)),
      site_(std::move(site)),
      pass_(std::move(pass)) {}

void HttpSession::Start() { ReadRequest(); }

void HttpSession::ReadRequest() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(0);
    // The whole request, not each piece of it: a client that sends a byte now and then is no reason to wait longer.
    stream_.expires_after(site_->requestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) { self->OnRequest(error); });
}

void HttpSession::OnRequest(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == boost::asio::error::connection_reset || error == boost::asio::error::operation_aborted)
        return Close();
    // Anything the parser refuses (not HTTP, headers too long, a body, a broken
    // line) is a bad request, and the connection ends with the answer.
    if (error) return Answer(http::status::bad_request, {}, AfterAnswer::Close);
    const Request& request = parser_->get();
    std::string_view host = HeaderOf(request, http::field::host);
    if (request.count(http::field::host) != 1 || !HostIsWellFormed(host))
        return Answer(http::status::bad_request, {}, AfterAnswer::Close);
    if (onLoopback_ && !HostNamesLoopback(host))
        return Answer(http::status::misdirected_request, {}, AfterAnswer::Close);
    Route(request);
}

void HttpSession::Route(const Request& request) {
    std::string_view host = HeaderOf(request, http::field::host);
    std::string_view path = PathOf(request.target());
    AfterAnswer after = request.keep_alive() ? AfterAnswer::KeepOpen : AfterAnswer::Close;
    if (path == kLinePath) {
        if (!beast::websocket::is_upgrade(request)) return Answer(http::status::bad_request, host, AfterAnswer::Close);
        return OpenLine(request);
    }
    const PageFile* file = site_->files.Find(path);
    if (!file) return Answer(http::status::not_found, host, after);
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        return Answer(http::status::method_not_allowed, host, after);
    Answer(http::status::ok, host, after, file);
}

void HttpSession::OpenLine(const Request& request) {
    std::string_view host = HeaderOf(request, http::field::host);
    // Browsers always send Origin; a client without one is no page of another
    // site, and could forge the header anyway.
    if (request.count(http::field::origin) != 0 && !OriginMatchesHost(HeaderOf(request, http::field::origin), host))
        return Answer(http::status::forbidden, host, AfterAnswer::Close);
    if (!site_->takingCalls) return Answer(http::status::service_unavailable, host, AfterAnswer::Close);
    stream_.expires_never();
    std::make_shared<WebLine>(std::move(stream_), site_, std::move(pass_))->Start(request);
}

void HttpSession::Answer(http::status status, std::string_view host, AfterAnswer after, const PageFile* file) {
    response_.emplace(status, parser_->get().version());
    Response& response = *response_;
    response.set(http::field::server, kServerName);
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (!host.empty()) response.set("Content-Security-Policy", ContentSecurityPolicy(host));
    if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
    if (file) {
        response.set(http::field::content_type, file->contentType);
        response.body() = {file->bytes.data(), file->bytes.size()};
    } else {
        std::string_view text = ReasonText(status);
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = {text.data(), text.size()};
    }
    response.keep_alive(after == AfterAnswer::KeepOpen);
    response.prepare_payload();
    if (parser_->get().method() == http::verb::head) response.body() = {};  // the length stays as GET's
    stream_.expires_after(kAnswerTimeout);
    http::async_write(stream_, response, [self = shared_from_this(), after](beast::error_code error, size_t) {
        self->OnAnswered(error, after);
    });
}

void HttpSession::OnAnswered(beast::error_code error, AfterAnswer after) {
    response_.reset();
    if (error || after == AfterAnswer::Close) return Close();
    ReadRequest();
}

// What the client still sends is read and dropped for a moment before the
// socket closes: closing with unread input makes the kernel reset the
// connection, and the client may lose the answer with it (RFC 9112 section 9.6).
void HttpSession::Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    Drain(0);
}

void HttpSession::Drain(size_t drained) {
    stream_.async_read_some(boost::asio::buffer(discard_),
                            [self = shared_from_this(), drained](beast::error_code error, size_t bytes) {
                                if (error || drained + bytes > kLingerLimit) return self->stream_.close();
                                self->Drain(drained + bytes);
                            });
}

}  // namespace board::web
