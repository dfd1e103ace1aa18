#include "host/terminal/ScreenPainter.h"

#include <gtest/gtest.h>
#include <ncurses.h>

#include <cstdio>
#include <string>

namespace {

using host::ScreenPicture;

// An xterm of 80 x 24 drawing into nothing; what is drawn is read back from
// ncurses' own screen.
class PainterScreen : public testing::Test {
protected:
    void SetUp() override {
        nowhere_ = std::fopen("/dev/null", "r+");
        ASSERT_NE(nowhere_, nullptr);
        screen_ = newterm("xterm", nowhere_, nowhere_);
        ASSERT_NE(screen_, nullptr) << "no terminfo entry for xterm";
    }
    void TearDown() override {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        if (nowhere_) std::fclose(nowhere_);
    }

    static std::string Row(int row, int columns) {
        std::string text(size_t(columns), '\0');
        mvinnstr(row, 0, text.data(), columns);
        return text;
    }

private:
    FILE* nowhere_ = nullptr;
    SCREEN* screen_ = nullptr;
};

ScreenPicture Picture(int columns, const std::string& characters) {
    ScreenPicture picture;
    picture.mode = 3;
    picture.rows = 2;
    picture.columns = columns;
    for (char c : characters) picture.cells.push_back(uint16_t(0x07 << 8 | uint8_t(c)));
    return picture;
}

// An attached viewer draws what its door's socket sends, which may change
// its width alone: the wider picture is drawn whole, though its first row
// holds the cells the narrower one had.
TEST_F(PainterScreen, APictureOfAnotherWidthInTheSameModeIsDrawnWhole) {
    host::ScreenPainter painter;
    painter.Paint(Picture(2, "abcd"));
    EXPECT_EQ(Row(0, 2), "ab");
    painter.Paint(Picture(4, "abcdefgh"));
    EXPECT_EQ(Row(0, 4), "abcd");
    EXPECT_EQ(Row(1, 4), "efgh");
}

}  // namespace
