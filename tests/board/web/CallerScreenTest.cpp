// The PC's picture as a returning web caller's terminal draws it, read back
// through libvterm: glyphs from CP437, colours, the cursor, and the sysop's
// status bar left out.
#include <gtest/gtest.h>

#include <string>

#include "board/web/CallerScreen.h"
#include "fixtures/VtermScreen.h"

namespace {

using host::ScreenPicture;

constexpr uint8_t kGrey = 0x07, kBarText = 0x70, kBarHighlight = 0x74;

// An 80x25 colour screen of grey blanks, with the status bar on the top two
// rows when asked.
ScreenPicture Screen(bool statusBar) {
    ScreenPicture picture;
    picture.mode = 3;
    picture.rows = 25;
    picture.columns = 80;
    picture.cursor = host::CursorShape::Line;
    picture.cells.assign(80 * 25, uint16_t(kGrey << 8 | ' '));
    if (statusBar)
        for (int column = 0; column < 160; ++column)
            picture.cells[size_t(column)] = uint16_t((column % 7 == 0 ? kBarHighlight : kBarText) << 8 | 'S');
    return picture;
}

void Put(ScreenPicture& picture, int row, int column, uint8_t character, uint8_t attribute) {
    picture.cells[size_t(row * picture.columns + column)] = uint16_t(attribute << 8 | character);
}

VtermScreen& Drawn(VtermScreen& terminal, const ScreenPicture& picture) {
    terminal.Feed("\x1b[1;1Hleft over from before the drop");
    terminal.Feed(board::web::CallerScreenText(picture));
    return terminal;
}

TEST(CallerScreen, CellsKeepTheirGlyphsAndColoursBelowTheStatusBar) {
    struct Case {
        const char* name;
        uint8_t character, attribute;
        ScreenCell seen;  // colours in PC numbering
    } cases[] = {
        {"a letter in grey", 'A', 0x07, {U'A', 7, 0, false, false}},
        {"a double box corner", 0xC9, 0x1F, {U'\u2554', 7, 1, true, false}},
        {"a full block in brown on cyan", 0xDB, 0x36, {U'\u2588', 6, 3, false, false}},
        {"a middle dot, the form's fill", 0xFA, 0x0E, {U'\u00B7', 6, 0, true, false}},
        {"a smiling face from the control range", 0x01, 0x4A, {U'\u263A', 2, 4, true, false}},
        {"a blinking red light shade", 0xB0, 0x84, {U'\u2591', 4, 0, false, true}},
        {"NUL, shown blank", 0x00, 0x07, {U' ', 7, 0, false, false}},
    };
    for (bool statusBar : {true, false}) {
        SCOPED_TRACE(statusBar ? "the status bar up" : "the status bar put away");
        int top = statusBar ? 2 : 0;
        ScreenPicture picture = Screen(statusBar);
        for (int i = 0; i < int(std::size(cases)); ++i) Put(picture, top + 4, 10 + i, cases[i].character, cases[i].attribute);
        EXPECT_EQ(board::web::SysopRows(picture), top);
        VtermScreen terminal;
        Drawn(terminal, picture);
        for (int i = 0; i < int(std::size(cases)); ++i)
            EXPECT_EQ(terminal.Cell(11 + i, 5), cases[i].seen)
                << cases[i].name << ": " << Describe(terminal.Cell(11 + i, 5));
        EXPECT_EQ(terminal.Cell(1, 1).glyph, U' ') << "cleared first, and no status bar";
    }
}

TEST(CallerScreen, TheCursorIsWhereTheCallersWasInTheColoursUnderIt) {
    struct Case {
        const char* name;
        bool statusBar;
        int row, column;              // on the PC, 0-based
        int callerRow, callerColumn;  // 1-based
    } cases[] = {
        {"in a field below the bar", true, 13, 9, 12, 10},
        {"with the bar put away", false, 11, 9, 12, 10},
        {"in the bottom corner", true, 24, 79, 23, 80},
        {"on the bar, where the sysop types", true, 0, 30, 1, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPicture picture = Screen(c.statusBar);
        picture.cursorRow = c.row;
        picture.cursorColumn = c.column;
        VtermScreen terminal;
        Drawn(terminal, picture);
        EXPECT_EQ(terminal.CursorRow(), c.callerRow);
        EXPECT_EQ(terminal.CursorColumn(), c.callerColumn);
    }

    ScreenPicture field = Screen(true);
    Put(field, 13, 9, 0xFA, 0x1E);
    field.cursorRow = 13;
    field.cursorColumn = 9;
    VtermScreen terminal;
    Drawn(terminal, field);
    terminal.Feed("J");
    EXPECT_EQ(terminal.Cell(10, 12), (ScreenCell{U'J', 6, 1, true, false})) << "the echo takes the field's colours";
}

TEST(CallerScreen, AFiftyLinePictureShowsTheCallersRowsAroundTheCursor) {
    ScreenPicture picture = Screen(true);
    picture.rows = 50;
    picture.cells.resize(80 * 50, uint16_t(kGrey << 8 | ' '));
    for (int row = 2; row < 50; ++row) Put(picture, row, 0, uint8_t('0' + row % 10), kGrey);
    picture.cursorRow = 40;
    VtermScreen terminal;
    Drawn(terminal, picture);
    EXPECT_EQ(terminal.CursorRow(), 25) << "the cursor's row last";
    EXPECT_EQ(terminal.Cell(1, 25).glyph, U'0') << "the PC's row 41";
    EXPECT_EQ(terminal.Cell(1, 1).glyph, U'6') << "the PC's row 17";
}

}  // namespace
