/*
 * Checks the conversions between PC colour numbers and ANSI text: a colour to the start of an
 * escape sequence, and an ANSI digit back to the PC number. The expected strings stop before the
 * final m.
 */
#include <gtest/gtest.h>

#include "support/ansi/AnsiColours.h"

namespace {

using support::ansi::AnsiBackground;
using support::ansi::AnsiForeground;
using support::ansi::PcColourOfAnsiDigit;

TEST(AnsiColours, ForegroundOfEveryColour) {
    // PC colour order: black blue green cyan red magenta brown grey.
    const char* plain[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
    for (int colour = 0; colour < 16; ++colour) {
        // Bit 3 adds "1;", and 128 turns the leading 0 into a 5 for blink: 137 is expected as
        // ESC[5;1;34.
        std::string bright = colour >= 8 ? "1;" : "";
        EXPECT_EQ(AnsiForeground(uint8_t(colour)), "\x1b[0;" + bright + plain[colour & 7]) << colour;
        EXPECT_EQ(AnsiForeground(uint8_t(128 + colour)), "\x1b[5;" + bright + plain[colour & 7]) << 128 + colour;
    }
}

TEST(AnsiColours, ForegroundExamples) {
    struct Case {
        uint8_t colour;
        const char* text;
    };
    for (Case c : {Case{7, "\x1b[0;37"}, Case{9, "\x1b[0;1;34"}, Case{14, "\x1b[0;1;33"}, Case{128, "\x1b[5;30"},
                   Case{143, "\x1b[5;1;37"}}) {
        EXPECT_EQ(AnsiForeground(c.colour), c.text) << int(c.colour);
    }
}

TEST(AnsiColours, BackgroundOfEveryColour) {
    const char* digits = "04261537";
    for (int colour = 0; colour < 8; ++colour) {
        EXPECT_EQ(AnsiBackground(uint8_t(colour)), std::string("\x1b[4") + digits[colour]) << colour;
    }
    EXPECT_EQ(AnsiBackground(1), "\x1b[44");
}

TEST(AnsiColours, AnsiDigitsMapBackToPcColours) {
    for (int colour = 0; colour < 8; ++colour) {
        // The table holds characters, so '0' comes off first; blue goes from 1 to digit 4 and
        // back.
        int digit = support::ansi::kAnsiColourDigits[colour] - '0';
        EXPECT_EQ(PcColourOfAnsiDigit(digit), colour) << digit;
    }
}

}  // namespace
