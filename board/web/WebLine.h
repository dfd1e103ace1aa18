#pragma once
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <string>

#include "board/Admission.h"
#include "board/web/Site.h"
#include "board/web/WebCall.h"

// One of the page's connections on the WebSocket, for a new call or, at
// /line?resume, for the call whose token is its first message (a token that
// is no good gets a new call). Door output goes out as binary frames (a text
// frame may not split a UTF-8 sequence, RFC 6455 section 8.1), the line's own
// notes as text frames; keys come in as text or binary frames, one message at
// a time, read again once the door's end took it.
namespace board::web {

template <class Stream>
class WebLine : public BrowserLink, public std::enable_shared_from_this<WebLine<Stream>> {
public:
    WebLine(Stream stream, SiteHandle site, ConnectionPass pass, Caller caller);
    void Start(const boost::beast::http::request<boost::beast::http::empty_body>& upgrade);

    void Send(std::string_view bytes, bool note, std::function<void(bool)> done) override;
    void Close(uint16_t code) override;

private:
    void OnAccepted(boost::beast::error_code error, bool resume);
    void ReadToken();
    void NewCall();
    void ReadBrowser();
    void OnBrowserRead(boost::beast::error_code error);

    boost::beast::websocket::stream<Stream> browser_;
    SiteHandle site_;
    ConnectionPass pass_;
    Caller caller_;
    std::shared_ptr<WebCall> call_;
    boost::asio::steady_timer tokenTime_;
    boost::beast::flat_buffer fromBrowser_;
    bool closing_ = false;
};

extern template class WebLine<boost::beast::tcp_stream>;
extern template class WebLine<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

}  // namespace board::web
