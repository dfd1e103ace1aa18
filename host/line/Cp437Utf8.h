#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// CP437 <-> UTF-8 for callers whose terminal speaks UTF-8. The lower half
// stays ASCII, control characters included, so ANSI sequences pass untouched.
namespace pc::line {

std::string Cp437ToUtf8(std::string_view cp437);

// Decodes UTF-8 arriving in pieces; a sequence split across reads is kept.
struct Utf8Decoder {
    uint32_t codePoint = 0;
    unsigned remaining = 0;  // continuation bytes still expected
};
// A character with no CP437 form, or a broken sequence, becomes '?'.
std::string Utf8ToCp437(Utf8Decoder& decoder, std::string_view utf8);

}  // namespace pc::line
