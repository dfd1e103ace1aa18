/*
 * Checks the code page 437 tables in both directions: byte to Unicode, byte to UTF-8, and Unicode
 * back to byte. Spot checks pin known glyphs, and a sweep then proves that the mapping can be
 * reversed.
 */
#include "host/terminal/Cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace host;

TEST(Cp437, GlyphsSpotChecks) {
    const std::pair<uint8_t, char32_t> cases[] = {
        {0x01, U'\u263A'}, {0x04, U'\u2666'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'},
        {0x1B, U'\u2190'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFA, U'\u00B7'},
        {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}, {0x00, U' '},
    };
    for (auto [byte, glyph] : cases) EXPECT_EQ(Cp437ToUnicode(byte), glyph) << int(byte);
    EXPECT_EQ(Cp437ToUtf8(0xC4), "\xe2\x94\x80");
    EXPECT_EQ(Cp437ToUtf8(0x82), "\xc3\xa9");
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
    std::set<char32_t> glyphs;
    // Starts at 1 because 0x00 and 0x20 both show a space. The way back from a space must give
    // 0x20, so byte 0 could not make the round trip.
    for (int byte = 1; byte < 256; ++byte) {
        glyphs.insert(Cp437ToUnicode(uint8_t(byte)));
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(byte))), byte) << byte;
    }
    EXPECT_EQ(glyphs.size(), 255u);
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
    // The euro sign is not in the code page, so the result is empty rather than a substitute byte.
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
}

}  // namespace
