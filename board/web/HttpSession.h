#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/span_body.hpp>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "board/Admission.h"
#include "board/web/Site.h"

// One browser connection while it speaks HTTP: requests read with bounded
// headers and no body, answered from the page's fixed files, refused with a
// status, or handed to a WebLine when it asks for the call's WebSocket.
namespace board::web {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, SiteHandle site, ConnectionPass pass);
    void Start();

private:
    using Request = boost::beast::http::request<boost::beast::http::empty_body>;
    using Response = boost::beast::http::response<boost::beast::http::span_body<const char>>;
    enum class AfterAnswer { KeepOpen, Close };

    void ReadRequest();
    void OnRequest(boost::beast::error_code error);
    void Route(const Request& request);
    void OpenLine(const Request& request);
    void Answer(boost::beast::http::status status, std::string_view host, AfterAnswer after,
                const PageFile* file = nullptr);
    void OnAnswered(boost::beast::error_code error, AfterAnswer after);
    void Close();
    void Drain(size_t drained);

    bool onLoopback_;  // reached on a loopback address: only loopback names are this board
    boost::beast::tcp_stream stream_;
    SiteHandle site_;
    ConnectionPass pass_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    std::optional<Response> response_;
    std::array<char, 4096> discard_{};
};

}  // namespace board::web
