#include "support/console/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/clock/Clock.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

namespace console = support::console;

enum class DirectVideo { On, Off };

class ConsoleTest : public testing::TestWithParam<DirectVideo> {
protected:
    void SetUp() override {
        console::ResetConsole();
        console::SetDirectVideo(GetParam() == DirectVideo::On);
    }

    // Fills the screen with '#' in attribute 70h, so blanks and edges show.
    void Hatch() {
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) pc::video::SetCell(row, column, 0x7023);
    }

    TestMachine machine;
};

// A 10x3 window at screen columns 11-20, rows 5-7.
constexpr int kLeft = 11, kTop = 5, kRight = 20, kBottom = 7;

struct WriteCase {
    const char* name;
    int column, row;  // start position in the window
    std::string text;
    std::vector<std::string> window;  // the window's three rows afterwards
    int whereColumn, whereRow;
};

TEST_P(ConsoleTest, WriteInsideAWindow) {
    const WriteCase cases[] = {
        {"plain", 1, 1, "abc", {"abc       ", "          ", "          "}, 4, 1},
        {"wraps at the right edge", 1, 1, "0123456789AB", {"0123456789", "AB        ", "          "}, 3, 2},
        {"scrolls inside the window",
         1,
         1,
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ    "},
         7,
         3},
        {"the last cell scrolls at once", 10, 3, "Q", {"          ", "         Q", "          "}, 1, 3},
        {"CR goes to column 1", 1, 1, "abc\rX", {"Xbc       ", "          ", "          "}, 2, 1},
        {"LF keeps the column", 1, 1, "ab\ncd", {"ab        ", "  cd      ", "          "}, 5, 2},
        {"LF on the bottom row scrolls", 1, 3, "x\n", {"          ", "x         ", "          "}, 2, 3},
        {"BS stops at column 1", 1, 1, "ab\b\b\bX", {"Xb        ", "          ", "          "}, 2, 1},
        {"BS does not go up a row", 1, 2, "\bZ", {"          ", "Z         ", "          "}, 2, 2},
        {"CR LF", 5, 1, "ab\r\ncd", {"    ab    ", "cd        ", "          "}, 3, 2},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Hatch();
        console::SetWindow(kLeft, kTop, kRight, kBottom);
        console::SetTextAttribute(0x1E);
        console::ClearWindow();
        console::GoTo(c.column, c.row);
        console::Write(c.text);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(machine.ScreenText(kTop - 1 + row, kLeft - 1, 10), c.window[row]);
        EXPECT_EQ(machine.ScreenText(kTop - 1, kLeft - 2, 1), "#") << "left of the window";
        EXPECT_EQ(machine.ScreenText(kBottom - 1, kRight, 1), "#") << "right of the window";
        EXPECT_EQ(machine.ScreenText(kBottom, kLeft - 1, 10), std::string(10, '#')) << "below the window";
        EXPECT_EQ(machine.ScreenAttribute(kTop - 1, kLeft - 1), 0x1E);
        EXPECT_EQ(console::WhereColumn(), c.whereColumn);
        EXPECT_EQ(console::WhereRow(), c.whereRow);
    }
}

TEST_P(ConsoleTest, BellRingsAndWritesNothing) {
    console::Write("a\ab");
    EXPECT_EQ(machine.ScreenText(0, 0, 3), "ab ");
    EXPECT_EQ(pc::speaker::Tones().size(), 1u);
}

TEST_P(ConsoleTest, ClearToEndOfLineStopsAtTheWindowsRightEdge) {
    Hatch();
    console::SetWindow(kLeft, kTop, kRight, kBottom);
    console::SetTextAttribute(0x4F);
    console::GoTo(4, 2);
    console::ClearToEndOfLine();
    int row = kTop;  // screen row of window row 2, zero-based
    EXPECT_EQ(machine.ScreenText(row, kLeft - 1, 12), "###       ##");
    EXPECT_EQ(machine.ScreenAttribute(row, kLeft + 2), 0x4F);
    EXPECT_EQ(machine.ScreenText(row - 1, kLeft - 1, 10), std::string(10, '#'));
    EXPECT_EQ(console::WhereColumn(), 4);
    EXPECT_EQ(console::WhereRow(), 2);
}

