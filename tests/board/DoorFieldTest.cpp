// Which field the caller is in, read from a picture of the door's screen as
// its monitor sends it: the prompt before the bracket the cursor stands in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/DoorField.h"

namespace {

constexpr uint8_t kPrompt = 0x09, kBracket = 0x08, kTyped = 0x07;

// One row of text in runs of one colour each, the rest of an 80x25 screen blank.
struct TextRun {
    std::string text;
    uint8_t colour;
};

host::ScreenPicture Screen(int row, const std::vector<TextRun>& runs, int cursorRow, int cursorColumn) {
    host::ScreenPicture picture;
    picture.rows = 25;
    picture.columns = 80;
    picture.cells.assign(25 * 80, uint16_t(0x0720));
    int column = 0;
    for (const TextRun& run : runs)
        for (char c : run.text) picture.cells[size_t(row * 80 + column++)] = uint16_t(run.colour << 8 | uint8_t(c));
    picture.cursorRow = cursorRow;
    picture.cursorColumn = cursorColumn;
    return picture;
}

TEST(DoorField, TheCursorsBracketNamesTheFieldAndNoBracketNamesNone) {
    const std::string dots(8, '\xfa');
    // "Handle: [Jo]y.....]  Real name: [........]" with the caller's "]" typed in the first field.
    std::vector<TextRun> form{{"Handle: ", kPrompt},    {"[", kBracket}, {"Jo]y", kTyped},
                          {dots + "] ", kBracket},  {"Real name: ", kPrompt}, {"[" + dots + "]", kBracket}};
    int realName = 8 + 1 + 4 + 8 + 2 + 11 + 1;  // the first column inside the second bracket
    struct Case {
        int cursorRow, cursorColumn;
        std::string field;
    } cases[] = {
        {12, 9, "Handle"},            // the field's first column
        {12, 13, "Handle"},           // after the typed bracket
        {12, 9 + 4 + 8, "Handle"},    // a full field: the cursor on its closing bracket
        {12, 9 + 4 + 8 + 1, "-"},     // past it
        {12, realName, "Real name"},  // a prompt of two words, after the first field's bracket
        {12, 0, "-"},
        {11, 10, "-"},  // another row
        {30, 10, "-"},  // off the screen
    };
    for (const Case& test : cases)
        EXPECT_EQ(board::FieldAtCursor(Screen(12, form, test.cursorRow, test.cursorColumn)), test.field)
            << test.cursorRow << "," << test.cursorColumn;
}

TEST(DoorField, ABracketWithoutAPromptIsNoFieldAndThePromptsGlyphsComeAsUtf8) {
    EXPECT_EQ(board::FieldAtCursor(Screen(3, {{"Press [Enter]", kPrompt}}, 3, 7)), "-");
    EXPECT_EQ(board::FieldAtCursor(Screen(3, {{"Stra\xe1" "e: ", kPrompt}, {"[\xfa\xfa]", kBracket}}, 3, 9)),
              "Stra\xc3\x9f" "e");
}

}  // namespace
