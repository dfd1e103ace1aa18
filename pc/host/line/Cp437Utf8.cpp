#include "pc/host/line/Cp437Utf8.h"

#include <array>

namespace pc::line {
namespace {

constexpr char kUnknown = '?';

// The upper half of code page 437.
constexpr std::array<uint16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | (codePoint >> 6)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (codePoint >> 12)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

char ToCp437(uint32_t codePoint) {
    if (codePoint < 0x80) return char(codePoint);
    for (size_t index = 0; index < kUpperHalf.size(); ++index)
        if (kUpperHalf[index] == codePoint) return char(0x80 + index);
    return kUnknown;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        uint8_t byte = uint8_t(c);
        AppendUtf8(out, byte < 0x80 ? byte : kUpperHalf[byte - 0x80]);
    }
    return out;
}

std::string Utf8ToCp437(Utf8Decoder& decoder, std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        uint8_t byte = uint8_t(c);
        if (decoder.remaining > 0 && (byte & 0xC0) == 0x80) {
            decoder.codePoint = (decoder.codePoint << 6) | (byte & 0x3F);
            if (--decoder.remaining == 0) out.push_back(ToCp437(decoder.codePoint));
            continue;
        }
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
    return out;
}

}  // namespace pc::line
