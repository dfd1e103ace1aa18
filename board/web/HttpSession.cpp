#include "board/web/HttpSession.h"

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "board/Addresses.h"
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

// The last of a header the request may hold more than once: the one the proxy
// next to the board wrote.
std::string_view LastHeader(const http::request<http::empty_body>& request, std::string_view name) {
    std::string_view last;
    for (auto [at, end] = request.equal_range(beast::string_view(name.data(), name.size())); at != end; ++at)
        last = std::string_view(at->value().data(), at->value().size());
    return last;
}

Caller PeerOf(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return {{}, "unknown"};
    return {peer.address(), AddressText(peer)};
}

// One pass that holds both the proxy's connection and its caller's place.
ConnectionPass Both(ConnectionPass first, ConnectionPass second) {
    return std::make_shared<std::pair<ConnectionPass, ConnectionPass>>(std::move(first), std::move(second));
}

// A year, renewed by every answer (RFC 6797 section 6.1.1).
constexpr const char* kStrictTransport = "max-age=31536000";

// Short texts for refusals; a browser shows them as the page.
std::string_view ReasonText(http::status status) {
    switch (status) {
        case http::status::bad_request: return "Bad request\n";
        case http::status::forbidden: return "This page may not open a call on this board\n";
        case http::status::not_found: return "Not found\n";
        case http::status::method_not_allowed: return "Only GET and HEAD are served here\n";
        case http::status::misdirected_request: return "This board answers only to its own address\n";
        case http::status::service_unavailable: return "The board is not taking calls\n";
        case http::status::too_many_requests: return "The board takes no more connections from your address now\n";
        default: return "";
    }
}

}  // namespace

template <class Stream>
HttpSession<Stream>::HttpSession(Stream stream, SiteHandle site, ConnectionPass pass)
    : onLoopback_(ArrivedOnLoopback(beast::get_lowest_layer(stream).socket())),
      stream_(std::move(stream)),
      site_(std::move(site)),
      pass_(std::move(pass)),
      caller_(PeerOf(beast::get_lowest_layer(stream_).socket())),
      https_(site_->tls) {}

template <class Stream>
void HttpSession<Stream>::Start() {
    ReadRequest();
}

template <class Stream>
void HttpSession<Stream>::ReadRequest() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(0);
    // The whole request, not each piece of it: a client that sends a byte now and then is no reason to wait longer.
    beast::get_lowest_layer(stream_).expires_after(site_->requestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, size_t) { self->OnRequest(error); });
}

template <class Stream>
void HttpSession<Stream>::OnRequest(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == boost::asio::error::connection_reset || error == boost::asio::error::operation_aborted ||
        error == boost::asio::ssl::error::stream_truncated)  // gone without TLS's goodbye
        return Close();
    // Anything the parser refuses (not HTTP, headers too long, a body, a broken
    // line) is a bad request, and the connection ends with the answer.
    if (error) return Answer(http::status::bad_request, {}, AfterAnswer::Close);
    const Request& request = parser_->get();
    std::string_view host = HeaderOf(request, http::field::host);
    if (request.count(http::field::host) != 1 || !HostIsWellFormed(host))
        return Answer(http::status::bad_request, {}, AfterAnswer::Close);
    if (site_->proxied) {
        if (!TakeForwarded(request)) return;
    } else {
        if (onLoopback_ && !HostNamesLoopback(host))
            return Answer(http::status::misdirected_request, {}, AfterAnswer::Close);
        host_ = host;
    }
    Route(request);
}

// Behind the sysop's proxy every request names its caller: the last address in
// X-Forwarded-For is the one the proxy saw (any before it came from the
// client), X-Forwarded-Proto the scheme of the caller's browser, and
// X-Forwarded-Host (or Host as the proxy passes it) the name it used. A
// request without X-Forwarded-For did not come through the proxy. False once
// refused.
template <class Stream>
bool HttpSession<Stream>::TakeForwarded(const Request& request) {
    forwarded_.reset();
    std::optional<boost::asio::ip::address> caller = LastForwardedAddress(LastHeader(request, "X-Forwarded-For"));
    std::string_view host = LastListed(LastHeader(request, "X-Forwarded-Host"));
    if (host.empty()) host = HeaderOf(request, http::field::host);
    std::string_view scheme = LastListed(LastHeader(request, "X-Forwarded-Proto"));
    if (!caller || !HostIsWellFormed(host)) {
        Answer(http::status::bad_request, {}, AfterAnswer::Close);
        return false;
    }
    forwarded_ = site_->admission.AdmitForwarded(*caller);
    if (!forwarded_) {
        Answer(http::status::too_many_requests, {}, AfterAnswer::Close);
        return false;
    }
    caller_ = {*caller, AddressText(*caller)};
    host_ = host;
    https_ = scheme.empty() ? site_->tls : scheme == "https";
    return true;
}

template <class Stream>
void HttpSession<Stream>::Route(const Request& request) {
    std::string_view host = host_;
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

template <class Stream>
void HttpSession<Stream>::OpenLine(const Request& request) {
    std::string_view host = host_;
    // Browsers always send Origin; a client without one is no page of another
    // site, and could forge the header anyway.
    if (request.count(http::field::origin) != 0 && !OriginMatchesHost(HeaderOf(request, http::field::origin), host))
        return Answer(http::status::forbidden, host, AfterAnswer::Close);
    if (!site_->takingCalls) return Answer(http::status::service_unavailable, host, AfterAnswer::Close);
    beast::get_lowest_layer(stream_).expires_never();
    ConnectionPass pass = forwarded_ ? Both(std::move(pass_), std::move(forwarded_)) : std::move(pass_);
    std::make_shared<WebLine<Stream>>(std::move(stream_), site_, std::move(pass), caller_)->Start(request);
}

template <class Stream>
void HttpSession<Stream>::Answer(http::status status, std::string_view host, AfterAnswer after, const PageFile* file) {
    response_.emplace(status, parser_->get().version());
    Response& response = *response_;
    response.set(http::field::server, kServerName);
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (!host.empty()) response.set("Content-Security-Policy", ContentSecurityPolicy(host));
    if (https_) response.set(http::field::strict_transport_security, kStrictTransport);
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
    beast::get_lowest_layer(stream_).expires_after(kAnswerTimeout);
    http::async_write(stream_, response, [self = this->shared_from_this(), after](beast::error_code error, size_t) {
        self->OnAnswered(error, after);
    });
}

template <class Stream>
void HttpSession<Stream>::OnAnswered(beast::error_code error, AfterAnswer after) {
    response_.reset();
    if (error || after == AfterAnswer::Close) return Close();
    ReadRequest();
}

// What the client still sends is read and dropped for a moment before the
// socket closes: closing with unread input makes the kernel reset the
// connection, and the client may lose the answer with it (RFC 9112 section 9.6).
template <class Stream>
void HttpSession<Stream>::Close() {
    beast::error_code ignored;
    beast::tcp_stream& tcp = beast::get_lowest_layer(stream_);
    tcp.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    tcp.expires_after(kLingerTime);
    Drain(0);
}

template <class Stream>
void HttpSession<Stream>::Drain(size_t drained) {
    beast::get_lowest_layer(stream_).async_read_some(
        boost::asio::buffer(discard_), [self = this->shared_from_this(), drained](beast::error_code error, size_t bytes) {
            if (error || drained + bytes > kLingerLimit) return beast::get_lowest_layer(self->stream_).close();
            self->Drain(drained + bytes);
        });
}

template class HttpSession<PlainStream>;
template class HttpSession<TlsStream>;

}  // namespace board::web
