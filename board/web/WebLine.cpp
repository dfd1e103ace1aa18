#include "board/web/WebLine.h"

#include <sys/socket.h>

#include <boost/asio/write.hpp>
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

}  // namespace

template <class Stream>
WebLine<Stream>::WebLine(Stream stream, SiteHandle site, ConnectionPass pass, Caller caller)
    : browser_(std::move(stream)),
      door_(browser_.get_executor()),
      site_(std::move(site)),
      pass_(std::move(pass)),
      caller_(std::move(caller)) {}

template <class Stream>
void WebLine<Stream>::Start(const beast::http::request<beast::http::empty_body>& upgrade) {
    browser_.set_option(websocket::stream_base::timeout{kHandshakeTimeout, kIdleTimeout, true});
    browser_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "varnoll-board"); }));
    browser_.read_message_max(kMessageLimit);
    browser_.binary(true);
    browser_.async_accept(upgrade, [self = this->shared_from_this()](beast::error_code error) { self->OnAccepted(error); });
}

template <class Stream>
void WebLine<Stream>::OnAccepted(beast::error_code error) {
    if (error) return;
    // The board may have begun to stop during the handshake.
    if (!site_->takingCalls) {
        browser_.async_close(websocket::close_code::going_away, [self = this->shared_from_this()](beast::error_code) {});
        return;
    }
    if (!HandOver()) {
        browser_.async_close(websocket::close_code::internal_error, [self = this->shared_from_this()](beast::error_code) {});
        return;
    }
    ReadDoor();
    ReadBrowser();
}

// Both ends close-on-exec: the desk clears it on the one end its door inherits.
template <class Stream>
bool WebLine<Stream>::HandOver() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    door_.assign(boost::asio::local::stream_protocol(), ends[0]);
    site_->desk.TakeCall({ends[1], caller_.text, CallKind::Web, "", {}, caller_.address, nullptr});
    return true;
}

template <class Stream>
void WebLine<Stream>::ReadDoor() {
    door_.async_read_some(boost::asio::buffer(fromDoor_), [self = this->shared_from_this()](beast::error_code error,
                                                                                     size_t bytes) {
        self->OnDoorRead(error, bytes);
    });
}

template <class Stream>
void WebLine<Stream>::OnDoorRead(beast::error_code error, size_t bytes) {
    if (error) {
        // The door ended (or the caller left first and the end is closed).
        if (error != boost::asio::error::operation_aborted && browser_.is_open())
            browser_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](beast::error_code) {});
        return;
    }
    browser_.async_write(boost::asio::buffer(fromDoor_.data(), bytes),
                         [self = this->shared_from_this()](beast::error_code error, size_t) {
                             if (error) return self->HangUp();
                             self->ReadDoor();
                         });
}

template <class Stream>
void WebLine<Stream>::ReadBrowser() {
    browser_.async_read(fromBrowser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
        self->OnBrowserRead(error);
    });
}

template <class Stream>
void WebLine<Stream>::OnBrowserRead(beast::error_code error) {
    // Closed, gone, silent past the idle time, a message too big or a text
    // frame that is not UTF-8: the call is over, and the door sees the carrier drop.
    if (error) return HangUp();
    boost::asio::async_write(door_, fromBrowser_.data(), [self = this->shared_from_this()](beast::error_code error, size_t) {
        if (error) return self->HangUp();
        self->fromBrowser_.clear();
        self->ReadBrowser();
    });
}

template <class Stream>
void WebLine<Stream>::HangUp() {
    if (!door_.is_open()) return;
    beast::error_code ignored;
    door_.shutdown(boost::asio::local::stream_protocol::socket::shutdown_both, ignored);
    door_.close(ignored);
}

template class WebLine<beast::tcp_stream>;
template class WebLine<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace board::web
