#include "door/core/DoorInit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/StartUp.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/core/HostRecords.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/ScriptedCaller.h"
#include "fixtures/TestMachine.h"
#include "pc/clock/Clock.h"
#include "support/ansi/AnsiColours.h"
#include "support/console/Console.h"

namespace {

using namespace door;

// Set by the parent before the child starts: a caller on COM1, for the cases
// that open the port.
bool callerOnLine = false;

// What the kit decided, written on the local screen for the parent to read.
void InitAndShowState() {
    std::unique_ptr<ScriptedCaller> caller;
    if (callerOnLine) caller = std::make_unique<ScriptedCaller>(1);
    DoorInit();
    const DoorOptions& options = Options();
    std::string state = "node=" + std::to_string(options.Node) + " local=" + std::to_string(options.Local) +
                        " ansi=" + std::to_string(options.Ansi) + " carrier=" + std::to_string(options.CarrierCheck) +
                        " time=" + std::to_string(options.EnforceTimeLimit) +
                        " quiet=" + std::to_string(options.Quiet) + " direct=" + std::to_string(options.DirectVideo) +
                        "\r\nhome=" + Caller().HomeDir.Str() + " door=" + std::to_string(Caller().DoorFileRead) +
                        " board=" + std::to_string(Caller().BoardFileRead);
    support::console::Write(state + "\r\n");
}

// A record whose every byte differs from its neighbours, so a byte moved or lost shows.
template <class Record>
Record Patterned(uint8_t seed) {
    Record record;
    for (size_t i = 0; i < Record::kSize; ++i) record.Bytes()[i] = uint8_t(i * 7 + seed);
    return record;
}

std::string BytesOf(const auto& record) { return std::string(record.Bytes().begin(), record.Bytes().end()); }

DoorInfo CallerAt(uint8_t localLogin, uint8_t ansi, int16_t minutes) {
    DoorInfo info = Patterned<DoorInfo>(3);
    info.Set(doorinfo::kLocalLogin, localLogin);
    info.Set(doorinfo::kAnsiGraphics, ansi);
    info.Set(doorinfo::kMinutesLeft, minutes);
    info.Set(doorinfo::kComPort, 1);
    info.Set(doorinfo::kCommType, 0);
    return info;
}

DoorInfo OnFossil(DoorInfo info) {
    info.Set(doorinfo::kCommType, doorinfo::kCommTypeFossil);
    return info;
}

class DoorInitProgram : public testing::Test {
public:  // for the cases' own set-ups
    ~DoorInitProgram() override {
        unsetenv("PCEXPRESS");
        callerOnLine = false;
    }
    ChildOutcome Run(std::vector<std::string> arguments, support::runtime::MainProcedure main = InitAndShowState) {
        return RunInChild(machine_, app::StartUpUnits(), main, arguments);
    }
    void WriteNodeFiles(const std::string& folder, int node, const DoorInfo& info) {
        machine_.WriteFile(folder + "PCEDOOR.DA" + std::to_string(node), BytesOf(info));
        BoardConfig board = Patterned<BoardConfig>(5);
        board.Set(boardconfig::kPortIrq, 0);  // the port where it belongs
        board.Set(boardconfig::kPortBase, 0);
        machine_.WriteFile(folder + "EXPRESS.CF" + std::to_string(node), BytesOf(board));
    }
    TestMachine machine_;
};

TEST_F(DoorInitProgram, CommandLineSwitchesAndTheirErrorLevels) {
    struct Case {
        std::vector<std::string> arguments;
        int level;
        std::string shown;
    };
    const Case cases[] = {
        {{}, 0, "node=0 local=1 ansi=0 carrier=0 time=0 quiet=0 direct=1\nhome= door=0 board=0"},
        {{"-N3"}, 0, "node=3 "},
        {{"-Nx"}, 0, "node=0 "},
        {{"-N"}, 0, "node=0 "},
        {{"/q", "-Dfoo"}, 0, "quiet=1 direct=0"},
        {{"-N:3"}, 2, "ERROR #2 Invalid or missing value in -N:x. \"x\" should be 0..9"},
        {{"node1"}, 1, "ERROR #1 Unknown or incorrect argument on command line."},
        {{"-"}, 1, "BRAViO 2.67: Abnormal termination."},
        {{"-L", "node1", "-?"}, 1, "Use /? or -? for help with command line switches..."},
        {{"-L", "-?", "node1"}, 0, " -?  This help screen switch"},
        {{"/?"}, 0, " Valid command line switches for all doors written with BRAViO Version 2.67"},
    };
    for (const Case& c : cases) {
        ChildOutcome outcome = Run(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.level);
        EXPECT_NE(outcome.output.find(c.shown), std::string::npos) << outcome.output;
    }
}

TEST_F(DoorInitProgram, HelpScreenIsComplete) {
    ChildOutcome outcome = Run({"-?"});
    EXPECT_EQ(outcome.status, 0);
    const char* lines[] = {" -A  Force no ANSI color switch", " -C  Force no carrier checking switch",
                           " -D  Force no direct screen writes switch", " -L  Force local mode switch",
                           " -I  Force internal ansi emulation switch", " -N  Node number switch",
                           " -T  Time limit override switch", " -Q  Local quiet mode switch"};
    for (const char* line : lines) EXPECT_NE(outcome.output.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_NE(outcome.output.find(" " + std::string(78, char(0xC4))), std::string::npos);
    EXPECT_EQ(outcome.output.find("node="), std::string::npos) << "the door went on after the help";
}

TEST_F(DoorInitProgram, HostFilesDecideTheMode) {
    WriteNodeFiles("PCX/", 2, CallerAt(0, 1, 30));
    setenv("PCEXPRESS", "C:\\PCX", 1);
    // Remote by the caller's record; -L and -A of the second pass win over it.
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;
    };
    const Case cases[] = {
        {{"-N2"}, "node=2 local=0 ansi=1 carrier=1 time=1 quiet=0 direct=1\nhome=C:\\PCX\\ door=1 board=1"},
        {{"-N2", "/l", "-a", "-t"}, "node=2 local=1 ansi=0 carrier=0 time=0"},
        {{"-N2", "-Lfoo", "-c"}, "local=1 ansi=1 carrier=0"},
        {{"-N1"}, "node=1 local=1 ansi=0 carrier=0 time=0 quiet=0 direct=1\nhome=C:\\PCX\\ door=0 board=0"},
    };
    for (const Case& c : cases) {
        callerOnLine = c.shown.find("local=0") != std::string::npos;
        ChildOutcome outcome = Run(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_NE(outcome.output.find(c.shown), std::string::npos) << outcome.output;
    }
    callerOnLine = true;
    setenv("PCEXPRESS", "C:\\PCX\\", 1);
    EXPECT_NE(Run({"-N2"}).output.find("home=C:\\PCX\\ door=1"), std::string::npos);
}

TEST_F(DoorInitProgram, EitherFileMissingMeansLocal) {
    machine_.WriteFile("PCEDOOR.DA0", BytesOf(CallerAt(0, 1, 30)));
    EXPECT_NE(Run({}).output.find("local=1 ansi=1 carrier=0 time=1"), std::string::npos);
    machine_.WriteFile("EXPRESS.CF0", BytesOf(Patterned<BoardConfig>(5)));
    std::filesystem::remove(machine_.Drive() / "PCEDOOR.DA0");
    EXPECT_NE(Run({}).output.find("local=1 ansi=0 carrier=0 time=0 quiet=0 direct=1\nhome= door=0 board=1"),
              std::string::npos);
}

// A caller on the line while the door decides to run locally: the sysop is
// told why, and without a sysop at the screen the door ends at once, with the
// level of a port that does not open (the UART's 202, the FOSSIL's 134).
TEST_F(DoorInitProgram, ALocalDoorWithACallerOnTheLineSaysWhyAndEndsWithoutASysop) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        void (*node)(DoorInitProgram&);
        int level;
        std::string why;
    };
    const Case cases[] = {
        {"-L", {"-L"}, [](DoorInitProgram& t) { t.WriteNodeFiles("", 0, CallerAt(0, 1, 30)); }, 202,
         "the -L switch asks for local mode"},
        {"LocalLogin 1", {}, [](DoorInitProgram& t) { t.WriteNodeFiles("", 0, CallerAt(1, 1, 30)); }, 202,
         "PCEDOOR.DA0 says the caller is local (LocalLogin 1)"},
        {"no node files", {}, [](DoorInitProgram&) {}, 202, "there is no usable PCEDOOR.DA0"},
        {"garbage in LocalLogin, on a FOSSIL node", {},
         [](DoorInitProgram& t) { t.WriteNodeFiles("", 0, OnFossil(CallerAt(7, 1, 30))); }, 202, "there is no usable PCEDOOR.DA0"},
        {"a directory for the board's file", {},
         [](DoorInitProgram& t) {
             t.WriteNodeFiles("", 0, CallerAt(0, 1, 30));
             std::filesystem::remove(t.machine_.Drive() / "EXPRESS.CF0");
             std::filesystem::create_directory(t.machine_.Drive() / "EXPRESS.CF0");
         },
         202, "there is no usable EXPRESS.CF0"},
        {"LocalLogin 1 on a FOSSIL node", {},
         [](DoorInitProgram& t) { t.WriteNodeFiles("", 0, OnFossil(CallerAt(1, 1, 30))); }, 134, "PCEDOOR.DA0 says the caller is local (LocalLogin 1)"},
    };
    callerOnLine = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"PCEDOOR.DA0", "EXPRESS.CF0"}) std::filesystem::remove_all(machine_.Drive() / name);
        c.node(*this);
        ChildOutcome outcome = Run(c.arguments);
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.level) << outcome.output;
        std::string unwrapped = outcome.output;  // a long line wraps at the screen's edge
        std::erase(unwrapped, '\n');
        EXPECT_NE(unwrapped.find("COM1 has a caller, but the door runs locally: " + c.why + "."), std::string::npos)
            << outcome.output;
        EXPECT_NE(outcome.output.find("Error code: " + std::to_string(c.level)), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("node="), std::string::npos) << "the door went on serving nobody";
    }
}

