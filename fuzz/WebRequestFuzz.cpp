// libFuzzer target: the web server's checks on a browser's Host and Origin. A
// Host taken as well formed is a name or an address with at most a port of
// digits, and nothing in it can split a header or add to the policy built from
// it; a Host named loopback names a loopback name or address; an Origin
// matches only the page of the very host.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "board/web/RequestChecks.h"

namespace {

// Bytes that end a header line, a directive, a source or a policy, or widen a source.
constexpr std::string_view kSplitting = " \t\r\n;,'\"*/\\";

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name or address of a Host, without brackets; empty when what follows it
// is not nothing or a port.
std::string_view NameBeforePort(std::string_view host) {
    std::string_view name = host, rest;
    if (host.starts_with('[')) {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return {};
        name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
    } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        rest = host.substr(colon);
    }
    if (!rest.empty() && (rest[0] != ':' || !AllDigits(rest.substr(1)))) return {};
    return name;
}

size_t Count(std::string_view text, char c) { return size_t(std::count(text.begin(), text.end(), c)); }

void CheckWellFormed(std::string_view host) {
    if (host.empty() || host.size() > 255 || NameBeforePort(host).empty()) std::abort();
    for (char c : host)
        if (uint8_t(c) <= 0x20 || uint8_t(c) >= 0x7F || kSplitting.find(c) != std::string_view::npos) std::abort();
    // The policy for this host has the directives and sources of any other,
    // the host as the two sockets' source and nothing a header line cannot hold.
    static const std::string reference = board::web::ContentSecurityPolicy("localhost");
    std::string policy = board::web::ContentSecurityPolicy(host);
    if (Count(policy, ';') != Count(reference, ';') || Count(policy, ' ') != Count(reference, ' ')) std::abort();
    std::string sockets = " ws://" + std::string(host) + " wss://" + std::string(host) + ";";
    if (policy.find(sockets) == std::string::npos) std::abort();
    for (char c : policy)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) std::abort();
}

bool IsLoopbackAddress(std::string_view name) {
    std::string text(name);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

void CheckLoopback(std::string_view host) {
    std::string name = Lower(NameBeforePort(host));
    bool localName = name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"));
    if (!localName && !IsLoopbackAddress(name)) std::abort();
}

// An Origin is a scheme, "://" and the host with its port (RFC 6454 section 6.1).
void CheckOriginMatches(std::string_view origin, std::string_view host) {
    size_t separator = origin.find("://");
    if (separator == std::string_view::npos) std::abort();
    std::string scheme = Lower(origin.substr(0, separator));
    if (scheme != "http" && scheme != "https") std::abort();
    if (Lower(origin.substr(separator + 3)) != Lower(host)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) return 0;
    std::string_view headers(reinterpret_cast<const char*>(bytes + 2), size - 2);
    size_t cut = std::min<size_t>(headers.size(), bytes[0] | bytes[1] << 8);
    std::string_view host = headers.substr(0, cut), origin = headers.substr(cut);
    bool wellFormed = board::web::HostIsWellFormed(host);
    if (wellFormed) CheckWellFormed(host);
    // The server asks whether a host is loopback only of a well-formed one.
    if (wellFormed && board::web::HostNamesLoopback(host)) CheckLoopback(host);
    if (board::web::OriginMatchesHost(origin, host)) CheckOriginMatches(origin, host);
    return 0;
}
