#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

using pc::video::VideoAdapter;

uint8_t Bda(uint16_t offset) { return pc::PeekByte(pc::bda::At(offset)); }

pc::Registers Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers registers;
    registers.ax = ax;
    registers.bx = bx;
    registers.cx = cx;
    registers.dx = dx;
    pc::Intr(0x10, registers);
    return registers;
}

void PowerOnWith(TestMachine& machine, VideoAdapter adapter) {
    pc::PowerOff();
    machine.Settings().video = adapter;
    ASSERT_EQ(pc::PowerOn(machine.Settings()), "");
}

void FillScreen() {
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            pc::video::SetCell(row, column, uint16_t(0x1700 | ('A' + (row + column) % 26)));
}

struct AdapterCase {
    VideoAdapter adapter;
    uint8_t mode;
    uint16_t segment;
    uint8_t rowsMinusOne;  // 0084h; CGA and MDA do not keep it
    uint16_t cursorShape;  // 0060h
};

TEST(VideoBios, PowerOnModeAndDataAreaPerAdapter) {
    const AdapterCase cases[] = {
        {VideoAdapter::Vga, 3, 0xB800, 24, 0x0607},
        {VideoAdapter::Ega, 3, 0xB800, 24, 0x0607},
        {VideoAdapter::Cga, 3, 0xB800, 0, 0x0607},
        {VideoAdapter::Mda, 7, 0xB000, 0, 0x0B0C},
    };
    TestMachine machine;
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(int(c.adapter));
        PowerOnWith(machine, c.adapter);
        EXPECT_EQ(Bda(pc::bda::kVideoMode), c.mode);
        EXPECT_EQ(pc::PeekWord(pc::bda::At(pc::bda::kScreenColumns)), 80);
        EXPECT_EQ(Bda(pc::bda::kScreenRowsMinusOne), c.rowsMinusOne);
        EXPECT_EQ(pc::PeekWord(pc::bda::At(pc::bda::kCursorShape)), c.cursorShape);
        EXPECT_EQ(pc::video::Segment(), c.segment);
        EXPECT_EQ(pc::PeekWord({c.segment, 2 * (24 * 80 + 79)}), 0x0720) << "video memory blank";
        pc::Registers mode = Video(0x0F00);
        EXPECT_EQ(mode.al(), c.mode);
        EXPECT_EQ(mode.ah(), 80);
        EXPECT_EQ(mode.bh(), 0);
    }
}

TEST(VideoBios, EgaInformationChangesCxOnlyOnEgaAndVga) {
    TestMachine machine;
    for (VideoAdapter adapter : {VideoAdapter::Vga, VideoAdapter::Ega, VideoAdapter::Cga, VideoAdapter::Mda}) {
        SCOPED_TRACE(int(adapter));
        PowerOnWith(machine, adapter);
        pc::Registers answer = Video(0x1200, 0xFF10, 0xFFFF);
        bool ega = adapter == VideoAdapter::Vga || adapter == VideoAdapter::Ega;
        EXPECT_EQ(answer.cx != 0xFFFF, ega);
        EXPECT_EQ(answer.bx, ega ? 0x0003 : 0xFF10);
    }
}

TEST(VideoBios, EightByEightFontGivesFiftyRowsOnVgaAndFortyThreeOnEga) {
    struct {
        VideoAdapter adapter;
        int rows;
        uint8_t rowsMinusOne;
    } const cases[] = {{VideoAdapter::Vga, 50, 49}, {VideoAdapter::Ega, 43, 42}, {VideoAdapter::Cga, 25, 0}};
    TestMachine machine;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.adapter));
        PowerOnWith(machine, c.adapter);
        Video(0x1112, 0x0000);
        EXPECT_EQ(pc::video::Rows(), c.rows);
        EXPECT_EQ(Bda(pc::bda::kScreenRowsMinusOne), c.rowsMinusOne);
        EXPECT_EQ(Bda(pc::bda::kVideoMode), 3);
        Video(0x0003);
        EXPECT_EQ(pc::video::Rows(), 25) << "a mode set brings back the mode's own font";
    }
}

TEST(VideoBios, ModeSetClearsUnlessBitSevenAndRefusesWhatTheAdapterCannotShow) {
    TestMachine machine;
    pc::video::SetCell(0, 0, 0x1E41);
    Video(0x0083);
    EXPECT_EQ(pc::video::Cell(0, 0), 0x1E41);
    Video(0x0007);
    EXPECT_EQ(Bda(pc::bda::kVideoMode), 7);
    EXPECT_EQ(pc::video::Segment(), 0xB000);
    EXPECT_EQ(pc::PeekWord({0xB000, 0}), 0x0720);

    PowerOnWith(machine, VideoAdapter::Cga);
    Video(0x0007);
    EXPECT_EQ(Bda(pc::bda::kVideoMode), 3) << "a CGA has no monochrome mode";
    PowerOnWith(machine, VideoAdapter::Mda);
    Video(0x0003);
    EXPECT_EQ(Bda(pc::bda::kVideoMode), 7);
}

