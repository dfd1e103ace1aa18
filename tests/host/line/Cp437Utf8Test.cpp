#include "host/line/Cp437Utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace pc::line;

TEST(Cp437Utf8, KnownCharactersBothWays) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x1B[1mA\r\n", "\x1B[1mA\r\n"},    // controls stay controls
        {"\x80", "\xC3\x87"},                // Ç
        {"\xB0\xB1\xB2\xDB", "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88"},  // shades and full block
        {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},                  // double frame
        {"\xE1", "\xC3\x9F"},                // ß
        {"\xFF", "\xC2\xA0"},                // no-break space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
        for (bool byteByByte : {false, true}) {
            Utf8Decoder decoder;
            std::string back;
            if (byteByByte) {
                for (char byte : c.utf8) back += Utf8ToCp437(decoder, std::string_view(&byte, 1));
            } else {
                back = Utf8ToCp437(decoder, c.utf8);
            }
            EXPECT_EQ(back, c.cp437) << (byteByByte ? "byte by byte" : "whole");
        }
    }
}

TEST(Cp437Utf8, EveryUpperHalfByteSurvivesTheRoundTrip) {
    std::string all;
    for (int byte = 0x80; byte <= 0xFF; ++byte) all.push_back(char(byte));
    Utf8Decoder decoder;
    EXPECT_EQ(Utf8ToCp437(decoder, Cp437ToUtf8(all)), all);
}

TEST(Cp437Utf8, UnmappableAndBrokenInputBecomesQuestionMarks) {
    Utf8Decoder decoder;
    EXPECT_EQ(Utf8ToCp437(decoder, "\xE2\x82\xAC"), "?");           // euro sign: not in CP437
    EXPECT_EQ(Utf8ToCp437(decoder, "\xC3x"), "?x");                 // sequence cut short
    EXPECT_EQ(Utf8ToCp437(decoder, "\x80"), "?");                   // stray continuation
    EXPECT_EQ(Utf8ToCp437(decoder, "\xF0\x9F\x98\x80!"), "?!");     // outside the BMP
    EXPECT_EQ(Utf8ToCp437(decoder, "\xE2\x98\xBA"), "?") << "a control's glyph never becomes the control";
}

}  // namespace
