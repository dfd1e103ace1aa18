/*
 * Escapes control bytes before measuring, so the limit applies to the text as displayed, with each
 * escape counting as four characters.
 */
#include "pc/config/ShownText.h"

#include <cstdint>

namespace pc {

std::string ShownText(std::string_view text, size_t longest) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : text) {
        auto byte = uint8_t(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0xF]);
        } else {
            shown.push_back(c);
        }
    }
    // Needs longest to be at least 3; with 200, 197 characters stay before the dots.
    if (shown.size() > longest) shown = shown.substr(0, longest - 3) + "...";
    return shown;
}

}  // namespace pc
