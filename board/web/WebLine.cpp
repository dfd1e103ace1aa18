#include "board/web/WebLine.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>

namespace board::web {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Keys and pastes: the page sends a long paste in pieces under this.
constexpr size_t kMessageLimit = 16384;
// A ping after 30 s without a frame from the caller keeps proxies that cut
// idle connections at 60 s (nginx's default) from ending the call; a caller
// silent for 60 s, pong included, is gone.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
// A page coming back sends its token at once.
constexpr auto kTokenTimeout = std::chrono::seconds(10);
constexpr std::string_view kResumeQuery = "?resume";

bool AsksToResume(beast::string_view target) {
    std::string_view text(target.data(), target.size());
    size_t query = text.find('?');
    return query != std::string_view::npos && text.substr(query) == kResumeQuery;
}

}  // namespace

template <class Stream>
WebLine<Stream>::WebLine(Stream stream, SiteHandle site, ConnectionPass pass, Caller caller)
    : browser_(std::move(stream)),
      site_(std::move(site)),
      pass_(std::move(pass)),
      caller_(std::move(caller)),
      tokenTime_(browser_.get_executor()) {}

template <class Stream>
void WebLine<Stream>::Start(const beast::http::request<beast::http::empty_body>& upgrade) {
    browser_.set_option(websocket::stream_base::timeout{kHandshakeTimeout, kIdleTimeout, true});
    browser_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "varnoll-board"); }));
    browser_.read_message_max(kMessageLimit);
    bool resume = AsksToResume(upgrade.target());
    browser_.async_accept(upgrade, [self = this->shared_from_this(), resume](beast::error_code error) {
        self->OnAccepted(error, resume);
    });
}

template <class Stream>
void WebLine<Stream>::OnAccepted(beast::error_code error, bool resume) {
    if (error) return;
    // The board may have begun to stop during the handshake.
    if (!site_->takingCalls) return Close(websocket::close_code::going_away);
    if (resume) return ReadToken();
    NewCall();
}

// The token is the connection's first message; the call it names is taken
// up here, and anything else is a new call.
template <class Stream>
void WebLine<Stream>::ReadToken() {
    tokenTime_.expires_after(kTokenTimeout);
    tokenTime_.async_wait([self = this->shared_from_this()](const boost::system::error_code& error) {
        if (!error) self->Close(websocket::close_code::policy_error);
    });
    browser_.async_read(fromBrowser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
        self->tokenTime_.cancel();
        if (error) return;
        std::string token = beast::buffers_to_string(self->fromBrowser_.data());
        self->fromBrowser_.clear();
        std::optional<CallId> id;
        if (token.size() == kTokenLength) id = self->site_->calls.tokens.Take(token, ResumeTokens::Clock::now());
        auto found = id ? self->site_->calls.byId.find(*id) : self->site_->calls.byId.end();
        self->call_ = found != self->site_->calls.byId.end() ? found->second.lock() : nullptr;
        if (!self->call_) return self->NewCall();
        self->call_->Resume(self, self->caller_.text);
        self->ReadBrowser();
    });
}

template <class Stream>
void WebLine<Stream>::NewCall() {
    call_ = std::make_shared<WebCall>(browser_.get_executor(), site_);
    if (!call_->Place(this->shared_from_this(), caller_)) return Close(websocket::close_code::internal_error);
    ReadBrowser();
}

template <class Stream>
void WebLine<Stream>::Send(std::string_view bytes, bool note, std::function<void(bool)> done) {
    if (closing_) return done(false);
    browser_.text(note);
    browser_.async_write(boost::asio::buffer(bytes.data(), bytes.size()),
                         [self = this->shared_from_this(), done = std::move(done)](beast::error_code error, size_t) {
                             done(!error);
                         });
}

template <class Stream>
void WebLine<Stream>::Close(uint16_t code) {
    if (closing_ || !browser_.is_open()) return;
    closing_ = true;
    browser_.async_close(websocket::close_reason(code), [self = this->shared_from_this()](beast::error_code) {});
}

template <class Stream>
void WebLine<Stream>::ReadBrowser() {
    browser_.async_read(fromBrowser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
        self->OnBrowserRead(error);
    });
}

// The page's close frame with a normal closure is its goodbye; so is a
// message too big or a text frame that is not UTF-8, which no page of ours
// sends. Any other end (the connection gone, silent past the idle time) is a
// drop, which the call may outlast.
template <class Stream>
void WebLine<Stream>::OnBrowserRead(beast::error_code error) {
    if (error) {
        bool closedByPage = error == websocket::error::closed;
        bool goodbye = (closedByPage && browser_.reason().code == websocket::close_code::normal) ||
                       error == websocket::error::message_too_big || error == websocket::condition::protocol_violation;
        return call_->BrowserGone(this, goodbye);
    }
    call_->FromBrowser(beast::buffers_to_string(fromBrowser_.data()), [self = this->shared_from_this()](bool ok) {
        if (!ok) return;
        self->fromBrowser_.clear();
        self->ReadBrowser();
    });
}

template class WebLine<beast::tcp_stream>;
template class WebLine<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace board::web
