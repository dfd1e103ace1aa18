#include "door/core/HostFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "fixtures/TestMachine.h"
#include "support/runtime/DosCalls.h"

namespace {

using namespace door;

constexpr uint8_t kReadWriteDenyAll = 0x12;

class HostFiles : public testing::Test {
protected:
    HostFiles() {
        ResetCallerRecord();
        ResetDoorOptions();
    }
    ~HostFiles() override {
        ResetCallerRecord();
        ResetDoorOptions();
    }
    TestMachine machine_;
};

std::string Conferences(int count) {
    std::string file;
    for (int i = 0; i < count; ++i) {
        ConferenceRecord record;
        record.Set(conference::kName, "Conf " + std::to_string(i));
        file.append(record.Bytes().begin(), record.Bytes().end());
    }
    return file;
}

TEST_F(HostFiles, ConferenceByNumber) {
    machine_.WriteFile("CONFER.CFG", Conferences(6));
    struct Case {
        uint8_t number;
        const char* name;
    };
    const Case cases[] = {{5, "Conf 4"}, {0, "Conf 0"}, {3, "Conf 2"}, {1, "Conf 0"}, {6, "Conf 5"}};
    for (const Case& c : cases) {
        Caller().ConferenceName = "before";
        ReadConference(c.number);
        EXPECT_EQ(Caller().ConferenceName, c.name) << int(c.number);
    }
    // Past the file's records, and above 200: nothing read.
    for (uint8_t number : {uint8_t(7), uint8_t(201)}) {
        Caller().ConferenceName = "kept";
        ReadConference(number);
        EXPECT_EQ(Caller().ConferenceName, "kept") << int(number);
    }
}

TEST_F(HostFiles, NodeFilesAreReadWithTheDerivedState) {
    DoorInfo info;
    info.Set(doorinfo::kUserName, "Ann Example");
    info.Set(doorinfo::kMinutesLeft, -7);
    info.Set(doorinfo::kAnsiGraphics, 1);
    machine_.WriteFile("PCEDOOR.DA4", std::string(info.Bytes().begin(), info.Bytes().end()));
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
}

TEST_F(HostFiles, ShortOrHeldFilesAreNotRead) {
    machine_.WriteFile("PCEDOOR.DA0", std::string(DoorInfo::kSize - 1, 'x'));
    ReadHostFiles();
    EXPECT_FALSE(Caller().DoorFileRead);
    EXPECT_EQ(Caller().DoorInfo.Bytes()[0], 0) << "a part of a record was taken";

    machine_.WriteFile("PCEDOOR.DA0", std::string(DoorInfo::kSize, 'x'));
    support::runtime::DosAnswer held = support::runtime::DosOpen("PCEDOOR.DA0", kReadWriteDenyAll);
    ASSERT_EQ(held.error, 0);
    ReadHostFiles();
    EXPECT_FALSE(Caller().DoorFileRead);
    EXPECT_FALSE(WriteHostRecord("PCEDOOR.DA0", std::vector<uint8_t>(DoorInfo::kSize, 'y')));
    support::runtime::DosClose(uint16_t(held.value));
    ReadHostFiles();
    EXPECT_TRUE(Caller().DoorFileRead);
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), std::string(DoorInfo::kSize, 'x'));
}

}  // namespace
