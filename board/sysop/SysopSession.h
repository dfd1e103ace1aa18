#pragma once
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/sysop/SysopAnswers.h"
#include "board/sysop/SysopSite.h"
#include "board/web/HttpSession.h"

// One connection to the sysop's port while it speaks HTTP (plain, or TLS with
// the web's certificate): the page's files for anyone, the login, and behind
// it the nodes, the calls and the applications. A request is whole within the
// request time, its headers and body bounded; the Host must name this board
// as on the callers' page. Only a logged-in session's cookie reaches the data;
// every POST but the login carries the session's forgery token in
// X-Sysop-Token, and no POST comes from another site's page (Origin,
// Sec-Fetch-Site). A WebSocket upgrade passes the same cookie and an Origin of
// this host before it is handed on.
namespace board::sysop {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

template <class Stream>
class SysopSession : public std::enable_shared_from_this<SysopSession<Stream>> {
public:
    SysopSession(Stream stream, SysopSiteHandle site, std::shared_ptr<void> held);
    void Start();

private:
    void ReadRequest();
    void OnRequest(boost::beast::error_code error);
    void Route(const Request& request);
    void RouteSignedIn(const Request& request, const Session& session);
    void LogIn(const Request& request);
    void OnChecked(bool matches);
    void Upgrade(const Request& request);
    bool FromThisSite(const Request& request) const;
    std::optional<Session> SessionOf(const Request& request);
    void Send(Answer answer);
    void SendFile(const web::PageFile& file);
    void OnSent(boost::beast::error_code error, bool close);
    void Close();

    bool onLoopback_;
    Stream stream_;
    SysopSiteHandle site_;
    std::shared_ptr<void> held_;  // the connection's place among the few served at once
    boost::asio::ip::address peer_;
    std::string host_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::optional<boost::beast::http::response<boost::beast::http::string_body>> response_;
};

extern template class SysopSession<web::PlainStream>;
extern template class SysopSession<web::TlsStream>;

}  // namespace board::sysop
