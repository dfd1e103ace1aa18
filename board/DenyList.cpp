#include "board/DenyList.h"

#include <charconv>

#include "board/TextFile.h"

namespace board {
namespace {

namespace ip = boost::asio::ip;

// A deny list is a short text; anything larger is no list a sysop wrote.
constexpr size_t kLargestFile = 1 << 20;

ip::address_v6 AsV6(const ip::address& address) {
    if (address.is_v4()) return ip::make_address_v6(ip::v4_mapped, address.to_v4());
    return address.to_v6();
}

std::string_view Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The first `prefix` bits of the address, the rest cleared.
ip::address_v6 Masked(const ip::address_v6& address, unsigned prefix) {
    ip::address_v6::bytes_type bytes = address.to_bytes();
    for (unsigned i = 0; i < bytes.size(); ++i) {
        unsigned kept = prefix > i * 8 ? std::min(prefix - i * 8, 8u) : 0;
        bytes[i] &= uint8_t(0xFF00 >> kept);
    }
    return ip::address_v6(bytes);
}

}  // namespace

ip::address Unmapped(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

DenyList::Read DenyList::Parse(std::string_view text) {
    DenyList list;
    size_t number = 0;
    for (size_t start = 0; start <= text.size(); ++number) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        size_t slash = line.find('/');
        boost::system::error_code error;
        ip::address address = ip::make_address(std::string(line.substr(0, slash)), error);
        unsigned width = !error && address.is_v4() ? 32 : 128;
        unsigned prefix = width;
        if (!error && slash != std::string_view::npos) {
            std::string_view digits = line.substr(slash + 1);
            auto [at, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
            if (digits.empty() || fault != std::errc() || at != digits.data() + digits.size() || prefix > width)
                error = boost::asio::error::invalid_argument;
        }
        if (error)
            return {std::nullopt, "line " + std::to_string(number + 1) + ": " + std::string(line) +
                                      " is not an address or address/prefix"};
        prefix += 128 - width;
        list.ranges_.push_back({Masked(AsV6(address), prefix), prefix});
    }
    return {list, ""};
}

DenyList::Read DenyList::Load(const std::string& path) {
    TextFileRead file = ReadTextFile(path, kLargestFile);
    if (!file.text) return {std::nullopt, file.error};
    Read read = Parse(*file.text);
    if (!read.list) read.error = path + " " + read.error;
    return read;
}

bool DenyList::Denies(const ip::address& address) const {
    ip::address_v6 caller = AsV6(Unmapped(address));
    for (const Range& range : ranges_)
        if (Masked(caller, range.prefix) == range.network) return true;
    return false;
}

}  // namespace board
