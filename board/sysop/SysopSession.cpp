/*
 * Speaks HTTP on one connection: reads a request, checks its Host, routes it, writes one answer
 * and reads again while the connection is kept. The loop runs through ReadRequest, OnRequest,
 * Route, Send and OnSent, and each pending operation holds the session by shared_ptr, so the
 * session goes when none is left. A login leaves the loop for the checker's thread and comes back
 * through OnChecked; an upgrade leaves for good, its stream moving to a NodeScreen. The shared
 * site's counters, sessions and throttle are used on the board's loop, without locks here.
 */
#include "board/sysop/SysopSession.h"

#include <sodium.h>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>

#include "board/Addresses.h"
#include "board/DenyList.h"
#include "board/sysop/NodeRoute.h"
#include "board/sysop/NodeScreen.h"
#include "board/sysop/PasswordFile.h"
#include "board/web/RequestChecks.h"

namespace board::sysop {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using nlohmann::json;

constexpr size_t kHeaderLimit = 8192;
// A login or a mark with its note; nothing the page sends is longer.
constexpr size_t kBodyLimit = 16 * 1024;
constexpr size_t kLongestPassword = 1024;
// Logins waiting for their password's check, of every address together.
constexpr int kMostChecksWaiting = 4;
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
constexpr const char* kCookie = "varnoll_sysop";
constexpr const char* kTokenHeader = "X-Sysop-Token";
// The page's own refreshes say so: they do not keep an idle session up.
constexpr const char* kRefreshHeader = "X-Sysop-Refresh";
constexpr std::string_view kApplicationPrefix = "/applications/";

std::string_view Text(beast::string_view text) { return {text.data(), text.size()}; }

// The target without its query: "/nodes.json?x=1" gives "/nodes.json". Without a '?' find returns
// npos and substr keeps the whole target. The view points into the request and must not outlive
// it.
std::string_view PathOf(const Request& request) {
    std::string_view target = Text(request.target());
    return target.substr(0, target.find('?'));
}

// The value of one cookie in the request's Cookie header (RFC 6265 section 5.4).
std::string CookieValue(const Request& request, std::string_view name) {
    std::string_view cookies = Text(request[http::field::cookie]);
    while (!cookies.empty()) {
        size_t end = cookies.find(';');
        std::string_view pair = cookies.substr(0, end);
        // The last pair needs its own case: npos + 1 wraps to 0, which would keep the same text
        // and loop for ever.
        cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
        while (pair.starts_with(' ')) pair.remove_prefix(1);
        // The '=' must follow the name directly, so a cookie "varnoll_sysop2=x" is not taken for
        // "varnoll_sysop". The first match wins.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return "";
}

// Only this board's scripts and styles, none inline, and its own WebSockets.
std::string SysopPolicy(std::string_view host) {
    // The host goes into a header as the client sent it, so it must have passed HostIsWellFormed;
    // host_ is set only after that.
    std::string sockets = "ws://" + std::string(host) + " wss://" + std::string(host);
    return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self' " + sockets +
           "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// An empty value makes the cookie that deletes the session's: Max-Age=0 has the browser drop it at
// once. Secure is added only with TLS, as a browser does not return such a cookie over plain HTTP.
// HttpOnly hides the id from scripts, so the page gets its token in JSON instead.
std::string SessionCookie(const std::string& value, bool secure) {
    std::string cookie = std::string(kCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (value.empty()) cookie += "; Max-Age=0";
    return secure ? cookie + "; Secure" : cookie;
}

Answer TextAnswer(http::status status, std::string text) {
    return {status, "text/plain; charset=utf-8", std::move(text), {}};
}

// HEAD is routed as GET; Send drops the body at the end.
bool IsGet(const Request& request) {
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

// A peer that is already gone gives a default address here, not an exception.
asio::ip::address PeerOf(const asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
    return error ? asio::ip::address() : Unmapped(peer.address());
}

}  // namespace

// The order of the members matters: onLoopback_ is declared before stream_ and reads the parameter
// before it is moved from, while peer_ comes after and must read the member.
template <class Stream>
SysopSession<Stream>::SysopSession(Stream stream, SysopSiteHandle site, std::shared_ptr<void> held)
    : onLoopback_(web::ArrivedOnLoopback(beast::get_lowest_layer(stream).socket())),
      stream_(std::move(stream)),
      site_(std::move(site)),
      held_(std::move(held)),
      peer_(PeerOf(beast::get_lowest_layer(stream_).socket())) {}

// Apart from the constructor because ReadRequest calls shared_from_this, which needs a shared_ptr
// to own the session already.
template <class Stream>
void SysopSession<Stream>::Start() {
    ReadRequest();
}

template <class Stream>
void SysopSession<Stream>::ReadRequest() {
    // A Beast parser reads one message, so each request gets a new one. That ends the life of the
    // previous Request; buffer_ stays, as it may hold the first bytes of the next.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    // One limit for headers and body together. It also runs while a kept connection waits for its
    // next request, so an idle one is closed after the same time.
    beast::get_lowest_layer(stream_).expires_after(site_->requestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, size_t) { self->OnRequest(error); });
}

template <class Stream>
void SysopSession<Stream>::OnRequest(beast::error_code error) {
    // The peer has gone, the time has run out or the read was cancelled: there is nobody to
    // answer.
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == asio::error::connection_reset || error == asio::error::operation_aborted ||
        error == asio::ssl::error::stream_truncated)
        return Close();
    if (error == http::error::body_limit) return Send(TextAnswer(http::status::payload_too_large, "Too long\n"));
    if (error) return Send(TextAnswer(http::status::bad_request, "Bad request\n"));
    const Request& request = parser_->get();
    std::string_view host = Text(request[http::field::host]);
    if (request.count(http::field::host) != 1 || !web::HostIsWellFormed(host))
        return Send(TextAnswer(http::status::bad_request, "Bad request\n"));
    // A foreign name that resolves to the loopback address brings a browser here with that name as
    // its Host, and is turned away.
    if (onLoopback_ && !web::HostNamesLoopback(host))
        return Send(TextAnswer(http::status::misdirected_request, "This board answers only to its own address\n"));
    host_ = host;
    // Comes before routing, so without a password even the page's files are not served, and LogIn
    // may dereference the hash.
    if (!site_->passwordHash)
        return Send(TextAnswer(http::status::service_unavailable,
                               "No sysop password is set: run varnoll-board passwd, then send the board SIGHUP\n"));
    Route(request);
}

template <class Stream>
void SysopSession<Stream>::Route(const Request& request) {
    std::string_view path = PathOf(request);
    // Tested before the files and the login, so an upgrade on whatever path meets the checks in
    // Upgrade.
    if (beast::websocket::is_upgrade(request)) return Upgrade(request);
    if (const web::PageFile* file = site_->page.Find(path)) {
        if (!IsGet(request)) return Send(ErrorAnswer(http::status::method_not_allowed, "only GET here"));
        return SendFile(*file);
    }
    if (path == "/login") {
        if (request.method() != http::verb::post)
            return Send(ErrorAnswer(http::status::method_not_allowed, "only POST here"));
        return LogIn(request);
    }
    // From here on a session is needed. Looking it up counts as the sysop's use unless the request
    // says it is a refresh, even for /session.
    std::optional<Session> session = SessionOf(request);
    // The page asks at its start whether it is logged in: not knowing is no fault.
    if (path == "/session" && IsGet(request))
        return Send({http::status::ok, "application/json",
                     json{{"token", session ? json(session->token) : json()}}.dump(), {}});
    if (!session) return Send(ErrorAnswer(http::status::unauthorized, "log in first"));
    // The cookie alone is not enough for a change, since the browser adds it by itself; the token
    // has to be put in by the page's script.
    if (request.method() == http::verb::post) {
        std::string_view token = Text(request[kTokenHeader]);
        if (!FromThisSite(request) || !Sessions::TokenMatches(*session, std::string(token)))
            return Send(ErrorAnswer(http::status::forbidden, "this request did not come from the sysop's page"));
    } else if (!IsGet(request)) {
        return Send(ErrorAnswer(http::status::method_not_allowed, "only GET and POST here"));
    }
    RouteSignedIn(request, *session);
}

template <class Stream>
void SysopSession<Stream>::RouteSignedIn(const Request& request, const Session& session) {
    std::string_view path = PathOf(request);
    bool post = request.method() == http::verb::post;
    const std::filesystem::path& door = site_->doorFolder;
    if (path == "/logout" && post) {
        // The session ends on the board as well as in the browser, so a kept copy of the cookie
        // opens nothing more.
        site_->sessions.End(session.id);
        Answer answer{http::status::ok, "application/json", json{{"loggedOut", true}}.dump(), {}};
        answer.headers.push_back({"Set-Cookie", SessionCookie("", site_->tls)});
        return Send(std::move(answer));
    }
    if (path == "/marks" && post) return Send(MarkAnswer(door, request.body()));
    if (post) return Send(ErrorAnswer(http::status::not_found, "no such thing to change"));
    if (path == "/nodes.json") return Send(NodesAnswer(site_->nodes()));
    if (path == "/calls.json") return Send(CallsAnswer(site_->calls));
    if (path == "/applications.json") return Send(ApplicationsAnswer(door));
    // The rest of the path goes on unchecked by this method: "/applications/12" passes "12", and
    // "/applications/" passes an empty number.
    if (path.starts_with(kApplicationPrefix))
        return Send(ApplicationAnswer(door, path.substr(kApplicationPrefix.size())));
    if (path == "/export.csv") return Send(ExportAnswer(door, ExportFormat::Csv));
    if (path == "/export.json") return Send(ExportAnswer(door, ExportFormat::Json));
    Send(ErrorAnswer(http::status::not_found, "not found"));
}

// The password is checked on the checker's thread; the answer comes back on
// the board's loop.
template <class Stream>
void SysopSession<Stream>::LogIn(const Request& request) {
    if (!FromThisSite(request))
        return Send(ErrorAnswer(http::status::forbidden, "this login did not come from the sysop's page"));
    // Asked before the body is parsed, so an address that must wait takes no place in the
    // checker's queue.
    if (std::chrono::seconds wait = site_->throttle.Wait(peer_); wait.count() > 0) {
        Answer answer = ErrorAnswer(http::status::too_many_requests,
                                    "too many wrong passwords: try again in " + std::to_string(wait.count()) + " s");
        answer.headers.push_back({"Retry-After", std::to_string(wait.count())});
        return Send(std::move(answer));
    }
    json body = json::parse(request.body(), nullptr, false);
    // With exceptions off, parse returns a discarded value for bad JSON. is_object has to come
    // before value, which throws on other types; a missing password becomes null and fails
    // is_string.
    if (body.is_discarded() || !body.is_object() || !body.value("password", json()).is_string())
        return Send(ErrorAnswer(http::status::bad_request, "a login is {password}"));
    std::string password = body["password"];
    if (password.empty() || password.size() > kLongestPassword)
        return Send(ErrorAnswer(http::status::bad_request, "no such password"));
    // The count includes the check under way: with one running and three queued, a fifth login
    // gets 503.
    if (site_->checksWaiting >= kMostChecksWaiting)
        return Send(ErrorAnswer(http::status::service_unavailable, "busy checking other logins: try again"));
    // Raised here and lowered in OnChecked, both on the board's loop, so a plain int will do. Each
    // path from here must reach OnChecked, or the place stays taken.
    ++site_->checksWaiting;
    auto back = stream_.get_executor();
    // The hash is copied, as a SIGHUP may replace the site's while this check waits. The checker's
    // thread works on its own copies and leaves the site's state alone.
    asio::post(site_->checker, [hash = *site_->passwordHash, password = std::move(password), back,
                                self = this->shared_from_this()]() mutable {
        bool matches = PasswordMatches(hash, password);
        // sodium_memzero is not optimised away, as a plain fill just before destruction may be.
        sodium_memzero(password.data(), password.size());
        // The session goes back with the result, so its last copy never ends on this thread.
        asio::post(back, [self = std::move(self), matches] { self->OnChecked(matches); });
    });
}

template <class Stream>
void SysopSession<Stream>::OnChecked(bool matches) {
    // Lowered before the result is looked at, so a refused login gives its place back too.
    --site_->checksWaiting;
    std::string address = AddressText(peer_);
    if (!matches) {
        site_->throttle.Failed(peer_);
        site_->log.Board("sysop login refused from " + address + ": wrong password", Priority::Notice);
        return Send(ErrorAnswer(http::status::unauthorized, "wrong password"));
    }
    site_->throttle.Succeeded(peer_);
    Session session = site_->sessions.Begin();
    site_->log.Board("sysop logged in from " + address);
    Answer answer{http::status::ok, "application/json", json{{"token", session.token}}.dump(), {}};
    // The two halves go separate ways: the id in the cookie, which scripts cannot read, and the
    // token in the body for the page to send back with its POSTs.
    answer.headers.push_back({"Set-Cookie", SessionCookie(session.id, site_->tls)});
    Send(std::move(answer));
}

// A browser always names the page that opens a WebSocket; only this board's
// own, with the sysop's session, may.
template <class Stream>
void SysopSession<Stream>::Upgrade(const Request& request) {
    if (request.count(http::field::origin) != 1 || !web::OriginMatchesHost(Text(request[http::field::origin]), host_))
        return Send(ErrorAnswer(http::status::forbidden, "this page may not open the sysop's WebSocket"));
    std::optional<Session> session = SessionOf(request);
    if (!session) return Send(ErrorAnswer(http::status::unauthorized, "log in first"));
    // Looked up among the nodes as they are now, so a path that matches none of them gets 404.
    std::optional<std::string> monitor = MonitorOfNodePath(PathOf(request), site_->nodes());
    if (!monitor) return Send(ErrorAnswer(http::status::not_found, "no such WebSocket"));
    if (site_->screensOpen >= kMostScreens)
        return Send(ErrorAnswer(http::status::service_unavailable, "too many node screens open at once"));
    // A screen counts among the screens, no longer among the requests.
    ++site_->screensOpen;
    // Assigning drops the old holder, which gives the connection's place back to the server; the
    // new one lowers screensOpen when the screen lets go of it. It keeps the site alive for that.
    held_ = std::shared_ptr<void>(nullptr, [site = site_](void*) { --site->screensOpen; });
    // The request's time limit would otherwise still be running on a stream that is meant to stay
    // open.
    beast::get_lowest_layer(stream_).expires_never();
    // Asks for the session again at each call, so a logout or a changed password also reaches an
    // open screen. Only a key counts as the sysop's use; other passings count as a refresh and do
    // not keep an idle session up.
    auto letIn = [site = site_, id = session->id](Passing passing) {
        return site->sessions.Find(id, passing == Passing::Key ? Sessions::Use::BySysop : Sessions::Use::ByRefresh)
            .has_value();
    };
    // The stream is moved out, so nothing here may read or send after this; the session ends with
    // its last handler. The screen gets its own copy of the headers.
    std::make_shared<NodeScreen<Stream>>(std::move(stream_), *monitor, std::move(held_), std::move(letIn))
        ->Start(http::request<http::empty_body>(request.base()));
}

// A browser names the page a request comes from in Origin, and says whether
// it is this same site in Sec-Fetch-Site; a client that sends neither is no
// other site's page (and can only change something with the token).
template <class Stream>
bool SysopSession<Stream>::FromThisSite(const Request& request) const {
    auto origin = request.find(http::field::origin);
    // A missing Origin passes, but one that is present has to match the Host already checked for
    // this request.
    if (origin != request.end() && !web::OriginMatchesHost(Text(origin->value()), host_)) return false;
    auto site = request.find("Sec-Fetch-Site");
    // Only "same-origin" passes; "same-site", "cross-site" and "none" are refused.
    return site == request.end() || Text(site->value()) == "same-origin";
}

template <class Stream>
std::optional<Session> SysopSession<Stream>::SessionOf(const Request& request) {
    std::string id = CookieValue(request, kCookie);
    if (id.empty()) return std::nullopt;
    // The header's presence is what counts, not its value.
    bool refresh = request.count(kRefreshHeader) != 0;
    return site_->sessions.Find(id, refresh ? Sessions::Use::ByRefresh : Sessions::Use::BySysop);
}

template <class Stream>
void SysopSession<Stream>::SendFile(const web::PageFile& file) {
    // Replaces the no-store that Send sets first: the browser may keep the file but must ask again
    // before using it.
    Answer answer{http::status::ok, file.contentType, file.bytes, {{"Cache-Control", "no-cache"}}};
    Send(std::move(answer));
}

template <class Stream>
void SysopSession<Stream>::Send(Answer answer) {
    // A request that broke off within its headers has no version to go by, so the answer is
    // HTTP/1.1.
    unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    // The connection is kept only after a request read to its end; otherwise what is left of it
    // would be read as the next one. Answers 400 and 413 close it in any case.
    bool keepAlive = parser_ && parser_->is_done() && parser_->get().keep_alive() &&
                     answer.status != http::status::bad_request && answer.status != http::status::payload_too_large;
    // Kept in a member because async_write uses the message until OnSent runs.
    response_.emplace(answer.status, version);
    auto& response = *response_;
    response.set(http::field::server, "varnoll-board");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (!host_.empty()) response.set("Content-Security-Policy", SysopPolicy(host_));
    if (site_->tls) response.set(http::field::strict_transport_security, "max-age=31536000");
    if (answer.status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD, POST");
    // Set after the general headers, so that an answer's own value replaces them.
    for (const auto& [name, value] : answer.headers) response.set(name, value);
    response.set(http::field::content_type, answer.contentType);
    response.body() = std::move(answer.body);
    response.keep_alive(keepAlive);
    response.prepare_payload();
    // Cleared only after prepare_payload has set Content-Length, so HEAD reports the length that
    // GET would send.
    if (parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head) response.body().clear();
    beast::get_lowest_layer(stream_).expires_after(kAnswerTimeout);
    http::async_write(stream_, response, [self = this->shared_from_this(), keepAlive](beast::error_code error, size_t) {
        self->OnSent(error, !keepAlive);
    });
}

template <class Stream>
void SysopSession<Stream>::OnSent(beast::error_code error, bool close) {
    // Frees the answer's body before the connection waits for its next request.
    response_.reset();
    if (error || close) return Close();
    ReadRequest();
}

template <class Stream>
void SysopSession<Stream>::Close() {
    beast::error_code ignored;
    auto& tcp = beast::get_lowest_layer(stream_);
    // Errors are ignored, as the peer may have closed first.
    tcp.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    tcp.close();
}

// The methods' bodies are in this file alone, so both stream types are instantiated here, matching
// the extern declarations in the header; another stream type needs a line in both places.
template class SysopSession<web::PlainStream>;
template class SysopSession<web::TlsStream>;

}  // namespace board::sysop
