/*
 * Checks what the door's output routines send to the caller, byte for byte, against a fake port
 * driver, and in places what they draw on the PC's own screen. The fixture gives a remote door
 * with ANSI on; tests then change the shared options and call the routines directly. The driver
 * gathers what is sent in one string, so a test clears it between separate checks. The lost
 * carrier is tried in a child program, because it ends the program.
 */
#include "door/core/DoorOutput.h"

#include <gtest/gtest.h>

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/PcScreen.h"
#include "fixtures/RemoteDoor.h"
#include "fixtures/TestMachine.h"
#include "fixtures/VtermScreen.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace {

// A remote door on a fake port, ANSI on, everything else as at start.
class DoorOutput : public RemoteDoor {
protected:
    // The base class is constructed first, so this setting has the last word over what it chose.
    DoorOutput() { door::Options().Ansi = true; }
};

TEST_F(DoorOutput, OperationsSendTheirSequences) {
    struct Case {
        const char* what;
        void (*operation)();
        const char* sent;
    };
    // DoorGotoXY takes column then row, but the sequence carries row first: (10, 12) becomes
    // 12;10. PC colours number blue as 1 where ANSI uses 4, and 8 and above add the bright
    // attribute, so 9 = 8 + 1 becomes 1;34 and 8 becomes 1;30.
    const Case cases[] = {
        {"goto", [] { door::DoorGotoXY(10, 12); }, "\x1b[12;10H"},
        {"clear", [] { door::DoorClearScreen(); }, "\x1b[2J\x1b[H"},
        {"save", [] { door::DoorSaveCursor(); }, "\x1b[s"},
        {"restore", [] { door::DoorRestoreCursor(); }, "\x1b[u"},
        {"new line", [] { door::DoorNewLine(); }, "\r\n"},
        {"foreground 9", [] { door::DoorSetForeground(9); }, "\x1b[0;1;34m"},
        {"foreground 8", [] { door::DoorSetForeground(8); }, "\x1b[0;1;30m"},
        {"foreground 7", [] { door::DoorSetForeground(7); }, "\x1b[0;37m"},
        {"background 0", [] { door::DoorSetBackground(0); }, "\x1b[40m"},
        {"write line", [] { door::DoorWriteLine("hi"); }, "hi\r\n"},
        {"empty write", [] { door::DoorWrite(""); }, ""},
    };
    for (const Case& c : cases) {
        driver.sent.clear();
        c.operation();
        EXPECT_EQ(driver.sent, c.sent) << c.what;
    }
}

TEST_F(DoorOutput, WithoutAnsiColoursSendNothingButCursorMovesStillGo) {
    door::Options().Ansi = false;
    door::DoorSetForeground(9);
    door::DoorSetBackground(1);
    door::DoorSetColours(7, 0);
    // Checked before the cursor moves, since their bytes would join the same string.
    EXPECT_EQ(driver.sent, "");
    door::DoorGotoXY(1, 2);
    door::DoorClearScreen();
    EXPECT_EQ(driver.sent, "\x1b[2;1H\x1b[2J\x1b[H");
}

TEST_F(DoorOutput, SetColoursUsesPipeCodesEvenWhenTheyAreOff) {
    door::Expansions().PipeCodesEnabled = false;
    door::DoorSetColours(7, 0);
    EXPECT_FALSE(door::Expansions().PipeCodesEnabled);
    // The two colour numbers are looked for separately, which leaves the exact form and order of
    // the sequences open.
    EXPECT_NE(driver.sent.find("37"), std::string::npos) << driver.sent;
    EXPECT_NE(driver.sent.find("40"), std::string::npos) << driver.sent;
    EXPECT_EQ(driver.sent.find('|'), std::string::npos) << "the codes became colour, not text";
}

TEST_F(DoorOutput, QuietRemovesBellsFromBothScreens) {
    door::Options().Quiet = true;
    door::DoorWrite("A\aB");
    EXPECT_EQ(driver.sent, "AB");
    // The blank in third place shows that B moved up and nothing was drawn for the bell.
    EXPECT_EQ(PcScreenRow(1).substr(0, 3), "AB ");
}

TEST_F(DoorOutput, WriteLineIsCutAt255WithItsLineEnd) {
    std::string full(255, 'x');
    // The limit counts text and line end together: 255 characters leave no room for CR LF, and 254
    // leave room for the CR alone.
    door::DoorWriteLine(full);
    EXPECT_EQ(driver.sent, full);
    driver.sent.clear();
    door::DoorWriteLine(std::string(254, 'y'));
    EXPECT_EQ(driver.sent, std::string(254, 'y') + "\r");
}

