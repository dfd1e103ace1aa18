// The whole door with a caller on COM1 of the test machine, in a child process:
// node files that say remote, the kit's own UART driver or the FOSSIL driver
// over the stand-in PC's FOSSIL, the caller's bytes through the emulated UART
// both ways.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ApplicationScreens.h"
#include "app/Artwork.h"
#include "app/Membership.h"
#include "app/StartUp.h"
#include "comm/PortOperations.h"
#include "comm/Timers.h"
#include "door/core/HostRecords.h"
#include "door/core/KitState.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/PcScreen.h"
#include "fixtures/PyteScreen.h"
#include "fixtures/ScriptedCaller.h"
#include "fixtures/TestMachine.h"
#include "fixtures/VtermScreen.h"
#include "pc/clock/Clock.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/machine/Machine.h"
#include "support/console/Console.h"
#include "support/runtime/Termination.h"

namespace {

constexpr char kLog[] = "APPLY.LOG";
constexpr int16_t kMinutesAtStart = 60;
// 12:00:30 on the test machine's day: the caller's 70 seconds of thought at
// the form make the live minutes left 59.
constexpr int64_t kStartUs = (1781524800LL + 30) * 1'000'000;
constexpr uint64_t kThinkingUs = 70'000'000;
constexpr int16_t kMinutesAtEnd = 59;
constexpr int32_t kHeldTicks = 40;
const pc::keyboard::Key kAltH{0, 0x23, 0x08};  // the sysop's hang-up key
const std::string kConfig = "1\r\n2\r\n3\r\n4\r\n5\r\nAPPLY.LOG\r\n7\r\n8\r\nThe Group\r\n10\r\n11\r\n";

enum class Scenario { FillsTheForm, HangsUpMidForm, ReadsSlowly, HangsUpWhileHeld, LeavesUnchecked, SysopHangsUp };

// Set by the parent before the child starts.
Scenario scenario = Scenario::FillsTheForm;
host::line::CharsetChoice callerCharset = host::line::CharsetChoice::Cp437;
std::vector<std::string> answers;
std::string demoFile;

ScriptedCaller* caller = nullptr;
support::runtime::ExitProcedure previousExit = nullptr;

void Note(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// After the door's own exit procedure (installed later, so it runs first): the
// port is closed and the node files are written back by now.
void KeepWhatTheCallerGot() {
    support::runtime::SetExitProc(previousExit);
    Note("RECEIVED.BIN", caller->Received());
    Note("ENDED.TXT", std::to_string(pc::clock::NowUs()));
    Note("CONNECTED.TXT", caller->Connected() ? "up" : "down");
}

// The caller's terminal against the sysop's screen, the door's window (below
// the status rows) over the caller's rows. The title's logo is drawn locally
// in dark grey the caller does not get, so colours count from the title row.
// A CP437 caller is a BBS terminal; a UTF-8 caller a VT terminal as it is,
// libvterm and pyte.
void ComparePictures(const std::string& file) {
    VtermScreen terminal;
    bool utf8 = callerCharset == host::line::CharsetChoice::Utf8;
    if (utf8)
        terminal.Feed(caller->Received());
    else
        terminal.FeedCp437(caller->Received(), VtermScreen::Wrap::Immediate);
    int top = support::console::WindowTop();
    std::string differences;
    constexpr int kColoursFromRow = 10;
    for (int row = 1; row + top - 1 <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ScreenCell theirs = terminal.Cell(column, row);
            ScreenCell ours = PcScreenCell(column, row + top - 1);
            bool same = row >= kColoursFromRow ? theirs == ours : theirs.glyph == ours.glyph;
            if (!same)
                differences += std::to_string(column) + "," + std::to_string(row) + ": ours " + Describe(ours) +
                               " theirs " + Describe(theirs) + "\n";
        }
    }
    if (utf8) {
        std::optional<std::vector<std::string>> rows = PyteRows(caller->Received(), 25 - top + 1);
        if (rows)
            for (const std::string& row : CompareTextWithPcScreen(*rows, top)) differences += row + "\n";
    }
    Note(file, differences);
}

std::string Typed() {
    std::string typed;
    for (const std::string& answer : answers) typed += answer + "\r";
    return typed;
}

void ScriptTheCaller() {
    caller->When("  HBD: ", [](ScriptedCaller& c) {
        pc::clock::Advance(kThinkingUs);
        c.Send(scenario == Scenario::HangsUpMidForm ? answers[0] + "\r" + answers[1].substr(0, 3) : Typed());
    });
    // Halfway through the second answer, once its first letters came back.
    if (scenario == Scenario::HangsUpMidForm)
        caller->When(answers[1].substr(0, 3), [](ScriptedCaller& c) { c.HangUp(); });
    // The last answer again in dark grey: the whole form stands on both screens.
    if (scenario == Scenario::FillsTheForm)
        caller->When("\x1b[21;60H" + answers.back(), [](ScriptedCaller&) { ComparePictures("PICTURE.TXT"); });
    // The closing banner, to its last line.
    if (scenario == Scenario::FillsTheForm)
        caller->When(std::string(app::kBannerCredit) + "\r\n\r\n", [](ScriptedCaller&) { ComparePictures("BANNER.TXT"); });
}

// The caller's terminal stops taking output (CTS low) from the first byte of the
// file until kHeldTicks have passed; then it reads on, and hangs up at the end.
void ScriptTheSlowReader() {
    caller->When(demoFile.substr(0, 8), [](ScriptedCaller& c) {
        c.SetCts(false);
        size_t heldAt = c.Received().size();
        int32_t until = comm::TickCount() + kHeldTicks;
        pc::AddCheckPointHook([heldAt, until] {
            static bool released = false;
            if (released || !caller->Connected() || comm::TickCount() < until) return;
            released = true;
            // What the driver holds for the caller: the send ring, or the FOSSIL's.
            uint16_t inputFree = 0, outputFree = 0, inputUsed = 0, outputUsed = 0;
            if (comm::PortRecord* port = door::Kit().port)
                comm::BufferCounts(*port, inputFree, outputFree, inputUsed, outputUsed);
            Note("HELD.TXT", std::to_string(caller->Received().size() - heldAt) + " " + std::to_string(outputUsed));
            caller->SetCts(true);
        });
    });
    caller->When("the end\r\n", [](ScriptedCaller& c) { c.HangUp(); });
}

// The caller's terminal stops taking output at the first byte of the file and,
// with the door held back waiting for room, drops carrier: CTS stays low, as
// a serial line's may.
void ScriptTheHeldHangUp() {
    caller->When(demoFile.substr(0, 8), [](ScriptedCaller& c) {
        c.SetCts(false);
        int32_t until = comm::TickCount() + kHeldTicks;
        pc::AddCheckPointHook([until] {
            static bool gone = false;
            if (gone || comm::TickCount() < until) return;
            gone = true;
            Note("HUNGUP.TXT", std::to_string(pc::clock::NowUs()));
            caller->HangUp();
        });
    });
}

void StartTheCaller() {
    caller = new ScriptedCaller(1, ScriptedCaller::Pacing::Unpaced, callerCharset);
    previousExit = support::runtime::ExitProc();
    support::runtime::SetExitProc(KeepWhatTheCallerGot);
    if (scenario == Scenario::ReadsSlowly)
        ScriptTheSlowReader();
    else if (scenario == Scenario::HangsUpWhileHeld)
        ScriptTheHeldHangUp();
    else if (scenario == Scenario::LeavesUnchecked)
        caller->When("  HBD: ", [](ScriptedCaller& c) { c.HangUp(); });
    else if (scenario == Scenario::SysopHangsUp)
        caller->When("  HBD: ", [](ScriptedCaller&) { pc::keyboard::PushKey(kAltH); });
    else
        ScriptTheCaller();
}

std::vector<support::runtime::UnitInitialisation> Units() {
    std::vector<support::runtime::UnitInitialisation> units = app::StartUpUnits();
    units.push_back(StartTheCaller);
    return units;
}

std::string BytesOf(const auto& record) { return std::string(record.Bytes().begin(), record.Bytes().end()); }

std::vector<std::string> FullAnswers() {
    return {"Joe Caller", "Joseph Caller", "1 Main Street", "1234", "555-0100", "a member", "to apply",
            "Ann, Bob",   "12",            "34",            "The Board", "tt", "dd", "mm", "rr", "zz", "hh"};
}

enum class Driver { Uart, Fossil };

class MembershipRemote : public testing::TestWithParam<Driver> {
protected:
    MembershipRemote()
        : machine_(TestMachine::Options{.startLocalUs = kStartUs, .fossil = GetParam() == Driver::Fossil}) {
        machine_.WriteFile("VARNOLL.CFG", kConfig);
        if (GetParam() == Driver::Fossil) door_.Set(door::doorinfo::kCommType, door::doorinfo::kCommTypeFossil);
        door_.Set(door::doorinfo::kUserName, "Joe Caller");
        door_.Set(door::doorinfo::kMinutesLeft, kMinutesAtStart);
        door_.Set(door::doorinfo::kAnsiGraphics, 1);
        door_.Set(door::doorinfo::kLocalLogin, 0);
        door_.Set(door::doorinfo::kComPort, 1);
        machine_.WriteFile("PCEDOOR.DA0", BytesOf(door_));
        machine_.WriteFile("EXPRESS.CF0", BytesOf(door::BoardConfig{}));
    }
    ChildOutcome Run(Scenario chosen, std::vector<std::string> typed, const std::vector<std::string>& arguments = {},
                     host::line::CharsetChoice charset = host::line::CharsetChoice::Cp437) {
        scenario = chosen;
        callerCharset = charset;
        answers = std::move(typed);
        return RunInChild(machine_, Units(), app::MembershipApplication, arguments);
    }
    // Six times the send buffer, so the door waits for room while the caller holds it back.
    std::string WriteLongDemoFile() {
        std::string file;
        for (int line = 0; file.size() < 30000; ++line) file += "line " + std::to_string(line) + " of the demo art\r\n";
        file += "the end\r\n";
        demoFile = file;
        machine_.WriteFile("DEMO.ANS", file);
        return file;
    }
    uint64_t Noted(const std::string& file) { return std::stoull("0" + machine_.ReadFile(file)); }
    // The node's door file as the door must have written it back.
    std::string DoorFileAfter(int16_t minutesLeft) {
        door::DoorInfo expected = door_;
        expected.Set(door::doorinfo::kMinutesLeft, minutesLeft);
        return BytesOf(expected);
    }

