#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The asciicast v2 format: a JSON header line, then one JSON array per event
// ([seconds, "o" or "i", text]). Texts are UTF-8; JSON wants quotes,
// backslashes and the C0 controls escaped (RFC 8259, section 7).
namespace host::record {

enum class EventKind : char { Output = 'o', Input = 'i' };

std::string AsciicastHeader(int width, int height, int64_t unixSeconds);
std::string AsciicastEvent(uint64_t sinceStartUs, EventKind kind, std::string_view utf8);

}  // namespace host::record
