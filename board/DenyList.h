#pragma once
#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sysop's list of addresses the board refuses at accept: one address or
// CIDR range (IPv4 or IPv6) per line, "#" to the end of a line a comment.
namespace board {

class DenyList {
public:
    struct Read;
    // The list in `text`; a line that is neither an address nor a range makes
    // the whole text refused, with that line's number.
    static Read Parse(std::string_view text);
    // The list in the file: the same, or why it cannot be read.
    static Read Load(const std::string& path);

    bool Denies(const boost::asio::ip::address& address) const;
    size_t Size() const { return ranges_.size(); }

private:
    struct Range {
        boost::asio::ip::address_v6 network;  // IPv4 as IPv4-mapped IPv6
        unsigned prefix = 128;
    };
    std::vector<Range> ranges_;
};

struct DenyList::Read {
    std::optional<DenyList> list;
    std::string error;  // one line for the sysop when there is no list
};

// The address as one family: an IPv4 caller on an IPv6 socket as plain IPv4.
boost::asio::ip::address Unmapped(const boost::asio::ip::address& address);

}  // namespace board
