#include "board/sysop/PictureFrame.h"

#include <gtest/gtest.h>

namespace {

// The page indexes the glyphs by cell: the control range's and the upper
// half's glyphs come as the Unicode characters of code page 437.
TEST(PictureFrame, CarriesTheHeaderTheAttributesThenOneGlyphACell) {
    host::ScreenPicture picture;
    picture.mode = 3;
    picture.rows = 1;
    picture.columns = 4;
    picture.cursorRow = 0;
    picture.cursorColumn = 2;
    picture.cursor = host::CursorShape::Line;
    picture.cells = {0x0741, 0x1F01, 0x4EB1, 0x8700};
    std::string expected = std::string("P\x03\x01\x04\x00\x02\x01\x00", 8) + "\x07\x1F\x4E\x87" +
                           "A" "\xE2\x98\xBA" "\xE2\x96\x92" " ";  // A ☺ ▒ and 00h's blank
    EXPECT_EQ(board::sysop::PictureFrame(picture), expected);
}

}  // namespace