// The sysop's record changes, as the sysop keys make them, before the end.
void InitAndChangeTheRecord() {
    DoorInit();
    Caller().DoorInfo.Set(doorinfo::kSecurityLevel, 250);
    Caller().MinutesLeftAtStart = 45;
    Caller().BoardConfig.Set(boardconfig::kPortIrq, 9);
}

TEST_F(DoorInitProgram, HostFilesAreWrittenBackWithOnlyTheChangedFields) {
    DoorInfo info = CallerAt(1, 1, 30);
    WriteNodeFiles("", 0, info);
    std::string boardBefore = machine_.ReadFile("EXPRESS.CF0");

    ASSERT_EQ(Run({}, InitAndChangeTheRecord).status, 0);
    DoorInfo expected = info;
    expected.Set(doorinfo::kSecurityLevel, 250);
    expected.Set(doorinfo::kMinutesLeft, 45);
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), BytesOf(expected));
    std::string boardAfter = machine_.ReadFile("EXPRESS.CF0");
    ASSERT_EQ(boardAfter.size(), boardBefore.size());
    boardBefore[boardconfig::kPortIrq.offset] = 9;
    EXPECT_EQ(boardAfter, boardBefore);

    // -T: the caller's time is neither watched nor written back.
    WriteNodeFiles("", 0, info);
    ASSERT_EQ(Run({"-T"}, InitAndChangeTheRecord).status, 0);
    expected.Set(doorinfo::kMinutesLeft, 30);
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), BytesOf(expected));
}

