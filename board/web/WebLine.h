#pragma once
#include <array>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <string>

#include "board/Admission.h"
#include "board/web/Site.h"

// One caller on the WebSocket: the desk gets one end of a socket pair as a web
// call, and this relays between the other end and the browser. Door output
// goes out as binary frames (a text frame may not split a UTF-8 sequence, RFC
// 6455 section 8.1); keys come in as text or binary frames. Each direction
// holds one buffer and reads again only once it is passed on, so a caller who
// stops reading holds the door back instead of growing the board.
namespace board::web {

class WebLine : public std::enable_shared_from_this<WebLine> {
public:
    WebLine(boost::beast::tcp_stream stream, SiteHandle site, ConnectionPass pass);
    void Start(const boost::beast::http::request<boost::beast::http::empty_body>& upgrade);

private:
    void OnAccepted(boost::beast::error_code error);
    bool HandOver();
    void ReadDoor();
    void OnDoorRead(boost::beast::error_code error, size_t bytes);
    void ReadBrowser();
    void OnBrowserRead(boost::beast::error_code error);
    void HangUp();

    boost::beast::websocket::stream<boost::beast::tcp_stream> browser_;
    boost::asio::local::stream_protocol::socket door_;
    SiteHandle site_;
    ConnectionPass pass_;
    boost::asio::ip::address peer_;
    std::string address_;
    std::array<char, 4096> fromDoor_{};
    boost::beast::flat_buffer fromBrowser_;
};

}  // namespace board::web
