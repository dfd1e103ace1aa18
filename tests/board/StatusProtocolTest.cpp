// The control socket's answer: texts escaped so no caller's byte can break a
// line or reach the sysop's terminal as a control, the answer read back whole
// or refused, and the table the sysop sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/StatusCommand.h"
#include "board/StatusProtocol.h"

namespace {

using board::BoardStatus;
using board::NodeStatus;

TEST(StatusText, ControlBytesAndBrokenUtf8AreEscapedAndComeBackAsTheyWere) {
    struct Case {
        std::string text, escaped;
    } cases[] = {
        {"Joe Caller", "Joe Caller"},
        {"J\xc3\xb6rg \xe2\x94\x80 \xf0\x9f\x98\x80", "J\xc3\xb6rg \xe2\x94\x80 \xf0\x9f\x98\x80"},  // UTF-8 stays
        {"tab\there\nline", "tab\\x09here\\x0aline"},
        {"\x1b[2Jwiped\x07", "\\x1b[2Jwiped\\x07"},
        {"del\x7f", "del\\x7f"},
        {"back\\x1b slash", "back\\\\x1b slash"},  // a caller's own backslash cannot fake an escape
        {"cp437 \x94\x81", "cp437 \\x94\\x81"},     // not UTF-8
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},   // CSI as UTF-8
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
        {"cut \xe2\x94", "cut \\xe2\\x94"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(board::EscapeText(test.text), test.escaped) << test.text;
        EXPECT_EQ(board::UnescapeText(board::EscapeText(test.text)), test.text) << test.text;
    }
}

NodeStatus Busy(int number, std::string caller, std::string line, std::string address, int seconds,
                std::string field) {
    NodeStatus node;
    node.number = number;
    node.busy = true;
    node.caller = std::move(caller);
    node.line = std::move(line);
    node.address = std::move(address);
    node.inCall = std::chrono::seconds(seconds);
    node.field = std::move(field);
    node.monitorSocket = "/srv/board/nodes/" + std::to_string(number) + "/monitor.sock";
    return node;
}

TEST(StatusAnswer, BusyNodesComeBackWithEveryFieldAndTheNodeCount) {
    std::vector<NodeStatus> nodes(5);
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i].number = int(i) + 1;
    nodes[1] = Busy(2, "Evil\t\nnode\t9", "telnet", "127.0.0.2:4000", 61, "Handle");
    nodes[4] = Busy(5, "Guest", "web", "[::1]:80", 7200, "");
    board::StatusAnswer answer = board::DecodeStatus(board::EncodeStatus(nodes));
    ASSERT_TRUE(answer.status) << answer.error;
    EXPECT_EQ(answer.status->nodes, 5);
    ASSERT_EQ(answer.status->busy.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const NodeStatus& sent = nodes[i == 0 ? 1 : 4];
        const NodeStatus& got = answer.status->busy[i];
        EXPECT_EQ(got.number, sent.number);
        EXPECT_EQ(got.caller, sent.caller);
        EXPECT_EQ(got.line, sent.line);
        EXPECT_EQ(got.address, sent.address);
        EXPECT_EQ(got.inCall, sent.inCall);
        EXPECT_EQ(got.field, sent.field);
        EXPECT_EQ(got.monitorSocket, sent.monitorSocket);
    }
}

TEST(StatusAnswer, WhatIsNoWholeAnswerSaysWhy) {
    std::string whole = board::EncodeStatus({Busy(1, "Guest", "ssh", "10.0.0.1:22", 5, "-")});
    struct Case {
        std::string answer, error;
    } cases[] = {
        {"", "the board sent nothing"},
        {board::EncodeRefusal("refused", "only the board's own user may ask"),
         "the board refused: only the board's own user may ask"},
        {board::EncodeRefusal("error", "unknown request\x1b"), "the board could not answer: unknown request\\x1b"},
        {"varnoll-board status 2\nend\n", "the board speaks another version: varnoll-board status 2"},
        {whole.substr(0, whole.find("end")), "the board's answer stopped short"},
        {whole.substr(0, whole.find("nodes")) + "node\t1\tGuest\n" + "end\n", "the board sent a broken node line"},
        {whole + "node\t2\tGuest\ttelnet\ta\t1\t-\t\n", "the board sent more after its answer's end"},
        {"varnoll-board status 1\nbusy\t1\nend\n", "the board sent a line it should not: busy"},
    };
    for (const Case& test : cases) {
        board::StatusAnswer answer = board::DecodeStatus(test.answer);
        EXPECT_FALSE(answer.status) << test.answer;
        EXPECT_TRUE(answer.error.starts_with(test.error)) << answer.error;
    }
}

TEST(StatusTable, ColumnsFitTheLongestTextAndTheTerminalCutsTheRows) {
    BoardStatus status;
    status.nodes = 64;
    status.busy = {Busy(3, "Guest", "telnet", "127.0.0.2:40000", 59, "Handle"),
                   Busy(12, "J\xc3\xb6rg\x1b", "ssh", "10.0.0.7:2222", 3 * 60 + 5, ""),
                   Busy(64, "Guest", "web", "[2001:db8::1]:443", 125 * 60, "What Are You Applying For")};
    EXPECT_EQ(board::StatusTable(status, 0),
              "node  caller    line    address            min  field\n"
              "   3  Guest     telnet  127.0.0.2:40000      0  Handle\n"
              "  12  J\xc3\xb6rg\\x1b  ssh     10.0.0.7:2222        3  ?\n"
              "  64  Guest     web     [2001:db8::1]:443  125  What Are You Applying For\n"
              "3 of 64 nodes busy\n");
    std::string narrow = board::StatusTable(status, 60);
    EXPECT_NE(narrow.find("  64  Guest     web     [2001:db8::1]:443  125  What Are You\n"), std::string::npos)
        << narrow;
    EXPECT_NE(narrow.find("  12  J\xc3\xb6rg\\x1b  ssh     10.0.0.7:2222        3  ?\n"), std::string::npos)
        << "a letter of two bytes takes one column; a short row stays whole: " << narrow;
    EXPECT_EQ(board::StatusTable(BoardStatus{4, {}}, 80), "0 of 4 nodes busy\n") << "no table of no rows";
}

}  // namespace
