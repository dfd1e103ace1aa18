// The board's telnet opening on a socket pair: what the client tells reaches
// the desk, what it types first stays for the door, a silent one is not
// waited for long, one that leaves gets no call.
#include "board/TelnetOpening.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>

namespace board {
namespace {

using host::line::kIac, host::line::kSb, host::line::kSe, host::line::kWill, host::line::kWont;
using host::line::kOptionTerminalType, host::line::kOptionWindowSize, host::line::kTerminalTypeIs;
using host::line::CharsetChoice;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(char(value));
    return bytes;
}

struct RecordingDesk : CallDesk {
    void TakeCall(IncomingCall call) override { taken = std::move(call); }
    std::optional<IncomingCall> taken;
};

std::string ReadAll(int descriptor, int timeoutMs) {
    std::string got;
    pollfd watched{descriptor, POLLIN, 0};
    while (poll(&watched, 1, timeoutMs) > 0) {
        char buffer[256];
        ssize_t n = recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
        timeoutMs = 20;
    }
    return got;
}

class Opening : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        started_ = std::chrono::steady_clock::now();
        std::make_shared<TelnetOpening>(io_, IncomingCall{ends_[1], "test", CallKind::Telnet}, desk_, taking_)->Start();
    }
    void TearDown() override {
        close(ends_[0]);
        if (desk_.taken) close(desk_.taken->fd);
    }
    void Client(const std::string& bytes) { ASSERT_EQ(send(ends_[0], bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    // Runs the loop until the opening is over.
    void Finish() {
        io_.run_for(std::chrono::seconds(2));
        waited_ = std::chrono::steady_clock::now() - started_;
    }

    int ends_[2] = {-1, -1};
    boost::asio::io_context io_;
    RecordingDesk desk_;
    std::shared_ptr<bool> taking_ = std::make_shared<bool>(true);
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::duration waited_{};
};

TEST_F(Opening, WhatTheClientTellsReachesTheDeskAndItsFirstKeysStayForTheDoor) {
    // Only what the board must know before the door starts; the door's line offers the rest.
    EXPECT_EQ(ReadAll(ends_[0], 1000), Bytes({kIac, 0xFD, kOptionTerminalType, kIac, 0xFD, kOptionWindowSize}));
    Client(Bytes({kIac, kWill, kOptionTerminalType, kIac, kWill, kOptionWindowSize}));
    io_.run_for(std::chrono::milliseconds(20));
    EXPECT_NE(ReadAll(ends_[0], 1000).find(Bytes({kIac, kSb, kOptionTerminalType, 1, kIac, kSe})), std::string::npos);
    Client(Bytes({kIac, kSb, kOptionTerminalType, kTerminalTypeIs}) + "SyncTERM" + Bytes({kIac, kSe}) + "ab" +
           Bytes({kIac, kSb, kOptionWindowSize, 0, 80, 0, 24, kIac, kSe}));
    Finish();
    ASSERT_TRUE(desk_.taken);
    EXPECT_EQ(desk_.taken->terminal.type, "SyncTERM");
    EXPECT_EQ(desk_.taken->terminal.charset, CharsetChoice::Cp437);
    EXPECT_EQ(desk_.taken->terminal.rows, 0) << "the window came after a key: the door's line reads it";
    Client("c");
    std::string left = ReadAll(desk_.taken->fd, 1000);
    EXPECT_EQ(left, "ab" + Bytes({kIac, kSb, kOptionWindowSize, 0, 80, 0, 24, kIac, kSe}) + "c");
}

TEST_F(Opening, ARefusingClientIsHandedOverAtOnceWithTheProbeToRun) {
    Client(Bytes({kIac, kWont, kOptionTerminalType, kIac, kWont, kOptionWindowSize}));
    Finish();
    ASSERT_TRUE(desk_.taken);
    EXPECT_EQ(desk_.taken->terminal.type, "");
    EXPECT_EQ(desk_.taken->terminal.charset, CharsetChoice::Auto);
    EXPECT_LT(waited_, kFirstAnswerFloor) << "nothing left to wait for";
}

TEST_F(Opening, ASilentClientIsWaitedForOnlyTheFirstAnswersPatience) {
    Finish();
    ASSERT_TRUE(desk_.taken);
    EXPECT_GE(waited_, kFirstAnswerFloor);
    EXPECT_LT(waited_, kTellingPatience);
    EXPECT_EQ(desk_.taken->terminal.charset, CharsetChoice::Auto);
}

TEST_F(Opening, AClientThatLeavesGetsNoCall) {
    shutdown(ends_[0], SHUT_WR);
    Finish();
    EXPECT_FALSE(desk_.taken);
    EXPECT_NE(ReadAll(ends_[0], 1000), "") << "the questions came";
    char byte;
    EXPECT_EQ(recv(ends_[0], &byte, 1, 0), 0) << "and then the board's end closed";
}

TEST_F(Opening, TheBoardStoppingMeanwhileClosesTheConnection) {
    *taking_ = false;
    Finish();
    EXPECT_FALSE(desk_.taken);
}

TEST(TelnetTerminal, TheCharsetFollowsTheNamedType) {
    host::line::TelnetProtocol protocol;
    protocol.Greeting();
    host::line::ReceivedBytes data;
    std::string replies;
    protocol.Receive(Bytes({kIac, kSb, kOptionTerminalType, kTerminalTypeIs}) + "XTERM-256COLOR" + Bytes({kIac, kSe}) +
                         Bytes({kIac, kSb, kOptionWindowSize, 0, 100, 0, 30, kIac, kSe}),
                     data, replies);
    CallerTerminal terminal = TerminalOf(protocol);
    EXPECT_EQ(terminal.type, "XTERM-256COLOR");
    EXPECT_EQ(terminal.columns, 100);
    EXPECT_EQ(terminal.rows, 30);
    EXPECT_EQ(terminal.charset, CharsetChoice::Utf8);
}

}  // namespace
}  // namespace board
