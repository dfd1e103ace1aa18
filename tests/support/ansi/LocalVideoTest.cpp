#include "support/ansi/LocalVideo.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/TestMachine.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Memory.h"
#include "support/console/Console.h"

namespace {

namespace ansi = support::ansi;
namespace console = support::console;

class LocalVideo : public ::testing::Test {
protected:
    void SetUp() override {
        console::ResetConsole();
        ansi::ResetLocalVideo();
    }
    TestMachine machine_;
};

TEST_F(LocalVideo, CursorShapes) {
    struct Case {
        char letter;
        uint8_t start;
        uint8_t end;
        char remembered;
    };
    for (Case c : {Case{'B', 0, 7, 'B'}, Case{'U', 6, 7, 'U'}, Case{'H', 4, 7, 'H'}, Case{'h', 4, 7, 'h'},
                   Case{'b', 0, 7, 'b'}, Case{'N', 0x20, 0, 'U'}, Case{'n', 0x20, 0, 'U'}}) {
        ansi::ResetLocalVideo();
        ansi::SetCursorShape('U');
        ansi::SetCursorShape(c.letter);
        EXPECT_EQ(pc::video::CursorStartLine(), c.start) << c.letter;
        EXPECT_EQ(pc::video::CursorEndLine(), c.end) << c.letter;
        EXPECT_EQ(ansi::RememberedCursorShape(), c.remembered) << c.letter;
    }
}

TEST_F(LocalVideo, AnyOtherLetterChangesNothing) {
    ansi::SetCursorShape('H');
    for (char letter : {'X', 'V', ' ', '\0'}) {
        ansi::SetCursorShape(letter);
        EXPECT_EQ(pc::video::CursorStartLine(), 4) << int(letter);
        EXPECT_EQ(ansi::RememberedCursorShape(), 'H');
    }
}

TEST_F(LocalVideo, HideAndShowBringBackTheLastVisibleShape) {
    EXPECT_EQ(ansi::RememberedCursorShape(), 'U');
    ansi::SetCursorShape('b');
    ansi::HideCursor();
    EXPECT_FALSE(pc::video::CursorVisible());
    ansi::HideCursor();
    ansi::ShowCursor();
    EXPECT_TRUE(pc::video::CursorVisible());
    EXPECT_EQ(pc::video::CursorStartLine(), 0);
    EXPECT_EQ(pc::video::CursorEndLine(), 7);
}

TEST_F(LocalVideo, HardwareCursorIsInScreenCoordinatesAndTheConsoleFollows) {
    console::SetWindow(1, 3, 80, 20);
    ansi::SetHardwareCursor(10, 5);
    EXPECT_EQ(pc::video::CursorColumn(), 9);
    EXPECT_EQ(pc::video::CursorRow(), 4);
    console::Write("x");
    EXPECT_EQ(pc::video::Cell(4, 9) & 0xFF, 'x');
}

TEST_F(LocalVideo, ClearScreenClearsOnlyTheWindow) {
    console::Write("top");
    console::SetWindow(1, 2, 80, 24);
    console::Write("inside");
    ansi::LocalClearScreen();
    EXPECT_EQ(machine_.ScreenText(0, 0, 3), "top");
    EXPECT_EQ(machine_.ScreenText(1, 0, 6), "      ");
    EXPECT_EQ(console::WhereColumn(), 1);
    EXPECT_EQ(console::WhereRow(), 1);
}

TEST_F(LocalVideo, BellIsTwoTones) {
    size_t before = pc::speaker::Tones().size();
    ansi::LocalBell();
    const auto& tones = pc::speaker::Tones();
    ASSERT_EQ(tones.size(), before + 2);
    EXPECT_EQ(tones[before].hertz, 400u);
    EXPECT_EQ(tones[before].lengthUs, 150'000u);
    EXPECT_EQ(tones[before + 1].hertz, 300u);
    EXPECT_EQ(tones[before + 1].lengthUs, 100'000u);
    EXPECT_FALSE(pc::speaker::Sounding());
}

TEST_F(LocalVideo, ShiftHeldReadsEitherShiftBit) {
    struct Case {
        uint8_t flags;
        bool held;
    };
    for (Case c : {Case{0x00, false}, Case{0x01, true}, Case{0x02, true}, Case{0x03, true}, Case{0x0C, false},
                   Case{0xFC, false}}) {
        pc::PokeByte(pc::bda::At(pc::bda::kShiftFlags), c.flags);
        EXPECT_EQ(ansi::ShiftHeld(), c.held) << int(c.flags);
    }
}

}  // namespace
