#pragma once
#include <array>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "board/Admission.h"
#include "board/web/HttpSession.h"

// One node's screen on the sysop's page: a WebSocket relayed to the node's
// door through its monitor socket. The door's pictures go to the browser as
// binary frames (board/sysop/PictureFrame.h), at most a few a second: when
// the screen changes faster, the latest picture wins. The monitor is always
// read, and only the newest picture is kept, so a slow browser neither holds
// the door back nor makes the board grow. Keys come from the browser as text
// frames, each one key's name (board/sysop/KeyNames.h), and reach the door as
// its local keyboard's; a name no key has is answered with a text frame
// "unknown key: NAME" and goes no further. The door's end closes the
// WebSocket with a reason; the browser's leaving closes the monitor's socket.
// `letIn`, asked before each key and each picture and every few seconds
// besides (a screen that does not change must still end with its session),
// ends the WebSocket once it says no: the sysop's session has ended.
namespace board::sysop {

// What the screen is about to pass on when it asks: a key is the sysop's use
// of the session, a picture is not.
enum class Passing { Key, Picture };
using LetIn = std::function<bool(Passing)>;

template <class Stream>
class NodeScreen : public std::enable_shared_from_this<NodeScreen<Stream>> {
public:
    NodeScreen(Stream stream, std::string monitorPath, ConnectionPass pass = {}, LetIn letIn = {});
    void Start(const boost::beast::http::request<boost::beast::http::empty_body>& upgrade);

private:
    void OnAccepted(boost::beast::error_code error);
    void ReadMonitor();
    void OnMonitorRead(boost::beast::error_code error, size_t bytes);
    void Flush();
    void Write(bool text, std::string bytes);
    void ReadBrowser();
    void OnBrowserRead(boost::beast::error_code error);
    bool StillLetIn(Passing passing);
    void WatchSession();
    void End(boost::beast::websocket::close_code code, const char* reason);
    void CloseBrowser();
    void Leave();

    boost::beast::websocket::stream<Stream> browser_;
    boost::asio::local::stream_protocol::socket monitor_;
    boost::asio::steady_timer pace_;
    boost::asio::steady_timer sessionWatch_;
    std::string monitorPath_;
    ConnectionPass pass_;
    LetIn letIn_;
    std::array<char, 16384> fromMonitor_{};
    std::string received_;  // the monitor's bytes not yet a whole picture
    std::string latest_;    // the newest picture's frame, not yet sent
    std::string refusal_;   // the answer to an unknown key, not yet sent
    std::string sending_;
    bool writing_ = false;
    bool pacing_ = false;
    std::chrono::steady_clock::time_point lastSent_{};
    std::optional<boost::beast::websocket::close_reason> ending_;  // closes once the write in flight is done
    boost::beast::flat_buffer fromBrowser_;
    std::string key_;
};

extern template class NodeScreen<web::PlainStream>;
extern template class NodeScreen<web::TlsStream>;

}  // namespace board::sysop