TEST(VideoBios, CursorPositionAndShapeLiveInTheDataArea) {
    TestMachine machine;
    Video(0x0200, 0x0000, 0, 0x1734);  // row 17h, column 34h
    EXPECT_EQ(Bda(pc::bda::kCursorPosition), 0x34);
    EXPECT_EQ(Bda(pc::bda::kCursorPosition + 1), 0x17);
    Video(0x0100, 0, 0x2000);  // hidden
    EXPECT_EQ(pc::PeekWord(pc::bda::At(pc::bda::kCursorShape)), 0x2000);
    EXPECT_FALSE(pc::video::CursorVisible());
    pc::PokeWord(pc::bda::At(pc::bda::kCursorPosition), 0x0205);  // a program moves it itself
    pc::Registers where = Video(0x0300);
    EXPECT_EQ(where.dx, 0x0205);
    EXPECT_EQ(where.cx, 0x2000);
    Video(0x0200, 0x0100, 0, 0x0909);  // page 1: page 0's cursor stays
    EXPECT_EQ(Video(0x0300).dx, 0x0205);
}

TEST(VideoBios, ScrollMovesOnlyTheRectangleAndBlanksInTheGivenAttribute) {
    struct {
        uint16_t ax;
        int shows[3];  // which old row window rows 2-4 show afterwards; -1 blank
    } const cases[] = {
        {0x0601, {3, 4, -1}},
        {0x0701, {-1, 2, 3}},
        {0x0600, {-1, -1, -1}},
        {0x0609, {-1, -1, -1}},  // more lines than the window holds
    };
    TestMachine machine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ax);
        FillScreen();
        std::string before[25];
        for (int row = 0; row < 25; ++row) before[row] = machine.ScreenText(row);
        Video(c.ax, 0x4E00, 0x0203, 0x0406);  // rows 2-4, columns 3-6, attribute 4Eh
        for (int i = 0; i < 3; ++i) {
            int row = 2 + i, from = c.shows[i];
            std::string expected = before[row];
            expected.replace(3, 4, from < 0 ? std::string(4, ' ') : before[from].substr(3, 4));
            EXPECT_EQ(machine.ScreenText(row), expected) << "row " << row;
            EXPECT_EQ(machine.ScreenAttribute(row, 2), 0x17);
            EXPECT_EQ(machine.ScreenAttribute(row, 3), from < 0 ? 0x4E : 0x17);
        }
        EXPECT_EQ(machine.ScreenText(1), before[1]);
        EXPECT_EQ(machine.ScreenText(5), before[5]);
    }
}

TEST(VideoBios, WriteCellsRepeatsAtTheCursorWithoutMovingIt) {
    TestMachine machine;
    Video(0x0200, 0, 0, 0x024E);  // row 2, column 78
    Video(0x0958, 0x001E, 3);
    EXPECT_EQ(machine.ScreenText(2, 78, 2), "XX");
    EXPECT_EQ(machine.ScreenText(3, 0, 2), "X ") << "the cells run on into the next row";
    EXPECT_EQ(machine.ScreenAttribute(3, 0), 0x1E);
    pc::Registers cell = Video(0x0800);
    EXPECT_EQ(cell.ax, 0x1E58);
    EXPECT_EQ(Video(0x0300).dx, 0x024E);
    Video(0x0200, 0, 0, 0x184F);
    Video(0x0959, 0x0007, 100);
    EXPECT_EQ(machine.ScreenText(24, 79, 1), "Y") << "stops at the end of the screen";
}

TEST(VideoBios, TeletypeWritesControlsAndScrollsAtTheBottom) {
    TestMachine machine;
    pc::video::SetCell(0, 0, 0x3000);
    Video(0x0E41);
    EXPECT_EQ(pc::video::Cell(0, 0), 0x3041) << "keeps the cell's attribute";
    Video(0x0E08);
    Video(0x0E08);
    EXPECT_EQ(Video(0x0300).dx, 0x0000) << "BS stops at column 0";
    Video(0x0E07);
    EXPECT_EQ(machine.ScreenText(0, 0, 2), "A ");
    ASSERT_EQ(pc::speaker::Tones().size(), 1u) << "BEL beeps";
    EXPECT_EQ(Video(0x0300).dx, 0x0000);

    Video(0x0200, 0, 0, 0x184E);  // row 24, column 78
    Video(0x0E42);
    Video(0x0E43);
    EXPECT_EQ(Video(0x0300).dx, 0x1800) << "wrapped past the last cell and scrolled";
    EXPECT_EQ(machine.ScreenText(23, 78, 2), "BC");
    EXPECT_EQ(machine.ScreenText(24), std::string(80, ' '));
    Video(0x0E44);
    Video(0x0E0D);
    Video(0x0E0A);
    EXPECT_EQ(machine.ScreenText(23, 0, 1), "D");
    EXPECT_EQ(Video(0x0300).dx, 0x1800);
}

}  // namespace
