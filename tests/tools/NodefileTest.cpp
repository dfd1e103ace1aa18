#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/HostFiles.h"
#include "fixtures/TestMachine.h"

namespace {

const std::string kTool = VARNOLL_BINARY_DIR "/tools/nodefile";

struct ToolRun {
    int status;
    std::string output;
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run{-1, ""};
    FILE* pipe = popen((kTool + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Nodefile : public testing::Test {
protected:
    Nodefile() {
        if (!std::filesystem::exists(kTool)) skip_ = true;
        door::ResetCallerRecord();
        door::ResetDoorOptions();
    }
    ~Nodefile() override {
        door::ResetCallerRecord();
        door::ResetDoorOptions();
    }
    std::string Dir() const { return "--dir " + machine_.Drive().string(); }
    bool skip_ = false;
    TestMachine machine_;
};

TEST_F(Nodefile, WhatItWritesIsWhatTheDoorReads) {
    if (skip_) GTEST_SKIP() << "the tool is not built: " << kTool;
    ToolRun write = RunTool("write --node 3 " + Dir() +
                            " UserName='Joe Caller' MinutesLeft=-12 AnsiGraphics=1 LocalLogin=0 ComPort=2"
                            " CommType=3 BaudRate=38400 DisplayPath='C:\\PCX\\DISP\\' PipeColour2='\\e[1;34m'"
                            " PortBase=0x3E8 PortIrq=5");
    ASSERT_EQ(write.status, 0) << write.output;
    door::Options().Node = 3;
    door::ReadHostFiles();
    ASSERT_TRUE(door::Caller().DoorFileRead && door::Caller().BoardFileRead);
    const door::DoorInfo& info = door::Caller().DoorInfo;
    EXPECT_EQ(info.Get(door::doorinfo::kUserName), "Joe Caller");
    EXPECT_EQ(door::Caller().MinutesLeftAtStart, -12);
    EXPECT_TRUE(door::Options().Ansi);
    EXPECT_FALSE(door::Options().Local);
    EXPECT_EQ(info.Get(door::doorinfo::kComPort), 2);
    EXPECT_EQ(info.Get(door::doorinfo::kCommType), door::doorinfo::kCommTypeFossil);
    EXPECT_EQ(info.Get(door::doorinfo::kBaudRate), 38400);
    const door::BoardConfig& board = door::Caller().BoardConfig;
    EXPECT_EQ(board.Get(door::boardconfig::kDisplayPath), "C:\\PCX\\DISP\\");
    EXPECT_EQ(board.Get(door::boardconfig::kPipeColours[1]), "\x1b[1;34m");
    EXPECT_EQ(board.Get(door::boardconfig::kPortBase), 0x3E8);
    EXPECT_EQ(board.Get(door::boardconfig::kPortIrq), 5);

    ToolRun show = RunTool("show --node 3 " + Dir());
    EXPECT_EQ(show.status, 0);
    for (const char* line : {"  UserName=\"Joe Caller\"\n", "  MinutesLeft=-12\n", "  PipeColour2=\"\\e[1;34m\"\n",
                             "  PortBase=1000\n", "(1704 bytes)", "(15211 bytes)"})
        EXPECT_NE(show.output.find(line), std::string::npos) << line << show.output;
}

TEST_F(Nodefile, RewritingKeepsEveryOtherByte) {
    if (skip_) GTEST_SKIP() << "the tool is not built: " << kTool;
    std::string original(door::DoorInfo::kSize + 5, '\0');
    for (size_t i = 0; i < original.size(); ++i) original[i] = char(i * 13 + 1);
    machine_.WriteFile("PCEDOOR.DA0", original);
    ASSERT_EQ(RunTool("write " + Dir() + " SecurityLevel=0x1234").status, 0);
    std::string expected = original;
    expected[door::doorinfo::kSecurityLevel.offset] = 0x34;
    expected[door::doorinfo::kSecurityLevel.offset + 1] = 0x12;
    EXPECT_EQ(machine_.ReadFile("PCEDOOR.DA0"), expected);
}

// A record's texts reach the sysop's terminal with no control byte of theirs.
TEST_F(Nodefile, ShowEscapesEveryControlByte) {
    if (skip_) GTEST_SKIP() << "the tool is not built: " << kTool;
    door::DoorInfo info;
    info.Set(door::doorinfo::kUserName, std::string("A\0\x07" "B\r\n\x1b[2J\x7f\x9b\\", 13));
    const auto& bytes = info.Bytes();
    machine_.WriteFile("PCEDOOR.DA0", std::string(bytes.begin(), bytes.end()));
    ToolRun show = RunTool("show " + Dir());
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.output.find("  UserName=\"A\\x00\\x07B\\x0D\\x0A\\e[2J\\x7F\x9b\\\"\n"), std::string::npos)
        << show.output;
    for (char c : show.output) EXPECT_TRUE(c == '\n' || (uint8_t(c) >= 0x20 && c != 0x7F)) << int(c);
}

// A board's node up to 999 goes in: the record's byte holds it up to 255 and says 0 past it.
TEST_F(Nodefile, ANodeNumberPast255IsWrittenAsZero) {
    if (skip_) GTEST_SKIP() << "the tool is not built: " << kTool;
    for (auto [given, held] : {std::pair{"255", "255"}, std::pair{"256", "0"}, std::pair{"999", "0"}}) {
        ASSERT_EQ(RunTool("write " + Dir() + " NodeNumber=" + given).status, 0) << given;
        std::string shown = RunTool("show " + Dir()).output;
        EXPECT_NE(shown.find("NodeNumber=" + std::string(held) + "\n"), std::string::npos) << given << "\n" << shown;
    }
}

TEST_F(Nodefile, BadFieldsAndValuesAreRefused) {
    if (skip_) GTEST_SKIP() << "the tool is not built: " << kTool;
    const char* bad[] = {"Bogus=1", "ComPort=256", "MinutesLeft=40000", "UserName=" "0123456789012345678901234567890",
                         "SecurityLevel=ten", "NodeNumber=1000"};
    for (const char* assignment : bad) {
        ToolRun run = RunTool("write " + Dir() + " " + assignment);
        EXPECT_EQ(run.status, 1) << assignment;
        EXPECT_FALSE(std::filesystem::exists(machine_.Drive() / "PCEDOOR.DA0")) << assignment;
    }
}

}  // namespace
