// The web server's HTTP side against raw requests: the page and its fixed
// files, and a refusal with the right status for everything else, on one
// server that keeps serving after each of them.
#include "board/web/WebServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
// GCC 12 with the sanitizers sees Beast's response parser read an optional
// it has not set (its content length); the parser sets it before every read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#pragma GCC diagnostic pop

#include "fixtures/WebBoard.h"

namespace {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

// A read that fails leaves status at 0, so a connection dropped without an answer fails each
// comparison with an expected status instead of passing unnoticed.
struct Answer {
    int status = 0;  // 0: no answer came
    http::response<http::string_body> response;
};

// A desk that must never be reached by these requests.
class CountingDesk : public board::CallDesk {
public:
    // The desk owns the descriptor it is handed, so it closes it here; a call that does come
    // through is counted without leaking a socket.
    void TakeCall(board::IncomingCall call) override {
        ::close(call.fd);
        ++calls;
    }
    int calls = 0;
};

class WebServerRequests : public testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so a board that could not start
    // gives its own reason once rather than a row of failed connections.
    void SetUp() override { ASSERT_EQ(board_.Failure(), ""); }

    // The port is asked of the running board, so the value matches whichever one it listens on.
    // The refusal cases show that a Host header with another name gets 421 even when its port is
    // right, so ordinary requests have to use this one.
    std::string Host() const { return "127.0.0.1:" + std::to_string(board_.Port()); }

    // The raw bytes on a fresh connection, its answers to be read within a time limit.
    tcp::socket Send(boost::asio::io_context& io, const std::string& bytes) {
        // The socket goes on using the caller's io_context after it is returned, so io must
        // outlive it. Callers therefore declare io before the socket, and destruction in reverse
        // order does the rest.
        tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), board_.Port()});
        timeval limit{10, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        boost::asio::write(socket, boost::asio::buffer(bytes));
        return socket;
    }
    // The raw bytes on a fresh connection, and the board's answer to them.
    Answer Exchange(const std::string& bytes) {
        boost::asio::io_context io;
        tcp::socket socket = Send(io, bytes);
        Answer answer;
        // Bytes read beyond the first answer stay in this local buffer and vanish with it. Tests
        // that expect two answers on a connection call Send and keep a buffer of their own.
        boost::beast::flat_buffer buffer;
        boost::beast::error_code error;
        // The overload with an error code is used because a server that closes without answering
        // is a result to report here, not an exception.
        http::read(socket, buffer, answer.response, error);
        if (!error) answer.status = int(answer.response.result_int());
        return answer;
    }
    // The last line break ends the header block, so each line passed in headers must bring its own
    // "\r\n".
    Answer Get(const std::string& target, const std::string& headers = "") {
        return Exchange("GET " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + headers + "\r\n");
    }
    // Everything an upgrade needs except the key is fixed here. Callers add the key and, where
    // wanted, an Origin through extra, each line with its own "\r\n"; leaving the key out is
    // itself one of the refusal cases.
    std::string Upgrade(const std::string& extra) const {
        return "GET /line HTTP/1.1\r\nHost: " + Host() +
               "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
    }

    // The board is built on a reference to the desk, so desk_ must be declared first: members are
    // constructed in this order and destroyed in reverse, which keeps the desk alive as long as
    // the board.
    CountingDesk desk_;
    WebBoard board_{desk_};
};

TEST_F(WebServerRequests, ThePageAndItsOwnFilesAreServed) {
    struct Case {
        const char* target;
        const char* contentType;
        const char* contains;
    };
    // The second entry asks for the page with a query, which must not keep the target from
    // matching "/".
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "<div id=\"terminal\">"},
        {"/?from=menu", "text/html; charset=utf-8", "<div id=\"terminal\">"},
        {"/page.js", "text/javascript; charset=utf-8", "new WebSocket"},
        {"/page.css", "text/css; charset=utf-8", "@font-face"},
        {"/xterm.mjs", "text/javascript; charset=utf-8", "export{"},
        {"/xterm.css", "text/css; charset=utf-8", ".xterm"},
        {"/addon-webgl.mjs", "text/javascript; charset=utf-8", "WebglAddon"},
        {"/DejaVuSansMono.ttf", "font/ttf", ""},
    };
    for (const Case& c : cases) {
        Answer answer = Get(c.target);
        EXPECT_EQ(answer.status, 200) << c.target;
        EXPECT_EQ(answer.response[http::field::content_type], c.contentType) << c.target;
        EXPECT_NE(answer.response.body().find(c.contains), std::string::npos) << c.target;
        // A file served with the right status and type but hardly any content fails here.
        EXPECT_GT(answer.response.body().size(), 100u) << c.target;
    }
}

// HEAD and GET are sent in one write on one connection. If the server sent the style sheet after
// the HEAD headers, the second read would start in the middle of it and could not parse a 404.
TEST_F(WebServerRequests, HeadGivesTheHeadersOfGetWithoutTheBody) {
    std::string bytes = "HEAD /page.css HTTP/1.1\r\nHost: " + Host() + "\r\n\r\nGET /missing HTTP/1.1\r\nHost: " + Host() +
                        "\r\n\r\n";
    boost::asio::io_context io;
    tcp::socket socket = Send(io, bytes);
    boost::beast::flat_buffer buffer;
    // A parser is needed instead of a plain response because skip must be set before the read;
    // without it the read would wait for as many body bytes as Content-Length announces.
    http::response_parser<http::string_body> head;
    head.skip(true);  // a HEAD answer's length is the body GET would have
    http::read(socket, buffer, head);
    http::response<http::string_body> next;
    http::read(socket, buffer, next);
    EXPECT_EQ(head.get().result_int(), 200u);
    EXPECT_EQ(head.get()[http::field::content_length], std::to_string(Get("/page.css").response.body().size()));
    EXPECT_EQ(next.result_int(), 404u) << "the next answer follows the headers at once";
}

