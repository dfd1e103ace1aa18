/*
 * Checks the translation between the door's CP437 bytes and a UTF-8 terminal, in both directions.
 * Encode turns the door's text into the terminal's; Decode takes received bytes with their marks
 * and keeps an unfinished sequence in the codec, so the pieces of one character must go through
 * the same object. A character that CP437 cannot give back arrives as a question mark.
 */
#include "host/line/CharacterCodec.h"

#include <gtest/gtest.h>

#include "host/line/Splits.h"

namespace {

using namespace host::line;

// The codec comes by reference, so a sequence begun in one call can be finished in the next. The
// marks are dropped from the result.
std::string Decoded(CharacterCodec& codec, std::string_view bytes) {
    ReceivedBytes in, out;
    AppendUnmarked(in, bytes);
    codec.Decode(in, out);
    std::string text;
    for (ReceivedByte byte : out) text.push_back(char(byte.byte));
    return text;
}

CharacterCodec Utf8Codec() {
    CharacterCodec codec;
    codec.SetCharset(Charset::Utf8);
    return codec;
}

TEST(CharacterCodec, KnownCharactersBothWaysSplitAtEveryByte) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x1B[1mA\r\n", "\x1B[1mA\r\n"},  // controls stay controls
        {"\x80", "\xC3\x87"},              // Ç
        {"\xB0\xB1\xB2\xDB", "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88"},  // shades and full block
        {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},                  // double frame
        {"\xE1", "\xC3\x9F"},              // ß
        {"\xFF", "\xC2\xA0"},              // no-break space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Codec().Encode(c.cp437), c.utf8);
        CharacterCodec codec;
        std::string back;
        ForEverySplit(
            c.utf8,
            [&](const std::string&) {
                // Runs as a new split begins and judges the one before it; at the first there is
                // nothing to judge yet.
                if (!back.empty()) {
                    EXPECT_EQ(back, c.cp437);
                }
                codec = Utf8Codec();
                back.clear();
            },
            [&](std::string_view piece) { back += Decoded(codec, piece); });
        // No further split begins after the last one, so it is judged here.
        EXPECT_EQ(back, c.cp437);
    }
}

// The door draws 01h-1Fh and 7Fh as glyphs (the VIP diamond is 04h); only the
// bytes the PC's console acts on stay controls.
TEST(CharacterCodec, ControlRangeGlyphsGoAsGlyphsWhileConsoleControlsStay) {
    CharacterCodec codec = Utf8Codec();
    EXPECT_EQ(codec.Encode("\x04"), "\xE2\x99\xA6");  // ♦
    EXPECT_EQ(codec.Encode("\x01\x09\x10\x1A\x7F"), "\xE2\x98\xBA\xE2\x97\x8B\xE2\x96\xBA\xE2\x86\x92\xE2\x8C\x82");
    // The length is given because the text ends in a zero byte, where a plain literal would be
    // cut.
    EXPECT_EQ(codec.Encode(std::string("\a\b\n\f\r\x1B\0", 7)), std::string("\a\b\n\f\r\x1B\0", 7));
    CharacterCodec cp437;
    EXPECT_EQ(cp437.Encode("\x04\x80"), "\x04\x80") << "a CP437 terminal gets the bytes as they are";
}

TEST(CharacterCodec, EveryByteSurvivesTheRoundTripButTheConsoleControlsGlyphs) {
    CharacterCodec codec = Utf8Codec();
    for (int byte = 1; byte <= 0xFF; ++byte) {
        std::string one(1, char(byte));
        bool glyphOfTheControlRange = byte < 0x20 || byte == 0x7F;
        // Byte 04h goes out as a diamond and comes back as a question mark, while 07h is a console
        // control and returns as itself.
        std::string expected = glyphOfTheControlRange && !IsConsoleControl(uint8_t(byte)) ? "?" : one;
        EXPECT_EQ(Decoded(codec, codec.Encode(one)), expected) << "byte " << byte;
    }
}

TEST(CharacterCodec, UnmappableBrokenAndMarkedInput) {
    CharacterCodec codec = Utf8Codec();
    EXPECT_EQ(Decoded(codec, "\xE2\x82\xAC"), "?");        // euro sign: not in CP437
    EXPECT_EQ(Decoded(codec, "\xC3x"), "?x");              // sequence cut short
    EXPECT_EQ(Decoded(codec, "\x80"), "?");                // stray continuation
    EXPECT_EQ(Decoded(codec, "\xF0\x9F\x98\x80!"), "?!");  // outside the BMP
    EXPECT_EQ(Decoded(codec, "\xE2\x98\xBA"), "?") << "a control's glyph never becomes the control";
    // The lone C3h waits for a second byte. The break ends that wait, so the question mark has to
    // come out before the break, which keeps its mark.
    ReceivedBytes in = {{0xC3, 0}, {0, pc::received::kBreak}, {'a', 0}}, out;
    codec.Decode(in, out);
    ReceivedBytes expected = {{'?', 0}, {0, pc::received::kBreak}, {'a', 0}};
    EXPECT_EQ(out, expected) << "a break cuts a sequence and passes";
}

}  // namespace
