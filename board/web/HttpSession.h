#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "board/Admission.h"
#include "board/web/Site.h"

// One browser connection while it speaks HTTP: requests read with bounded
// headers and no body, answered from the page's fixed files, refused with a
// status, or handed to a WebLine when it asks for the call's WebSocket. The
// stream is the plain TCP one or TLS over it.
namespace board::web {

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream stream, SiteHandle site, ConnectionPass pass);
    void Start();

private:
    using Request = boost::beast::http::request<boost::beast::http::empty_body>;
    using Response = boost::beast::http::response<boost::beast::http::span_body<const char>>;
    enum class AfterAnswer { KeepOpen, Close };

    void ReadRequest();
    void OnRequest(boost::beast::error_code error);
    bool TakeForwarded(const Request& request);
    void Route(const Request& request);
    void OpenLine(const Request& request);
    void Answer(boost::beast::http::status status, std::string_view host, AfterAnswer after,
                const PageFile* file = nullptr);
    void OnAnswered(boost::beast::error_code error, AfterAnswer after);
    void Close();
    void Drain(size_t drained);

    bool onLoopback_;  // reached on a loopback address: only loopback names are this board
    Stream stream_;
    SiteHandle site_;
    ConnectionPass pass_;
    Caller caller_;           // the socket's peer, or the forwarded caller of this request
    ConnectionPass forwarded_;  // the forwarded caller's admission, while its request lasts
    std::string host_;        // the name the caller's browser used: Host, or the one the proxy forwarded
    bool https_ = false;      // the caller's browser is on https
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    std::optional<Response> response_;
    std::array<char, 4096> discard_{};
};

extern template class HttpSession<PlainStream>;
extern template class HttpSession<TlsStream>;

}  // namespace board::web
