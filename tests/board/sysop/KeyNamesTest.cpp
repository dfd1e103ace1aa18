#include "board/sysop/KeyNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pc::keyboard;
using board::sysop::KeyNamed;

struct NameCase {
    const char* name;
    uint16_t word;  // scan << 8 | ascii, as int 16h returns it
    uint8_t shift;
};

// What a PC's BIOS hands the door for each key the page names: the sysop's
// hot keys among them.
TEST(KeyNames, NamesGiveThePcKeys) {
    const NameCase cases[] = {
        {"F1", 0x3B00, 0},
        {"F10", 0x4400, 0},
        {"F12", 0x8600, 0},
        {"Shift+F1", 0x5400, kLeftShift},
        {"Shift+PgUp", 0x4900, kLeftShift},
        {"Shift+PgDn", 0x5100, kLeftShift},
        {"Shift+Up", 0x4800, kLeftShift},
        {"Shift+Left", 0x4B00, kLeftShift},
        {"Shift+Ins", 0x5200, kLeftShift},
        {"Ctrl+Right", 0x7400, kCtrl},
        {"Alt+Ctrl+Del", 0xA300, kAlt | kCtrl},
        {"Ctrl+Alt+Del", 0xA300, kAlt | kCtrl},
        {"Alt+C", 0x2E00, kAlt | kLeftShift},
        {"Alt+c", 0x2E00, kAlt},
        {"Alt+h", 0x2300, kAlt},
        {"Alt+1", 0x7800, kAlt},
        {"Ctrl+C", 0x2E03, kCtrl},
        {"Ctrl+z", 0x2C1A, kCtrl},
        {"Ctrl+[", 0x011B, 0},
        {"Ctrl+\\", 0x2B1C, kCtrl},
        {"Enter", 0x1C0D, 0},
        {"Backspace", 0x0E08, 0},
        {"Tab", 0x0F09, 0},
        {"Esc", 0x011B, 0},
        {"a", 0x1E61, 0},
        {"A", 0x1E41, kLeftShift},
        {"!", 0x0221, kLeftShift},
        {" ", 0x3920, 0},
        {"+", 0x0D2B, kLeftShift},
        {"\xC3\xA9", 0x0082, 0},      // é, 82h in code page 437
        {"\xE2\x96\x92", 0x00B1, 0},  // ▒, B1h
    };
    for (const NameCase& test : cases) {
        std::optional<Key> key = KeyNamed(test.name);
        ASSERT_TRUE(key) << test.name;
        EXPECT_EQ(key->Word(), test.word) << test.name;
        EXPECT_EQ(key->shift, test.shift) << test.name;
    }
}

TEST(KeyNames, UnknownNamesAreRefused) {
    const char* const names[] = {
        "",
        "F13",
        "PageUp",           // the page says PgUp
        "shift+F1",         // names are as written
        "Shift+",
        "Shift+Shift+F1",
        "Hyper+F1",
        "ab",
        "\x01",             // a control character is sent as Ctrl and its key
        "\x7F",
        "Ctrl+\xC3\xA9",    // a keypad character takes no modifier
        "Ctrl+1",           // no control character comes of it
        "Ctrl+Shift+A",
        "\xE2\x82\xAC",     // €: no glyph in code page 437
        "\xC3",             // broken UTF-8
        "\xC0\xA1",         // an overlong '!'
        "\xF0\x9F\x98\x80", // no glyph
    };
    for (const char* name : names) EXPECT_FALSE(KeyNamed(name)) << '"' << name << '"';
}

}  // namespace
