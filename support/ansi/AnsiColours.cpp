#include "support/ansi/AnsiColours.h"

namespace support::ansi {
namespace {

constexpr uint8_t kBlinkingColours = 128;
constexpr uint8_t kBrightColours = 8;
constexpr uint8_t kColourMask = 7;

}  // namespace

std::string AnsiForeground(uint8_t colour) {
    std::string text = "\x1b[";
    if (colour >= kBlinkingColours) {
        text += "5;";
        colour = uint8_t(colour - kBlinkingColours);
    } else {
        text += "0;";
    }
    if (colour >= kBrightColours) {
        text += "1;";
        colour = uint8_t(colour - kBrightColours);
    }
    text += '3';
    // Values past the contract still give a valid digit instead of reading past the table.
    text += kAnsiColourDigits[colour & kColourMask];
    return text;
}

std::string AnsiBackground(uint8_t colour) {
    std::string text = "\x1b[4";
    text += kAnsiColourDigits[colour & kColourMask];
    return text;
}

uint8_t PcColourOfAnsiDigit(int digit) {
    static constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcColour[digit & kColourMask];
}

}  // namespace support::ansi
