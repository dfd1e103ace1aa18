#include "support/ansi/AnsiColours.h"

namespace support::ansi {

std::string AnsiForeground(uint8_t colour) {
    std::string text = "\x1b[";
    if (colour >= 128) {
        text += "5;";
        colour = uint8_t(colour - 128);
    } else {
        text += "0;";
    }
    if (colour > 7) {
        text += "1;";
        colour = uint8_t(colour - 8);
    }
    return text + '3' + kAnsiColourDigits[colour % 8];
}

std::string AnsiBackground(uint8_t colour) { return std::string("\x1b[4") + kAnsiColourDigits[colour % 8]; }

}  // namespace support::ansi
