/*
 * Converts text between CP437 and UTF-8, passing every byte below 80h unchanged both ways. The
 * decoder's state belongs to whoever calls Utf8ToCp437, so each incoming stream needs a
 * Utf8Decoder of its own, handed in again with every piece.
 */
#include "host/line/Cp437Utf8.h"

#include <optional>

#include "host/terminal/Cp437.h"

namespace pc::line {
namespace {

constexpr char kUnknown = '?';

// Only the upper half is transcoded: the glyphs of the control range stay
// controls on a line, so a caller's UTF-8 never turns into one.
char ToCp437(uint32_t codePoint) {
    if (codePoint < 0x80) return char(codePoint);
    std::optional<uint8_t> byte = host::UnicodeToCp437(char32_t(codePoint));
    return byte && *byte >= 0x80 ? char(*byte) : kUnknown;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        // The cast matters where char is signed: 82h would be negative there and pass for ASCII.
        if (uint8_t(c) < 0x80)
            out.push_back(c);
        else
            out += host::Cp437ToUtf8(uint8_t(c));
    }
    return out;
}

std::string Utf8ToCp437(Utf8Decoder& decoder, std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        uint8_t byte = uint8_t(c);
        if (decoder.remaining > 0 && (byte & 0xC0) == 0x80) {
            // Each continuation byte adds six bits. E2 94 9C goes 2h, 94h, 251Ch, which is '├',
            // and comes out as the single byte C3h.
            decoder.codePoint = (decoder.codePoint << 6) | (byte & 0x3F);
            if (--decoder.remaining == 0) out.push_back(ToCp437(decoder.codePoint));
            continue;
        }
        // The byte that broke the sequence is not lost: it goes on below as the start of something
        // new.
        if (decoder.remaining > 0) {  // the sequence broke off
            out.push_back(kUnknown);
            decoder.remaining = 0;
        }
        if (byte < 0x80) {
            out.push_back(char(byte));
        } else if ((byte & 0xE0) == 0xC0) {
            decoder.codePoint = byte & 0x1F;
            decoder.remaining = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            decoder.codePoint = byte & 0x0F;
            decoder.remaining = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            decoder.codePoint = byte & 0x07;
            decoder.remaining = 3;
        } else {
            out.push_back(kUnknown);
        }
    }
    // A sequence still open here adds nothing to the result; the next call completes it or turns
    // it into '?'.
    return out;
}

}  // namespace pc::line
