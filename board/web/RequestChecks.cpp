#include "board/web/RequestChecks.h"

#include <boost/asio/ip/address.hpp>
#include <algorithm>
#include <cctype>
#include <string>

namespace board::web {
namespace {

constexpr size_t kHostLimit = 255;  // the longest DNS name (RFC 1035 section 2.3.4)

bool IsHostCharacter(unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The host without its port: "[::1]:8080" is "::1", "localhost:8080" "localhost".
std::string_view NameOf(std::string_view host) {
    if (host.starts_with('[')) {
        size_t close = host.find(']');
        return close == std::string_view::npos ? host : host.substr(1, close - 1);
    }
    return host.substr(0, host.find(':'));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

bool HostNamesLoopback(std::string_view host) {
    std::string_view name = NameOf(host);
    if (SameIgnoringCase(name, "localhost") || EndsWithIgnoringCase(name, ".localhost")) return true;
    boost::system::error_code error;
    boost::asio::ip::address address = boost::asio::ip::make_address(std::string(name), error);
    return !error && address.is_loopback();
}

bool HostIsWellFormed(std::string_view host) {
    return !host.empty() && host.size() <= kHostLimit &&
           std::all_of(host.begin(), host.end(), [](unsigned char c) { return IsHostCharacter(c); });
}

bool OriginMatchesHost(std::string_view origin, std::string_view host) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (origin.size() > scheme.size() && SameIgnoringCase(origin.substr(0, scheme.size()), scheme))
            return SameIgnoringCase(origin.substr(scheme.size()), host);
    }
    return false;
}

std::string ContentSecurityPolicy(std::string_view host) {
    // connect-src 'self' does not cover ws: and wss: in every browser, so they are named.
    std::string sockets = "ws://" + std::string(host) + " wss://" + std::string(host);
    return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
           "img-src 'self'; connect-src 'self' " +
           sockets + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace board::web
