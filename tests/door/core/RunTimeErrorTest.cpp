/*
 * Checks how numbered run-time errors are classed, worded and reported. The number table is
 * checked in this process, while the report tests raise a real error in a child program, because
 * raising it ends the program. The parent then compares the child's exit status and captured
 * output with what it works out itself.
 */
#include "door/core/RunTimeError.h"

#include <gtest/gtest.h>

#include <source_location>

#include "app/StartUp.h"
#include "comm/Utilities.h"
#include "door/core/DoorInit.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/TestMachine.h"
#include "support/runtime/Termination.h"

namespace {

using namespace door;

TEST(RunTimeErrorTexts, ClassAndTextByNumber) {
    struct Case {
        uint8_t number;
        const char* errorClass;
        const char* text;
    };
    // Rows sit on both sides of each class edge: 0/1, 99/100, 149/150, 199/200 and 249/250. A
    // number without a text of its own still keeps the class of its range, so 149 is an I/O ERROR
    // with the fallback text.
    const Case cases[] = {
        {0, "UNKNOWN ERROR", "Unkown."},
        {1, "DOS ERROR", "Unkown."},
        {2, "DOS ERROR", "File not found"},
        {17, "DOS ERROR", "Can't rename across drives"},
        {99, "DOS ERROR", "Unkown."},
        {100, "I/O ERROR", "Disk read error, read past eof on Typed File"},
        {106, "I/O ERROR", "Bad numeric format"},
        {149, "I/O ERROR", "Unkown."},
        {150, "CRITICAL ERROR", "Disk is write-protected"},
        {162, "CRITICAL ERROR", "Hardware failure"},
        {199, "CRITICAL ERROR", "Unkown."},
        {200, "FATAL ERROR", "Division by zero"},
        {203, "FATAL ERROR", "Heap overflow (Not enough memory to run)"},
        {207, "FATAL ERROR", "Bad floating point operation"},
        {249, "FATAL ERROR", "Unkown."},
        {250, "UNKNOWN ERROR", "Unkown."},
        {255, "UNKNOWN ERROR", "Unkown."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorClass(c.number), c.errorClass) << int(c.number);
        EXPECT_EQ(ErrorText(c.number), c.text) << int(c.number);
    }
}

// The same place in the child that fails and in the parent that checks.
std::source_location FailurePoint() { return std::source_location::current(); }

// DoorInit has to come before the error, since it puts the trap in place; without it the run ends
// as it does for FailBeforeTheKit.
void InitThenFail() {
    DoorInit();
    support::runtime::RunError(103, FailurePoint());
}

TEST(RunTimeErrorReport, TrappedErrorIsShownAndTheDoorEndsWithLevelZero) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, app::StartUpUnits(), InitThenFail);
    ASSERT_TRUE(outcome.exited);
    // Once trapped, error 103 does not reach the exit status.
    EXPECT_EQ(outcome.status, 0);
    support::runtime::CodePosition position = support::runtime::PositionOf(FailurePoint());
    // With its title the upper rule is 7 + 21 + 37 = 65 characters wide, as wide as the lower one.
    std::string expected = "\n\n\n  * BRAViO has trapped a runtime error.\n\n"
                           "  This is NOT a BRAViO error, BRAViO is just reporting the error so\n"
                           "  you may inform the author of the error or take precautions not to\n"
                           "  let an error in a door ruine your bbs.\n\n  " +
                           std::string(7, char(0xC4)) + "[ ERROR INFORMATION ]" + std::string(37, char(0xC4)) +
                           "\n  I/O ERROR: File not open at " + comm::HexWord(position.segment) + ":" +
                           comm::HexWord(position.offset) + "\n  " + std::string(65, char(0xC4));
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.output.find("Runtime error"), std::string::npos) << "the platform's own message came too";
}

void FailBeforeTheKit() { support::runtime::RunError(2); }

TEST(RunTimeErrorReport, ErrorBeforeDoorInitIsNotTrapped) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, app::StartUpUnits(), FailBeforeTheKit);
    // Untrapped, the error number itself becomes the exit status.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output.find("BRAViO"), std::string::npos);
}

}  // namespace