TEST_F(DoorOutput, CodesAndMacrosExpandButVerbatimTextGoesAsTyped) {
    door::DoorWrite("|09x");
    EXPECT_EQ(driver.sent, "\x1b[0;1;34mx");
    driver.sent.clear();
    door::DoorWriteVerbatim("@CLS@ |05hi @X1F");
    EXPECT_EQ(driver.sent, "@CLS@ |05hi @X1F");
}

TEST_F(DoorOutput, LocalModeCallsNoPortOperation) {
    door::Options().Local = true;
    door::Kit().port = nullptr;  // any use of the port would fault here
    door::DoorWriteLine("local only");
    door::DoorGotoXY(3, 4);
    door::DoorSetColours(14, 1);
    door::PurgeBoth();
    EXPECT_EQ(driver.sent, "");
    // PurgeBoth would raise these counters on a remote call, so zero shows that it passed the port
    // by.
    EXPECT_EQ(driver.inputFlushes + driver.outputFlushes, 0);
    EXPECT_EQ(PcScreenRow(1).substr(0, 10), "local only");
}

TEST_F(DoorOutput, PurgeInputEmptiesTheKeyboardAndThePort) {
    pc::keyboard::PushKey({'a', 0x1E, 0});
    door::PurgeInput();
    // The BIOS keyboard buffer is a ring that is empty when head and tail are equal, so the
    // pointers are compared and not the stored keys.
    EXPECT_EQ(pc::PeekWord(pc::bda::At(pc::bda::kKeyboardHead)), pc::PeekWord(pc::bda::At(pc::bda::kKeyboardTail)));
    EXPECT_EQ(driver.inputFlushes, 1);
    door::PurgeOutput();
    EXPECT_EQ(driver.outputFlushes, 1);
}

TEST_F(DoorOutput, SendCharWaitsForRoomByYielding) {
    driver.roomToSend = false;
    int yields = 0;
    // The hook opens the port at the fiftieth check point. A wait that passed no check points
    // would never see room and would not end.
    pc::AddCheckPointHook([&] {
        if (++yields == 50) driver.roomToSend = true;
    });
    door::DoorSendChar('z');
    EXPECT_EQ(driver.sent, "z");
    EXPECT_GE(yields, 50);
}

TEST_F(DoorOutput, TheCallersPictureIsTheSysopsPicture) {
    door::DoorClearScreen();
    door::DoorSetColours(14, 1);
    door::DoorWriteLine("Yellow on blue |12red @X4Fwhite on red");
    door::DoorGotoXY(70, 3);
    door::DoorSetForeground(9);
    // The text has 33 characters and starts in column 70, so 11 fit up to column 80 and 22 go on
    // to row 4.
    door::DoorWrite("wraps past the edge of the screen");
    // 128 is the blink bit of a PC colour and 2 is green.
    door::DoorSetForeground(128 + 2);
    door::DoorGotoXY(1, 6);
    door::DoorWrite("blinking green@CLREOL@");
    VtermScreen caller;
    // Replays all the bytes sent into a terminal that wraps as soon as the last column is filled.
    // An empty list of differences then means both pictures agree.
    caller.FeedCp437(driver.sent, VtermScreen::Wrap::Immediate);
    EXPECT_EQ(CompareWithPcScreen(caller), std::vector<std::string>{});
}

void WriteAfterCarrierLoss() {
    // The driver is never deleted, so it still exists while the program is ending.
    static FakePortDriver* driver = new FakePortDriver;
    door::ResetDoorOptions();
    door::Options().Local = false;
    comm::OpenPortAsIs(door::Kit().port, 0, 5000, 5000);
    // Dropped only after the port is open, so the loss is met by DoorWrite and not by the opening.
    driver->carrier = false;
    door::DoorWrite("never shown");
}

TEST(DoorOutputCarrier, ALostCarrierEndsWithLevel99BeforeAnythingIsWritten) {
    TestMachine machine;
    // No start-up units are passed, which is why the procedure resets the options itself.
    ChildOutcome outcome = RunInChild(machine, {}, WriteAfterCarrierLoss);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 99);
    EXPECT_EQ(outcome.output.find("never shown"), std::string::npos);
}

}  // namespace