    TestMachine machine_;
    door::DoorInfo door_;
};

TEST_P(MembershipRemote, ACallerFillsTheFormAndTheApplicationLands) {
    ChildOutcome outcome = Run(Scenario::FillsTheForm, FullAnswers());
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);

    const std::vector<std::string> typed = FullAnswers();
    FormAnswers expected;
    std::copy(typed.begin(), typed.end(), expected.begin());
    EXPECT_EQ(machine_.ReadFile(kLog), kExpectedSpacers + ExpectedEntryText(expected, "The Group"));
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), DoorFileAfter(kMinutesAtEnd)) << "the live minutes left";

    std::string received = machine_.ReadFile("RECEIVED.BIN");
    EXPECT_NE(received.find("        the apply for \x1b"), std::string::npos);
    EXPECT_NE(received.find("Handle: "), std::string::npos);
    for (const std::string& answer : FullAnswers()) EXPECT_NE(received.find(answer), std::string::npos) << answer;
    EXPECT_NE(received.find("the varnoll workshop"), std::string::npos) << "the closing banner reached the caller";
    EXPECT_EQ(machine_.ReadFile("PICTURE.TXT"), "") << "the caller's picture is the sysop's";
    EXPECT_EQ(machine_.ReadFile("BANNER.TXT"), "") << "the closing banner too";
}

