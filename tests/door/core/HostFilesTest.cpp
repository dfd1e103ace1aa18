#include "door/core/HostFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/machine/Machine.h"
#include "support/console/Console.h"
#include "support/runtime/InOut.h"
#include "support/runtime/RecordFile.h"
#include "support/share/ShareTextFile.h"

namespace {

using namespace door;

constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kDosOpen = 0x3D;

// CONFER.CFG with one record per name.
std::string ConferenceFile(std::initializer_list<std::string> names) {
    std::string file;
    for (const std::string& name : names) {
        ConferenceRecord record;
        record.Set(conference::kName, name);
        file.append(record.Bytes().begin(), record.Bytes().end());
    }
    return file;
}

// Counts DOS opens on their way to DOS, and can act before one is served.
class OpenCounter {
public:
    explicit OpenCounter(std::function<void(int)> beforeOpen = nullptr) : beforeOpen_(std::move(beforeOpen)) {
        pc::FarPtr dos = pc::GetIntVec(kDosVector);
        pc::SetIntVec(kDosVector, AddTestHandler([this, dos](pc::Registers& registers) {
                          if (registers.ah() == kDosOpen && beforeOpen_) beforeOpen_(opens + 1);
                          if (registers.ah() == kDosOpen) ++opens;
                          pc::CallFar(dos, registers);
                      }));
    }
    int opens = 0;

private:
    std::function<void(int)> beforeOpen_;
};

// Another node holding a file with every other open denied.
struct HeldFile {
    explicit HeldFile(const std::string& name) {
        support::share::SetShareMode(support::share::OthersMayRead::No, support::share::OthersMayWrite::No);
        support::runtime::Assign(file, name);
        support::runtime::Reset(file, 1);
    }
    void Release() {
        if (file.mode == support::runtime::kModeInOut) support::runtime::Close(file);
    }
    ~HeldFile() { Release(); }
    support::runtime::RecordFile file;
};

class HostFiles : public testing::Test {
protected:
    HostFiles() { ResetCallerRecord(); }
    ~HostFiles() override { ResetCallerRecord(); }
    TestMachine machine;
};

TEST_F(HostFiles, ReadConferencePicksItsRecord) {
    machine.WriteFile("PCX/CONFER.CFG", ConferenceFile({"Main", "Second", "Third", "Fourth", "Fifth"}));
    Caller().HomeDir = "C:\\PCX\\";
    struct Case {
        uint8_t n;
        const char* name;
    };
    for (Case c : {Case{0, "Main"}, Case{1, "Main"}, Case{2, "Second"}, Case{5, "Fifth"}}) {
        Caller().ConferenceName = "";
        ReadConference(c.n);
        EXPECT_EQ(Caller().ConferenceName, c.name) << int(c.n);
    }
}

TEST_F(HostFiles, ReadConferenceKeepsTheNameWhenNothingIsRead) {
    machine.WriteFile("CONFER.CFG", ConferenceFile({"Main", "Second"}));
    // An empty home directory is the current directory.
    Caller().ConferenceName = "Before";
    OpenCounter counter;
    ReadConference(201);
    EXPECT_EQ(counter.opens, 0);
    ReadConference(7);  // beyond the last record
    EXPECT_EQ(Caller().ConferenceName, "Before");
    ReadConference(2);
    EXPECT_EQ(Caller().ConferenceName, "Second");
    Caller().HomeDir = "C:\\NOWHERE\\";
    ReadConference(1);
    EXPECT_EQ(Caller().ConferenceName, "Second");
}

TEST_F(HostFiles, ANameLongerThanItsFieldIsCut) {
    ConferenceRecord record;
    record.Bytes()[0] = 40;
    for (size_t i = 1; i <= 40; ++i) record.Bytes()[i] = uint8_t('a' + i % 26);
    machine.WriteFile("CONFER.CFG", std::string(record.Bytes().begin(), record.Bytes().end()));
    ReadConference(0);
    EXPECT_EQ(Caller().ConferenceName, "bcdefghijklmnopq");
}

TEST_F(HostFiles, AHeldFileIsTried21TimesThenGivenUp) {
    machine.WriteFile("CONFER.CFG", ConferenceFile({"Main"}));
    HeldFile held("CONFER.CFG");
    OpenCounter counter;
    ConferenceRecord record;
    EXPECT_FALSE(ReadHostRecord("CONFER.CFG", 0, record));
    EXPECT_EQ(counter.opens, kHostOpenAttempts);
}

TEST_F(HostFiles, AFileReleasedDuringTheAttemptsIsRead) {
    machine.WriteFile("CONFER.CFG", ConferenceFile({"Main"}));
    HeldFile held("CONFER.CFG");
    OpenCounter counter([&](int open) {
        if (open == 5) held.Release();
    });
    ConferenceRecord record;
    EXPECT_TRUE(ReadHostRecord("CONFER.CFG", 0, record));
    EXPECT_EQ(record.Get(conference::kName), "Main");
    EXPECT_EQ(counter.opens, 5);
    EXPECT_EQ(support::runtime::FileOpenMode(), 0x20);  // read access, others may only read
}

TEST_F(HostFiles, AShortRecordLeavesTheTargetUnchanged) {
    machine.WriteFile("BBS.DAT", std::string(100, '\x11'));
    CallStatistics statistics;
    statistics.Set(callstatistics::kTotalCalls, 77);
    EXPECT_FALSE(ReadHostRecord("BBS.DAT", 0, statistics));
    EXPECT_EQ(statistics.Get(callstatistics::kTotalCalls), 77);
}

TEST_F(HostFiles, NodeFilesAreReadWithTheDerivedState) {
    ResetDoorOptions();
    DoorInfo info;
    info.Set(doorinfo::kUserName, "Ann Example");
    info.Set(doorinfo::kMinutesLeft, -7);
    info.Set(doorinfo::kAnsiGraphics, 1);
    machine.WriteFile("PCEDOOR.DA4", std::string(info.Bytes().begin(), info.Bytes().end()));
    Options().Node = 4;
    ReadHostFiles();
    EXPECT_TRUE(Caller().DoorFileRead);
    EXPECT_FALSE(Caller().BoardFileRead);
    EXPECT_EQ(Caller().DoorInfo.Get(doorinfo::kUserName), "Ann Example");
    EXPECT_EQ(Caller().MinutesLeftAtStart, -7);
    EXPECT_TRUE(Options().Ansi);
    EXPECT_FALSE(Options().Local);
    EXPECT_TRUE(Options().EnforceTimeLimit);
    EXPECT_EQ(Caller().StartHour, 12);
    EXPECT_EQ(Caller().StartMinute, 0);
    ResetDoorOptions();
}

// A record of one letter throughout, but for its yes-or-no bytes (no, no).
std::string Letters(char letter) {
    std::string record(DoorInfo::kSize, letter);
    record[doorinfo::kLocalLogin.offset] = 0;
    record[doorinfo::kAnsiGraphics.offset] = 0;
    return record;
}

TEST_F(HostFiles, ShortOrHeldNodeFilesAreNeitherReadNorWritten) {
    ResetDoorOptions();
    machine.WriteFile("PCEDOOR.DA0", std::string(DoorInfo::kSize - 1, 'x'));
    ReadHostFiles();
    EXPECT_FALSE(Caller().DoorFileRead);
    EXPECT_EQ(Caller().DoorInfo.Bytes()[0], 0) << "a part of a record was taken";
    EXPECT_EQ(machine.ScreenText(0, 0, 31), "PCEDOOR.DA0 cannot be read (unr") << "the sysop is told why";

    machine.WriteFile("PCEDOOR.DA0", Letters('x'));
    {
        HeldFile held("PCEDOOR.DA0");
        ReadHostFiles();
        EXPECT_FALSE(Caller().DoorFileRead);
        EXPECT_FALSE(WriteHostRecord("PCEDOOR.DA0", std::vector<uint8_t>(DoorInfo::kSize, 'y')));
    }
    ReadHostFiles();
    EXPECT_TRUE(Caller().DoorFileRead);
    EXPECT_EQ(machine.ReadFile("PCEDOOR.DA0"), Letters('x'));
    EXPECT_TRUE(WriteHostRecord("PCEDOOR.DA0", std::vector<uint8_t>(DoorInfo::kSize, 'y')));
    EXPECT_EQ(machine.ReadFile("PCEDOOR.DA0"), std::string(DoorInfo::kSize, 'y'));
    EXPECT_EQ(support::runtime::FileOpenMode(), 0x12);  // the write-back lets nobody in
    ResetDoorOptions();
}

std::string RecordOf(uint8_t localLogin, uint8_t ansi) {
    DoorInfo info;
    info.Set(doorinfo::kUserName, "Ann Example");
    info.Set(doorinfo::kLocalLogin, localLogin);
    info.Set(doorinfo::kAnsiGraphics, ansi);
    return std::string(info.Bytes().begin(), info.Bytes().end());
}

// Node files that cannot serve the caller are passed over, each named with
// what is wrong; a record with garbage in it is not taken at all.
TEST_F(HostFiles, BadNodeFilesAreNamedAndPassedOver) {
    struct Case {
        const char* what;
        void (*make)(TestMachine&);
        bool doorRead, boardRead;
        std::string told;
    };
    const Case cases[] = {
        {"a directory for the door's file",
         [](TestMachine& m) { std::filesystem::create_directory(m.Drive() / "PCEDOOR.DA0"); }, false, true,
         "PCEDOOR.DA0 is a directory, not a node file: the door runs locally."},
        {"a directory for the board's file",
         [](TestMachine& m) {
             m.WriteFile("PCEDOOR.DA0", RecordOf(0, 1));
             std::filesystem::create_directory(m.Drive() / "EXPRESS.CF0");
         },
         true, false, "EXPRESS.CF0 is a directory, not a node file: the door runs locally."},
        {"garbage for LocalLogin", [](TestMachine& m) { m.WriteFile("PCEDOOR.DA0", RecordOf(7, 1)); }, false, true,
         "PCEDOOR.DA0 holds garbage (LocalLogin is 7, not 0 or 1): the door runs locally."},
        {"garbage for AnsiGraphics", [](TestMachine& m) { m.WriteFile("PCEDOOR.DA0", RecordOf(0, 255)); }, false,
         true, "PCEDOOR.DA0 holds garbage (AnsiGraphics is 255, not 0 or 1): the door runs locally."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetDoorOptions();
        ResetCallerRecord();
        for (const char* name : {"PCEDOOR.DA0", "EXPRESS.CF0"}) std::filesystem::remove_all(machine.Drive() / name);
        if (std::string(c.what) != "a directory for the board's file")
            machine.WriteFile("EXPRESS.CF0", std::string(BoardConfig::kSize, '\0'));
        c.make(machine);
        support::console::ClearWindow();
        ReadHostFiles();
        EXPECT_EQ(Caller().DoorFileRead, c.doorRead);
        EXPECT_EQ(Caller().BoardFileRead, c.boardRead);
        EXPECT_EQ(machine.ScreenText(0, 0, int(c.told.size())), c.told) << "the sysop is told what is wrong";
        if (!c.doorRead) {
            EXPECT_EQ(Caller().DoorInfo.Get(doorinfo::kUserName), "") << "nothing of it was taken";
        }
    }
    ResetDoorOptions();
}

// A board may leave its node files read-only: the door still reads them and
// serves the caller; only the write-back fails, and the sysop is told.
TEST_F(HostFiles, AReadOnlyNodeFileIsReadAndOnlyItsWriteBackFails) {
    ResetDoorOptions();
    DoorInfo info;
    info.Set(doorinfo::kUserName, "Ann Example");
    machine.WriteFile("PCEDOOR.DA0", std::string(info.Bytes().begin(), info.Bytes().end()));
    constexpr uint16_t kSetAttributes = 0x4301, kReadOnly = 0x01;
    ASSERT_FALSE(dostest::PathCall(kSetAttributes, "PCEDOOR.DA0", kReadOnly).carry);

    ReadHostFiles();
    EXPECT_TRUE(Caller().DoorFileRead);
    EXPECT_EQ(Caller().DoorInfo.Get(doorinfo::kUserName), "Ann Example");
    EXPECT_FALSE(WriteHostRecord("PCEDOOR.DA0", info.Bytes()));
    EXPECT_EQ(machine.ScreenText(0, 0, 39), "PCEDOOR.DA0 cannot be written back: the");
    ResetDoorOptions();
}

}  // namespace
