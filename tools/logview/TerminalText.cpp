#include "tools/logview/TerminalText.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstdio>

#include "host/terminal/Cp437.h"

namespace logview {
namespace {

bool IsC0(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
bool IsC1(uint8_t byte) { return byte >= 0x80 && byte <= 0x9F; }

std::string Escaped(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", unsigned(byte));
    return text;
}

}  // namespace

Codeset LocaleCodeset() {
    setlocale(LC_CTYPE, "");
    const std::string_view codeset = nl_langinfo(CODESET);
    if (codeset == "UTF-8") return Codeset::Utf8;
    if (codeset == "IBM437" || codeset == "CP437") return Codeset::Cp437;
    return Codeset::Other;
}

std::string ForTerminal(std::string_view cp437, Codeset codeset) {
    std::string shown;
    for (char c : cp437) {
        auto byte = uint8_t(c);
        if (IsC0(byte) || (codeset == Codeset::Other && IsC1(byte)))
            shown += Escaped(byte);
        else if (codeset == Codeset::Utf8 && byte >= 0x80)
            shown += host::Cp437ToUtf8(byte);
        else
            shown.push_back(c);
    }
    return shown;
}

size_t Columns(std::string_view shown, Codeset codeset) {
    size_t columns = 0;
    for (char c : shown) columns += codeset == Codeset::Utf8 && (uint8_t(c) & 0xC0) == 0x80 ? 0 : 1;
    return columns;
}

}  // namespace logview