TEST_P(ConsoleTest, ClearWindowBlanksInTheAttributeAndHomesTheCursor) {
    Hatch();
    console::SetWindow(kLeft, kTop, kRight, kBottom);
    console::SetTextAttribute(0x2A);
    console::GoTo(5, 3);
    console::ClearWindow();
    for (int row = kTop - 1; row < kBottom; ++row) EXPECT_EQ(machine.ScreenText(row, kLeft - 2, 12), "#          #");
    EXPECT_EQ(machine.ScreenAttribute(kBottom - 1, kRight - 1), 0x2A);
    EXPECT_EQ(console::WhereColumn(), 1);
    EXPECT_EQ(console::WhereRow(), 1);
}

INSTANTIATE_TEST_SUITE_P(DirectVideo, ConsoleTest, testing::Values(DirectVideo::On, DirectVideo::Off),
                         [](const auto& info) { return info.param == DirectVideo::On ? "On" : "Off"; });

TEST(Console, BothWaysOfWritingDrawTheSamePicture) {
    TestMachine machine;
    std::string pictures[2];
    for (bool direct : {true, false}) {
        pc::PowerOff();
        ASSERT_EQ(pc::PowerOn(machine.Settings()), "");
        console::ResetConsole();
        console::SetDirectVideo(direct);
        console::SetWindow(3, 2, 30, 6);
        console::SetForeground(14);
        console::SetBackground(1);
        console::Write("Lorem ipsum dolor sit amet, consectetur\r\nadipiscing\belit\n\n\n\nsed do");
        console::ClearToEndOfLine();
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) pictures[direct] += char(pc::video::Cell(row, column) >> 8);
        for (int row = 0; row < 25; ++row) pictures[direct] += machine.ScreenText(row);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(Console, GoToOutsideTheWindowLeavesTheCursor) {
    TestMachine machine;
    console::ResetConsole();
    console::SetWindow(kLeft, kTop, kRight, kBottom);
    console::GoTo(3, 2);
    const int outside[][2] = {{0, 1}, {11, 1}, {1, 0}, {1, 4}, {-5, 2}, {81, 30}};
    for (const auto& target : outside) {
        console::GoTo(target[0], target[1]);
        EXPECT_EQ(console::WhereColumn(), 3) << target[0] << "," << target[1];
        EXPECT_EQ(console::WhereRow(), 2) << target[0] << "," << target[1];
    }
    console::GoTo(10, 3);
    EXPECT_EQ(pc::PeekByte(pc::bda::At(pc::bda::kCursorPosition)), kRight - 1);
    EXPECT_EQ(pc::PeekByte(pc::bda::At(pc::bda::kCursorPosition + 1)), kBottom - 1);
    EXPECT_EQ(console::WindowTop(), kTop);
    EXPECT_EQ(console::WindowBottom(), kBottom);
}

// Others move the cursor too (the BIOS's own teletype, a program's int 10h):
// every write starts where the BIOS has it.
TEST(Console, AWriteStartsWhereTheBiosCursorStands) {
    TestMachine machine;
    console::ResetConsole();
    pc::Registers move;
    move.SetAh(0x02);
    move.SetDh(4);
    move.SetDl(7);
    pc::Intr(0x10, move);
    console::Write("ab");
    pc::Registers teletype;
    teletype.SetAh(0x0E);
    teletype.SetAl('c');
    pc::Intr(0x10, teletype);
    console::Write("d");
    EXPECT_EQ(machine.ScreenText(4, 7, 4), "abcd");
    EXPECT_EQ(console::WhereColumn(), 12);
    EXPECT_EQ(console::WhereRow(), 5);
}

TEST(Console, ForegroundAndBackgroundChangeOnlyTheirPart) {
    struct {
        uint8_t start;
        bool foreground;
        uint8_t colour, result;
    } const cases[] = {
        {0x07, true, 14, 0x0E},  {0x17, true, 20, 0x94},  // 16 and above blink
        {0x97, true, 3, 0x13},   {0x07, true, 143, 0x8F}, {0x8E, false, 1, 0x9E},
        {0x4E, false, 9, 0x1E},  // background takes three bits
    };
    TestMachine machine;
    console::ResetConsole();
    for (const auto& c : cases) {
        console::SetTextAttribute(c.start);
        c.foreground ? console::SetForeground(c.colour) : console::SetBackground(c.colour);
        EXPECT_EQ(console::TextAttribute(), c.result) << int(c.start) << " " << int(c.colour);
    }
}

TEST(Console, ReadKeyGivesZeroThenTheScanCodeOfAnExtendedKey) {
    TestMachine machine;
    console::ResetConsole();
    EXPECT_FALSE(console::KeyPressed());
    machine.PressKey({0x00, 0x3B, 0});
    machine.PressKey({'a', 0x1E, 0});
    EXPECT_TRUE(console::KeyPressed());
    EXPECT_EQ(console::ReadKey(), 0);
    EXPECT_TRUE(console::KeyPressed()) << "the scan code still waits";
    EXPECT_EQ(console::ReadKey(), 0x3B);
    EXPECT_EQ(console::ReadKey(), 'a');
    EXPECT_FALSE(console::KeyPressed());
}

TEST(Console, TextModesSetTheWindowToTheWholeScreen) {
    struct {
        pc::video::VideoAdapter adapter;
        uint16_t mode;
        int bottom;
        uint16_t segment;
    } const cases[] = {
        {pc::video::VideoAdapter::Vga, console::kMode80x25Colour + console::kFont8x8, 50, 0xB800},
        {pc::video::VideoAdapter::Ega, console::kMode80x25Colour + console::kFont8x8, 43, 0xB800},
        {pc::video::VideoAdapter::Vga, console::kModeMonochrome, 25, 0xB000},
        {pc::video::VideoAdapter::Vga, console::kMode80x25Colour, 25, 0xB800},
    };
    TestMachine machine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        pc::PowerOff();
        machine.Settings().video = c.adapter;
        ASSERT_EQ(pc::PowerOn(machine.Settings()), "");
        console::ResetConsole();
        console::SetWindow(5, 5, 10, 10);
        console::SetTextMode(c.mode);
        EXPECT_EQ(console::WindowTop(), 1);
        EXPECT_EQ(console::WindowBottom(), c.bottom);
        EXPECT_EQ(console::CurrentMode(), console::kMode80x25Colour) << "the mode at start-up";
        console::GoTo(80, c.bottom);
        console::Write("\b!");
        EXPECT_EQ(pc::PeekByte({c.segment, uint16_t(((c.bottom - 1) * 80 + 78) * 2)}), '!');
    }
}

