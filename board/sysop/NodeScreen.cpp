#include "board/sysop/NodeScreen.h"

#include <sys/un.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <utility>

#include "board/sysop/KeyNames.h"
#include "board/sysop/PictureFrame.h"
#include "host/monitor/MonitorProtocol.h"

namespace board::sysop {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

// Five pictures a second at most: a thumbnail stays live, and a door drawing
// fast costs the browser no more.
constexpr auto kPictureInterval = std::chrono::milliseconds(200);
// The longest key name is far shorter.
constexpr size_t kMessageLimit = 64;
constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
// How soon a screen that does not change learns that its session has ended.
constexpr auto kSessionLook = std::chrono::seconds(5);

}  // namespace

template <class Stream>
NodeScreen<Stream>::NodeScreen(Stream stream, std::string monitorPath, ConnectionPass pass,
                               LetIn letIn)
    : browser_(std::move(stream)),
      monitor_(browser_.get_executor()),
      pace_(browser_.get_executor()),
      sessionWatch_(browser_.get_executor()),
      monitorPath_(std::move(monitorPath)),
      pass_(std::move(pass)),
      letIn_(std::move(letIn)) {}

template <class Stream>
void NodeScreen<Stream>::Start(const beast::http::request<beast::http::empty_body>& upgrade) {
    browser_.set_option(websocket::stream_base::timeout{kHandshakeTimeout, kIdleTimeout, true});
    browser_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "varnoll-board"); }));
    browser_.read_message_max(kMessageLimit);
    browser_.async_accept(upgrade, [self = this->shared_from_this()](beast::error_code error) { self->OnAccepted(error); });
}

template <class Stream>
void NodeScreen<Stream>::OnAccepted(beast::error_code error) {
    if (error) return;
    if (monitorPath_.size() >= sizeof(sockaddr_un::sun_path)) return End(websocket::close_code::going_away, "no door runs on this node");
    monitor_.async_connect(boost::asio::local::stream_protocol::endpoint(monitorPath_),
                           [self = this->shared_from_this()](beast::error_code error) {
                               if (error) return self->End(websocket::close_code::going_away, "no door runs on this node");
                               self->ReadMonitor();
                               self->ReadBrowser();
                               self->WatchSession();
                           });
}

template <class Stream>
void NodeScreen<Stream>::WatchSession() {
    sessionWatch_.expires_after(kSessionLook);
    sessionWatch_.async_wait([self = this->shared_from_this()](beast::error_code error) {
        if (!error && self->StillLetIn(Passing::Picture)) self->WatchSession();
    });
}

template <class Stream>
void NodeScreen<Stream>::ReadMonitor() {
    monitor_.async_read_some(boost::asio::buffer(fromMonitor_),
                             [self = this->shared_from_this()](beast::error_code error, size_t bytes) {
                                 self->OnMonitorRead(error, bytes);
                             });
}

template <class Stream>
void NodeScreen<Stream>::OnMonitorRead(beast::error_code error, size_t bytes) {
    if (error == boost::asio::error::operation_aborted) return;
    if (error) return End(websocket::close_code::normal, "the call on this node has ended");
    received_.append(fromMonitor_.data(), bytes);
    bool broken = false;
    std::optional<host::ScreenPicture> newest;
    while (auto picture = host::monitor::TakePicture(received_, broken)) newest = std::move(picture);
    if (broken) return End(websocket::close_code::internal_error, "the door sent something that is no picture");
    if (newest) {
        latest_ = PictureFrame(*newest);
        Flush();
    }
    ReadMonitor();
}

// One write at a time: a refusal first, then the newest picture once the
// interval since the last one has passed.
template <class Stream>
void NodeScreen<Stream>::Flush() {
    if (writing_ || ending_) return;
    if (!refusal_.empty()) return Write(true, std::exchange(refusal_, {}));
    if (latest_.empty()) return;
    Clock::time_point due = lastSent_ + kPictureInterval;
    if (Clock::now() >= due) {
        if (!StillLetIn(Passing::Picture)) return;
        lastSent_ = Clock::now();
        return Write(false, std::exchange(latest_, {}));
    }
    if (pacing_) return;
    pacing_ = true;
    pace_.expires_at(due);
    pace_.async_wait([self = this->shared_from_this()](beast::error_code error) {
        self->pacing_ = false;
        if (!error) self->Flush();
    });
}

template <class Stream>
void NodeScreen<Stream>::Write(bool text, std::string bytes) {
    sending_ = std::move(bytes);
    writing_ = true;
    browser_.text(text);
    browser_.async_write(boost::asio::buffer(sending_),
                         [self = this->shared_from_this(), text](beast::error_code error, size_t) {
                             self->writing_ = false;
                             if (error) return self->Leave();
                             if (self->ending_) return self->CloseBrowser();
                             // A refusal held the browser's keys back until it went out.
                             if (text) self->ReadBrowser();
                             self->Flush();
                         });
}

template <class Stream>
void NodeScreen<Stream>::ReadBrowser() {
    browser_.async_read(fromBrowser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
        self->OnBrowserRead(error);
    });
}

// Closed, gone, silent past the idle time or a message too long: the sysop
// has left the node.
template <class Stream>
void NodeScreen<Stream>::OnBrowserRead(beast::error_code error) {
    if (error) return Leave();
    if (!browser_.got_text()) return End(websocket::close_code::unknown_data, "keys come as text frames");
    std::string name = beast::buffers_to_string(fromBrowser_.data());
    fromBrowser_.clear();
    if (!StillLetIn(Passing::Key)) return;
    std::optional<pc::keyboard::Key> key = KeyNamed(name);
    if (!key) {
        refusal_ = "unknown key: " + name;
        return Flush();
    }
    key_ = host::monitor::EncodeKey(*key);
    boost::asio::async_write(monitor_, boost::asio::buffer(key_), [self = this->shared_from_this()](beast::error_code error, size_t) {
        // A door gone is seen by the monitor's read, which closes with the reason.
        if (!error) self->ReadBrowser();
    });
}

// False once the WebSocket is ending for it.
template <class Stream>
bool NodeScreen<Stream>::StillLetIn(Passing passing) {
    if (!letIn_ || letIn_(passing)) return true;
    End(websocket::close_code::policy_error, "the sysop's session has ended");
    return false;
}

template <class Stream>
void NodeScreen<Stream>::End(websocket::close_code code, const char* reason) {
    if (ending_) return;
    ending_ = websocket::close_reason(code, reason);
    if (!writing_) CloseBrowser();
}

template <class Stream>
void NodeScreen<Stream>::CloseBrowser() {
    Leave();
    browser_.async_close(*ending_, [self = this->shared_from_this()](beast::error_code) {});
}

template <class Stream>
void NodeScreen<Stream>::Leave() {
    beast::error_code ignored;
    pace_.cancel();
    sessionWatch_.cancel();
    monitor_.close(ignored);
}

template class NodeScreen<web::PlainStream>;
template class NodeScreen<web::TlsStream>;

}  // namespace board::sysop
