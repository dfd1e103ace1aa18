#pragma once
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <optional>
#include <string>
#include <string_view>

// What the server checks in a request before it answers, and the policy it
// sends with every page.
namespace board::web {

// A Host header (RFC 9110 section 7.2) as a name or an address with an optional
// port; anything else could smuggle text into the headers built from it.
bool HostIsWellFormed(std::string_view host);

// The name in a Host header, as a browser sends it for a loopback address:
// localhost or a name under it (RFC 6761 section 6.3), 127.0.0.0/8 or [::1],
// with an optional port. A board reached on loopback answers only to these, so
// a site whose name was made to point at 127.0.0.1 (DNS rebinding) is not its
// own page and cannot open a call in a visitor's browser.
bool HostNamesLoopback(std::string_view host);

// Whether the connection came in on a loopback address, where only the
// loopback names above are this board.
bool ArrivedOnLoopback(const boost::asio::ip::tcp::socket& socket);

// A browser names the page that opened a WebSocket in Origin (RFC 6455 section
// 10.2); only the board's own page, served from this very host, may open a call.
bool OriginMatchesHost(std::string_view origin, std::string_view host);

// The last item of a comma-separated header, without the spaces around it:
// the one the nearest proxy added.
std::string_view LastListed(std::string_view value);

// The caller's address as a proxy adds it to X-Forwarded-For: the last item,
// an IPv4 or IPv6 address (in brackets or not). None when it is anything else.
std::optional<boost::asio::ip::address> LastForwardedAddress(std::string_view value);

// Only the board's own scripts, styles, font and WebSocket. xterm.js sets
// inline styles on its elements, so inline styles are allowed.
std::string ContentSecurityPolicy(std::string_view host);

}  // namespace board::web