TEST_P(MembershipRemote, AUtf8CallersVtTerminalShowsTheSysopsPicture) {
    ChildOutcome outcome = Run(Scenario::FillsTheForm, FullAnswers(), {}, host::line::CharsetChoice::Utf8);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(machine_.ReadFile("PICTURE.TXT"), "") << "the form, cell by cell";
    EXPECT_EQ(machine_.ReadFile("BANNER.TXT"), "") << "the closing banner's full row wraps as on the PC";
}

TEST_P(MembershipRemote, ACallerWhoHangsUpMidFormEndsTheDoorWithNinetyNine) {
    ChildOutcome outcome = Run(Scenario::HangsUpMidForm, FullAnswers());
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 99);
    EXPECT_EQ(machine_.ReadFile(kLog), kExpectedSpacers) << "only the two spacer lines";
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), DoorFileAfter(kMinutesAtEnd));
    EXPECT_NE(outcome.output.find("No carrier..., Exiting"), std::string::npos) << outcome.output;
}

TEST_P(MembershipRemote, ASlowCallerHoldsTheDoorBackAndLosesNothing) {
    std::string file = WriteLongDemoFile();
    ChildOutcome outcome = Run(Scenario::ReadsSlowly, {});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 99);
    std::istringstream held(machine_.ReadFile("HELD.TXT"));
    size_t arrivedWhileHeld = 999999, queued = 999999;
    held >> arrivedWhileHeld >> queued;
    EXPECT_LE(arrivedWhileHeld, 32u) << "no more than the UART's FIFO and shift register while CTS is low";
    EXPECT_GT(queued, 0u) << "the door was held back";
    EXPECT_LE(queued, 5000u);
    std::string received = machine_.ReadFile("RECEIVED.BIN");
    EXPECT_NE(received.find(file), std::string::npos) << "the whole file, in order";
}