TEST_F(WebServerRequests, EveryAnswerCarriesAPolicyForTheBoardsOwnFilesOnly) {
    Answer answer = Get("/");
    ASSERT_EQ(answer.status, 200);
    std::string policy(answer.response["Content-Security-Policy"]);
    for (const std::string& directive : std::vector<std::string>
         {"default-src 'none'", "script-src 'self'", "style-src 'self' 'unsafe-inline'", "font-src 'self'",
          "connect-src 'self' ws://" + Host() + " wss://" + Host(), "frame-ancestors 'none'", "base-uri 'none'"})
        EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in " << policy;
    EXPECT_EQ(answer.response["X-Content-Type-Options"], "nosniff");
    EXPECT_NE(Get("/missing").response["Content-Security-Policy"], "") << "refusals too";
}

TEST_F(WebServerRequests, OneConnectionTakesRequestAfterRequest) {
    std::string two = "GET /page.css HTTP/1.1\r\nHost: " + Host() + "\r\n\r\nGET /missing HTTP/1.1\r\nHost: " + Host() +
                      "\r\n\r\n";
    boost::asio::io_context io;
    tcp::socket socket = Send(io, two);
    // Both reads must share this buffer, since the first may already take in part of the second
    // answer.
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> first, second;
    http::read(socket, buffer, first);
    http::read(socket, buffer, second);
    EXPECT_EQ(first.result_int(), 200u);
    EXPECT_EQ(second.result_int(), 404u);
}

TEST_F(WebServerRequests, AnythingElseIsRefusedAndTheServerGoesOn) {
    std::string host = "Host: " + Host() + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    // The entry that is not HTTP contains zero bytes, so its length of 15 is given; otherwise the
    // string would end at the first zero, after four bytes. The look-alike origin begins with the
    // right host, which a comparison of prefixes would accept. Both 403 entries carry a key, so
    // the status comes from the Origin and not from the 400 for a missing key. In the last 421
    // entry Origin and Host agree with each other, so only a check of the Host itself can refuse
    // it. The page comes last to show the server still answers.
    const Case cases[] = {
        {"a file outside the list", "GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"a way up the tree", "GET /../../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"a way up, escaped", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"a file beside the page", "GET /package.json HTTP/1.1\r\n" + host + "\r\n", 404},
        {"the packages' folder", "GET /node_modules/@xterm/xterm/package.json HTTP/1.1\r\n" + host + "\r\n", 404},
        {"an absolute target", "GET http://127.0.0.1/ HTTP/1.1\r\n" + host + "\r\n", 404},
        {"a method other than GET", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405},
        {"not HTTP at all", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {"a line that is no request", "HELLO BOARD\r\n\r\n", 400},
        {"a request line without version", "GET /\r\n\r\n", 400},
        {"headers over the limit", "GET / HTTP/1.1\r\n" + host + "X-Padding: " + std::string(10'000, 'a') + "\r\n\r\n",
         400},
        {"a body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 400},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", "GET / HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"a Host that would change the policy", "GET / HTTP/1.1\r\nHost: a; script-src *\r\n\r\n", 400},
        {"a broken header line", "GET / HTTP/1.1\r\n" + host + "No colon here\r\n\r\n", 400},
        {"the line without an upgrade", "GET /line HTTP/1.1\r\n" + host + "\r\n", 400},
        {"the line from another site's page",
         Upgrade("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://evil.example\r\n"), 403},
        {"the line from a look-alike origin",
         Upgrade("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://" + Host() + ".evil.example\r\n"), 403},
        {"the line without a key", Upgrade(""), 400},
        {"a rebound name for the loopback board",
         "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(board_.Port()) + "\r\n\r\n", 421},
        {"the line from a rebound name's own page",
         "GET /line HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\nUpgrade: websocket\r\n"
         "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         421},
        {"the page after all of them", "GET / HTTP/1.1\r\n" + host + "\r\n", 200},
    };
    for (const Case& c : cases) EXPECT_EQ(Exchange(c.bytes).status, c.status) << c.name;
    EXPECT_EQ(desk_.calls, 0) << "no refused request reaches the desk";
}

TEST_F(WebServerRequests, OnceTheBoardStopsNoConnectionOpensACall) {
    std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    boost::asio::io_context io;
    // Reading a whole answer first proves that the board has accepted this connection and is
    // serving it before the stop, so the later 503 concerns an established connection.
    tcp::socket open = Send(io, "GET / HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n");
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> page;
    http::read(open, buffer, page);
    ASSERT_EQ(page.result_int(), 200u);

    board_.Stop();
    // This upgrade has a proper Host and a key and no foreign Origin, so nothing but the stop is
    // left as a reason to refuse it.
    boost::asio::write(open, boost::asio::buffer(Upgrade(key)));
    http::response<http::string_body> refused;
    http::read(open, buffer, refused);
    EXPECT_EQ(refused.result_int(), 503u) << "a connection still open is told the board takes no calls";
    tcp::socket late(io);
    boost::beast::error_code error;
    late.connect({boost::asio::ip::make_address("127.0.0.1"), board_.Port()}, error);
    EXPECT_TRUE(error) << "nobody listens any more";
    EXPECT_EQ(desk_.calls, 0);
}

}  // namespace