TEST_F(DoorInitProgram, LongerFilesKeepTheirTail) {
    DoorInfo info = CallerAt(1, 0, 30);
    WriteNodeFiles("", 0, info);
    machine_.WriteFile("PCEDOOR.DA0", BytesOf(info) + "second record");
    ASSERT_EQ(Run({}, InitAndChangeTheRecord).status, 0);
    std::string after = machine_.ReadFile("PCEDOOR.DA0");
    EXPECT_EQ(after.substr(DoorInfo::kSize), "second record");
    EXPECT_EQ(DoorInfo::kSize + 13, after.size());
}

void InitAndShowPipeColours() {
    DoorInit();
    std::string shown;
    for (auto field : boardconfig::kPipeColours) shown += Caller().BoardConfig.Get(field) + "/";
    shown += Caller().BoardConfig.Get(boardconfig::kChatColourSysop) + "/" +
             Caller().BoardConfig.Get(boardconfig::kChatColourCaller);
    for (char& c : shown)
        if (c == 0x1B) c = 'E';
    support::console::Write(shown + "\r\n");
}

TEST_F(DoorInitProgram, DefaultColoursOnlyWithoutTheBoardFile) {
    auto foreground = [](uint8_t colour) {
        std::string text = support::ansi::AnsiForeground(colour) + "m";
        for (char& c : text)
            if (c == 0x1B) c = 'E';
        return text;
    };
    std::string expected = foreground(7) + "/" + foreground(9) + "/" + foreground(15) + "/" + foreground(1) + "/" +
                           foreground(14) + "/" + foreground(11);
    EXPECT_NE(Run({}, InitAndShowPipeColours).output.find(expected), std::string::npos);
    BoardConfig board;
    board.Set(boardconfig::kChatColourSysop, "sysop");
    machine_.WriteFile("PCEDOOR.DA0", BytesOf(CallerAt(1, 0, 5)));
    machine_.WriteFile("EXPRESS.CF0", BytesOf(board));
    EXPECT_NE(Run({}, InitAndShowPipeColours).output.find("////sysop/"), std::string::npos);
}

