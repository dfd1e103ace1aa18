#include "board/web/RequestChecks.h"

#include <boost/asio/ip/address.hpp>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace board::web {
namespace {

constexpr size_t kHostLimit = 255;  // the longest DNS name (RFC 1035 section 2.3.4)

// The name in a Host, without its port: "[::1]:8080" is "::1" in brackets,
// "localhost:8080" "localhost".
struct HostName {
    std::string_view name;
    bool bracketed = false;
};

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// None when what follows the name is not a port of digits (RFC 3986 section 3.2.3).
std::optional<HostName> NameOf(std::string_view host) {
    HostName name{host};
    std::string_view rest;
    if (host.starts_with('[')) {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        name = {host.substr(1, close - 1), true};
        rest = host.substr(close + 1);
    } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
        name.name = host.substr(0, colon);
        rest = host.substr(colon);
    }
    if (!rest.empty() && (rest[0] != ':' || !AllDigits(rest.substr(1)))) return std::nullopt;
    return name;
}

// A name of letters, digits, dots and hyphens, or an IPv6 address in brackets.
bool IsNameCharacter(unsigned char c, bool bracketed) {
    return bracketed ? std::isxdigit(c) || c == ':' || c == '.' : std::isalnum(c) || c == '.' || c == '-';
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A name of one label or more under localhost: "bbs.localhost", not ".localhost".
bool IsUnderLocalhost(std::string_view name) {
    constexpr std::string_view kSuffix = ".localhost";
    return name.size() > kSuffix.size() && SameIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix);
}

}  // namespace

bool HostNamesLoopback(std::string_view host) {
    std::optional<HostName> found = NameOf(host);
    if (!found) return false;
    std::string_view name = found->name;
    if (SameIgnoringCase(name, "localhost") || IsUnderLocalhost(name)) return true;
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address(std::string(name), error);
    return !error && address.is_loopback();
}

bool ArrivedOnLoopback(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint local = socket.local_endpoint(error);
    return !error && local.address().is_loopback();
}

bool HostIsWellFormed(std::string_view host) {
    std::optional<HostName> found = host.size() <= kHostLimit ? NameOf(host) : std::nullopt;
    return found && !found->name.empty() && std::all_of(found->name.begin(), found->name.end(), [&](unsigned char c) {
               return IsNameCharacter(c, found->bracketed);
           });
}

bool OriginMatchesHost(std::string_view origin, std::string_view host) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (origin.size() > scheme.size() && SameIgnoringCase(origin.substr(0, scheme.size()), scheme))
            return SameIgnoringCase(origin.substr(scheme.size()), host);
    }
    return false;
}

std::string_view LastListed(std::string_view value) {
    size_t comma = value.rfind(',');
    std::string_view last = comma == std::string_view::npos ? value : value.substr(comma + 1);
    size_t first = last.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return last.substr(first, last.find_last_not_of(" \t") - first + 1);
}

std::optional<boost::asio::ip::address> LastForwardedAddress(std::string_view value) {
    std::string_view last = LastListed(value);
    if (last.size() > 2 && last.front() == '[' && last.back() == ']') last = last.substr(1, last.size() - 2);
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address(std::string(last), error);
    if (error || last.empty()) return std::nullopt;
    return address;
}

std::string ContentSecurityPolicy(std::string_view host) {
    // connect-src 'self' does not cover ws: and wss: in every browser, so they are named.
    std::string sockets = "ws://" + std::string(host) + " wss://" + std::string(host);
    return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
           "img-src 'self'; connect-src 'self' " +
           sockets + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace board::web
