/*
 * Turns the door's CP437 bytes into what the caller's terminal reads, and the caller's bytes back
 * into CP437. With Charset::Cp437 both ways copy bytes unchanged. With UTF-8, output goes out byte
 * by byte with no state, while input runs through a decoder whose codePoint_ and remaining_ last
 * from one Decode call to the next, so one codec must serve one caller's stream only.
 */
#include "host/line/CharacterCodec.h"

#include <optional>

#include "host/terminal/Cp437.h"

namespace host::line {
namespace {

constexpr uint8_t kUnknown = '?';
constexpr uint8_t kFirstGlyph = 0x20;
constexpr uint8_t kDelete = 0x7F;

// Only printable ASCII and the upper half come back: a caller's U+263A is
// not the door's Ctrl-A.
uint8_t ToCp437(uint32_t codePoint) {
    if (codePoint < 0x80) return uint8_t(codePoint);
    std::optional<uint8_t> byte = host::UnicodeToCp437(char32_t(codePoint));
    return byte && *byte >= 0x80 ? *byte : kUnknown;
}

}  // namespace

bool IsConsoleControl(uint8_t byte) {
    switch (byte) {
        case 0x00: case 0x07: case 0x08: case 0x0A: case 0x0C: case 0x0D: case 0x1B: return true;
        default: return false;
    }
}

void CharacterCodec::Encode(uint8_t byte, std::string& out) const {
    // DEL is not plain ASCII here, so a UTF-8 caller gets 7Fh as its glyph. ESC passes as a
    // control, which keeps ANSI sequences whole, while 01h goes as a glyph.
    bool plainAscii = byte >= kFirstGlyph && byte < kDelete;
    if (charset_ == Charset::Cp437 || plainAscii || IsConsoleControl(byte))
        out.push_back(char(byte));
    else
        out += host::Cp437ToUtf8(byte);
}

std::string CharacterCodec::Encode(std::string_view cp437) const {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) Encode(uint8_t(c), out);
    return out;
}

void CharacterCodec::Decode(const ReceivedBytes& in, ReceivedBytes& out) {
    for (ReceivedByte received : in) {
        if (charset_ == Charset::Cp437)
            out.push_back(received);
        else
            DecodeUtf8(received, out);
    }
}

void CharacterCodec::DecodeUtf8(ReceivedByte received, ReceivedBytes& out) {
    uint8_t byte = received.byte;
    // C3 A9 shows the steps: C3 leaves codePoint_ 3 and remaining_ 1, then A9 makes (3 << 6) | 29h
    // = E9h, which is 'é'. A marked byte never continues a sequence, whatever its bits.
    if (remaining_ > 0 && received.marks == 0 && (byte & 0xC0) == 0x80) {
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (--remaining_ == 0) out.push_back({ToCp437(codePoint_), 0});
        return;
    }
    // There is no return here: the byte that broke the sequence is still handled below, so E2 41
    // gives '?' and then 'A'.
    if (remaining_ > 0) {  // the sequence broke off
        out.push_back({kUnknown, 0});
        remaining_ = 0;
    }
    if (byte < 0x80 || received.marks != 0) {
        out.push_back(received);
    } else if ((byte & 0xE0) == 0xC0) {
        codePoint_ = byte & 0x1F;
        remaining_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
        codePoint_ = byte & 0x0F;
        remaining_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
        codePoint_ = byte & 0x07;
        remaining_ = 3;
    } else {
        // A continuation byte with no sequence open, or F8h and above.
        out.push_back({kUnknown, 0});
    }
}

}  // namespace host::line
