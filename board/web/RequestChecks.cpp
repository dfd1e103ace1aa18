#include "board/web/RequestChecks.h"

#include <algorithm>
#include <cctype>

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

}  // namespace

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