TEST(Console, MonochromeAdapterStartsInModeSeven) {
    TestMachine machine;
    pc::PowerOff();
    machine.Settings().video = pc::video::VideoAdapter::Mda;
    ASSERT_EQ(pc::PowerOn(machine.Settings()), "");
    console::ResetConsole();
    EXPECT_EQ(console::CurrentMode(), console::kModeMonochrome);
    console::Write("M");
    EXPECT_EQ(pc::PeekByte({0xB000, 0}), 'M');
}

TEST(Console, StandardOutputWritesInTheWindowAndAttribute) {
    TestMachine machine;
    console::ResetConsole();
    console::SetWindow(kLeft, kTop, kRight, kBottom);
    console::SetTextAttribute(0x1E);
    const std::string text = "standard output";
    pc::WriteBlock({0x8000, 0}, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    pc::Registers registers;
    registers.SetAh(0x40);
    registers.bx = 1;
    registers.cx = uint16_t(text.size());
    registers.ds = 0x8000;
    pc::Intr(0x21, registers);
    EXPECT_EQ(registers.ax, text.size());
    EXPECT_EQ(machine.ScreenText(kTop - 1, kLeft - 1, 10), "standard o");
    EXPECT_EQ(machine.ScreenText(kTop, kLeft - 1, 10), "utput     ");
    EXPECT_EQ(machine.ScreenAttribute(kTop, kLeft - 1), 0x1E);
}

TEST(Console, ToneAndDelayRunOnTheMachinesClock) {
    TestMachine machine;
    console::ResetConsole();
    console::ToneOn(440);
    uint64_t start = pc::clock::NowUs();
    console::Delay(300);
    EXPECT_EQ(pc::clock::NowUs() - start, 300'000u);
    console::ToneOff();
    ASSERT_EQ(pc::speaker::Tones().size(), 1u);
    EXPECT_EQ(pc::speaker::Tones()[0].hertz, 440u);
    EXPECT_EQ(pc::speaker::Tones()[0].lengthUs, 300'000u);
}

}  // namespace
