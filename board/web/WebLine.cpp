#include "board/web/WebLine.h"

#include <sys/socket.h>

#include <boost/asio/write.hpp>
#include <chrono>

#include "board/Addresses.h"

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

WebLine::WebLine(beast::tcp_stream stream, SiteHandle site, ConnectionPass pass)
    : browser_(std::move(stream)), door_(browser_.get_executor()), site_(std::move(site)), pass_(std::move(pass)) {
    beast::error_code error;
    auto peer = beast::get_lowest_layer(browser_).socket().remote_endpoint(error);
    address_ = error ? "unknown" : AddressText(peer);
    if (!error) peer_ = peer.address();
}

void WebLine::Start(const beast::http::request<beast::http::empty_body>& upgrade) {
    browser_.set_option(websocket::stream_base::timeout{kHandshakeTimeout, kIdleTimeout, true});
    browser_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "varnoll-board"); }));
    browser_.read_message_max(kMessageLimit);
    browser_.binary(true);
    browser_.async_accept(upgrade, [self = shared_from_this()](beast::error_code error) { self->OnAccepted(error); });
}

void WebLine::OnAccepted(beast::error_code error) {
    if (error) return;
    // The board may have begun to stop during the handshake.
    if (!site_->takingCalls) {
        browser_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
        return;
    }
    if (!HandOver()) {
        browser_.async_close(websocket::close_code::internal_error, [self = shared_from_this()](beast::error_code) {});
        return;
    }
    ReadDoor();
    ReadBrowser();
}

// Both ends close-on-exec: the desk clears it on the one end its door inherits.
bool WebLine::HandOver() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    door_.assign(boost::asio::local::stream_protocol(), ends[0]);
    site_->desk.TakeCall({ends[1], address_, CallKind::Web, "", {}, peer_, nullptr});
    return true;
}

void WebLine::ReadDoor() {
    door_.async_read_some(boost::asio::buffer(fromDoor_), [self = shared_from_this()](beast::error_code error,
                                                                                     size_t bytes) {
        self->OnDoorRead(error, bytes);
    });
}

void WebLine::OnDoorRead(beast::error_code error, size_t bytes) {
    if (error) {
        // The door ended (or the caller left first and the end is closed).
        if (error != boost::asio::error::operation_aborted && browser_.is_open())
            browser_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
        return;
    }
    browser_.async_write(boost::asio::buffer(fromDoor_.data(), bytes),
                         [self = shared_from_this()](beast::error_code error, size_t) {
                             if (error) return self->HangUp();
                             self->ReadDoor();
                         });
}

void WebLine::ReadBrowser() {
    browser_.async_read(fromBrowser_, [self = shared_from_this()](beast::error_code error, size_t) {
        self->OnBrowserRead(error);
    });
}

void WebLine::OnBrowserRead(beast::error_code error) {
    // Closed, gone, silent past the idle time, a message too big or a text
    // frame that is not UTF-8: the call is over, and the door sees the carrier drop.
    if (error) return HangUp();
    boost::asio::async_write(door_, fromBrowser_.data(), [self = shared_from_this()](beast::error_code error, size_t) {
        if (error) return self->HangUp();
        self->fromBrowser_.clear();
        self->ReadBrowser();
    });
}

void WebLine::HangUp() {
    if (!door_.is_open()) return;
    beast::error_code ignored;
    door_.shutdown(boost::asio::local::stream_protocol::socket::shutdown_both, ignored);
    door_.close(ignored);
}

}  // namespace board::web