TEST_P(MembershipRemote, ACallerWhoHangsUpWhileFlowControlHoldsTheDoorEndsItWithNinetyNine) {
    WriteLongDemoFile();
    ChildOutcome outcome = Run(Scenario::HangsUpWhileHeld, {});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 99);
    ASSERT_GT(Noted("HUNGUP.TXT"), 0u);
    EXPECT_LT(Noted("ENDED.TXT") - Noted("HUNGUP.TXT"), 1'000'000u) << "within a second of the hang-up";
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), DoorFileAfter(kMinutesAtStart)) << "written back";
}

TEST_P(MembershipRemote, WithoutCarrierCheckingAGoneCallerIsTimedOutAndTheNodeFilesWrittenBack) {
    ChildOutcome outcome = Run(Scenario::LeavesUnchecked, FullAnswers(), {"-C"});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(machine_.ReadFile(kLog), " \r\n \r\n") << "only the two spacer lines";
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), DoorFileAfter(kMinutesAtStart - 3)) << "three minutes of waiting";
    EXPECT_NE(outcome.output.find("BRAViO: Inactivity occured at 12:03:"), std::string::npos) << outcome.output;
}

// The sysop's hot keys are the key wait's, whichever driver runs the line.
TEST_P(MembershipRemote, TheSysopsHangUpKeyDropsTheCallAndEndsWithZero) {
    ChildOutcome outcome = Run(Scenario::SysopHangsUp, FullAnswers());
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(machine_.ReadFile("CONNECTED.TXT"), "down") << "DTR dropped long enough to hang up";
    EXPECT_EQ(machine_.ReadFile(kLog), " \r\n \r\n") << "only the two spacer lines";
}

INSTANTIATE_TEST_SUITE_P(Drivers, MembershipRemote, testing::Values(Driver::Uart, Driver::Fossil),
                         [](const testing::TestParamInfo<Driver>& driver) {
                             return driver.param == Driver::Uart ? "Uart" : "Fossil";
                         });

}  // namespace