// Ten minutes of the call pass before the door ends.
void InitAndSpendTenMinutes() {
    DoorInit();
    pc::clock::Advance(10 * 60 * 1'000'000ULL);
}

// The PC's clock stands ten minutes before the call's start, as after the
// host's clock was set back during the call.
void InitAndSetTheClockBack() {
    DoorInit();
    Caller().StartMinute = uint8_t(Caller().StartMinute + 10);
}

TEST_F(DoorInitProgram, MinutesLeftAreWrittenBackLiveAndNeverMoreThanGiven) {
    struct Case {
        void (*run)();
        int16_t written;
    };
    for (const Case& c : {Case{InitAndSpendTenMinutes, 20}, Case{InitAndSetTheClockBack, 30}}) {
        WriteNodeFiles("", 0, CallerAt(1, 0, 30));
        ASSERT_EQ(Run({}, c.run).status, 0);
        DoorInfo after;
        std::string bytes = machine_.ReadFile("PCEDOOR.DA0");
        ASSERT_EQ(bytes.size(), DoorInfo::kSize);
        std::copy(bytes.begin(), bytes.end(), after.Bytes().begin());
        EXPECT_EQ(after.Get(doorinfo::kMinutesLeft), c.written);
    }
}

// A door that leaves the screen in 43 or 50 lines and another colour.
void InitAndChangeTheScreen() {
    DoorInit();
    support::console::SetTextMode(support::console::kMode80x25Colour | support::console::kFont8x8);
    support::console::SetTextAttribute(0x4E);
    support::console::Write("left behind");
}

TEST_F(DoorInitProgram, TheLocalScreenComesBackAsItWas) {
    ChildOutcome outcome = Run({}, InitAndChangeTheScreen);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output.find("left behind"), std::string::npos) << "still in the 8x8 font";
}

void MarkHangUp() { support::console::Write("hung up\r\n"); }

template <bool Local>
void HangUpFrom() {
    DoorInit();
    Kit().Ports.hangUp = MarkHangUp;
    Options().Local = Local;
    HangUpAndExit();
}

TEST_F(DoorInitProgram, HangUpAndExitHangsUpOnlyARemoteCall) {
    ChildOutcome local = Run({}, HangUpFrom<true>);
    EXPECT_EQ(local.status, 0);
    EXPECT_EQ(local.output.find("hung up"), std::string::npos);
    ChildOutcome remote = Run({}, HangUpFrom<false>);
    EXPECT_EQ(remote.status, 0);
    EXPECT_NE(remote.output.find("hung up"), std::string::npos);
}

}  // namespace
