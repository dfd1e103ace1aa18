#include "host/line/TelnetProtocol.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/line/Splits.h"

namespace {

using namespace host::line;

constexpr int kNop = 241;  // RFC 854

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(char(value));
    return bytes;
}

std::string Text(const ReceivedBytes& data) {
    std::string text;
    for (ReceivedByte byte : data) text.push_back(char(byte.byte));
    return text;
}

std::string Received(TelnetProtocol& telnet, std::string_view bytes, std::string* replies = nullptr) {
    ReceivedBytes data;
    std::string ignored;
    telnet.Receive(bytes, data, replies ? *replies : ignored);
    return Text(data);
}

// The client's answers to our greeting, accepting everything.
const std::string kClientAgrees = Bytes({kIac, kDo, kOptionEcho, kIac, kDo, kOptionSuppressGoAhead, kIac, kWill,
                                         kOptionSuppressGoAhead, kIac, kDo, kOptionBinary, kIac, kWill, kOptionBinary});
// The same, but the client will not send in binary.
const std::string kClientNotBinary = Bytes({kIac, kDo, kOptionEcho, kIac, kWont, kOptionBinary});

struct Case {
    const char* name;
    std::string before;  // fed first (its output ignored)
    std::string input;
    std::string data;
    std::string replies;
};

const Case kCases[] = {
    {"answers to our own requests get no reply", "", kClientAgrees, "", ""},
    {"a repeated offer is not answered again", kClientAgrees,
     Bytes({kIac, kDo, kOptionEcho, kIac, kWill, kOptionBinary}), "", ""},
    {"unknown WILL gets DONT", kClientAgrees, Bytes({kIac, kWill, 39}), "", Bytes({kIac, kDont, 39})},
    {"unknown DO gets WONT", kClientAgrees, Bytes({kIac, kDo, 31}), "", Bytes({kIac, kWont, 31})},
    {"a refusal of what we asked is not answered", "", Bytes({kIac, kDont, kOptionEcho}), "", ""},
    {"switching off an option that is on is acknowledged", kClientAgrees, Bytes({kIac, kDont, kOptionEcho}), "",
     Bytes({kIac, kWont, kOptionEcho})},
    {"an offer after a refusal is accepted once", kClientNotBinary,
     Bytes({kIac, kWill, kOptionBinary, kIac, kWill, kOptionBinary}), "", Bytes({kIac, kDo, kOptionBinary})},
    {"IAC IAC is one FFh", kClientAgrees, Bytes({'a', kIac, kIac, 'b'}), Bytes({'a', 0xFF, 'b'}), ""},
    {"CR LF and CR NUL become CR outside binary", kClientNotBinary, std::string("x\r\ny\r\0z\rq", 9), "x\ry\rz\rq", ""},
    {"CR after CR stays", kClientNotBinary, "\r\r\n", "\r\r", ""},
    {"CR LF stays in binary", kClientAgrees, std::string("a\r\nb\r\0", 6), std::string("a\r\nb\r\0", 6), ""},
    {"subnegotiation is skipped, escaped IAC inside too", kClientAgrees,
     Bytes({kIac, kSb, 24, 0, 'x', kIac, kIac, 'y', kIac, kSe, 'k'}), "k", ""},
    {"other commands carry nothing", kClientAgrees, Bytes({'a', kIac, kNop, kIac, 249, 'b'}), "ab", ""},
    {"FFh inside a CR LF pair outside binary", kClientNotBinary, Bytes({'\r', kIac, kIac, '\n'}),
     Bytes({'\r', 0xFF, '\n'}), ""},
};

TEST(TelnetProtocol, GreetingAsksForEchoSuppressGoAheadBinaryTerminalTypeAndWindowSize) {
    TelnetProtocol telnet;
    EXPECT_EQ(telnet.Greeting(), Bytes({kIac, kWill, kOptionEcho, kIac, kWill, kOptionSuppressGoAhead, kIac, kDo,
                                        kOptionSuppressGoAhead, kIac, kWill, kOptionBinary, kIac, kDo, kOptionBinary,
                                        kIac, kDo, kOptionTerminalType, kIac, kDo, kOptionWindowSize}));
}

// What the client tells of its terminal, whole or split anywhere.
TEST(TelnetProtocol, TheClientsTerminalTypeAndWindowSizeAreKept) {
    const std::string kSend = Bytes({kIac, kSb, kOptionTerminalType, kTerminalTypeSend, kIac, kSe});
    auto type = [](const std::string& name) {
        return Bytes({kIac, kSb, kOptionTerminalType, kTerminalTypeIs}) + name + Bytes({kIac, kSe});
    };
    struct Story {
        const char* name;
        std::string input;
        std::string replies;
        std::string type;
        WindowSize window;
        bool typeSettled, windowSettled;
    };
    const Story stories[] = {
        {"both told", Bytes({kIac, kWill, kOptionTerminalType, kIac, kWill, kOptionWindowSize}) + type("XTERM-256COLOR") +
                          Bytes({kIac, kSb, kOptionWindowSize, 0, 132, 0, 50, kIac, kSe}),
         kSend, "XTERM-256COLOR", {132, 50}, true, true},
        {"both refused", Bytes({kIac, kWont, kOptionTerminalType, kIac, kWont, kOptionWindowSize}), "", "", {}, true, true},
        {"agreed, not told yet", Bytes({kIac, kWill, kOptionTerminalType, kIac, kWill, kOptionWindowSize}), kSend, "", {},
         false, false},
        {"a width of 255 comes doubled", Bytes({kIac, kSb, kOptionWindowSize, 0, kIac, kIac, 0, 24, kIac, kSe}), "", "",
         {255, 24}, false, true},
        {"only the first name is kept", type("ANSI") + type("VT100"), "", "ANSI", {}, true, false},
        {"a name with a control byte is no name", type("ANSI"), "", "", {}, false, false},
        {"a long name is cut at 40", type(std::string(50, 'x')), "", std::string(40, 'x'), {}, true, false},
        {"a window of the wrong size is no window", Bytes({kIac, kSb, kOptionWindowSize, 0, 80, 0, kIac, kSe}), "", "",
         {}, false, false},
    };
    for (const Story& story : stories) {
        std::optional<TelnetProtocol> telnet;
        std::string replies, way;
        auto check = [&] {
            if (!telnet) return;
            std::string where = std::string(story.name) + " (" + way + ")";
            EXPECT_EQ(replies, story.replies) << where;
            EXPECT_EQ(telnet->TerminalType(), story.type) << where;
            EXPECT_EQ(telnet->Window().columns, story.window.columns) << where;
            EXPECT_EQ(telnet->Window().rows, story.window.rows) << where;
            EXPECT_EQ(telnet->TerminalTypeSettled(), story.typeSettled) << where;
            EXPECT_EQ(telnet->WindowSettled(), story.windowSettled) << where;
            EXPECT_TRUE(telnet->ClientAnswered()) << where;
        };
        ForEverySplit(
            story.input,
            [&](const std::string& name) {
                check();
                telnet.emplace();
                telnet->Greeting();
                replies.clear();
                way = name;
            },
            [&](std::string_view piece) { EXPECT_EQ(Received(*telnet, piece, &replies), "") << story.name; });
        check();
    }
}

// What a program that reads the data may be handed: commands taken, data left.
TEST(TelnetProtocol, CommandBytesStopBeforeTheFirstDataByte) {
    struct Case {
        const char* name;
        std::string before;  // taken already
        std::string bytes;
        size_t commands;
    };
    const Case cases[] = {
        {"data first", "", "abc", 0},
        {"a command, then data", "", Bytes({kIac, kWill, 24, 'a'}), 3},
        {"a subnegotiation, then data", "", Bytes({kIac, kSb, 24, 0, 'x', kIac, kIac, kIac, kSe, 'y'}), 9},
        {"IAC IAC is data", "", Bytes({kIac, kNop, kIac, kIac}), 2},
        {"a break is data", "", Bytes({kIac, kBrk}), 0},
        {"a lone IAC waits for its next byte", "", Bytes({kIac, kDo, 1, kIac}), 3},
        {"half a subnegotiation is all command", "", Bytes({kIac, kSb, 24, 0, 'x'}), 5},
        {"the rest of one begun before", Bytes({kIac, kSb, 24, 0}), Bytes({'x', kIac, kSe, 'z'}), 3},
        {"nothing", "", "", 0},
    };
    for (const Case& test : cases) {
        TelnetProtocol telnet;
        telnet.Greeting();
        Received(telnet, test.before);
        EXPECT_EQ(telnet.CommandBytes(test.bytes), test.commands) << test.name;
    }
}

TEST(TelnetProtocol, CasesSplitAtEveryByte) {
    for (const Case& c : kCases) {
        std::optional<TelnetProtocol> telnet;
        std::string data, replies, way;
        auto check = [&] {
            if (!telnet) return;
            EXPECT_EQ(data, c.data) << c.name << " (" << way << ")";
            EXPECT_EQ(replies, c.replies) << c.name << " (" << way << ")";
        };
        ForEverySplit(
            c.input,
            [&](const std::string& name) {
                check();
                telnet.emplace();
                telnet->Greeting();
                Received(*telnet, c.before);
                data.clear();
                replies.clear();
                way = name;
            },
            [&](std::string_view piece) { data += Received(*telnet, piece, &replies); });
        check();
    }
}

TEST(TelnetProtocol, BinaryFollowsTheClientsAnswer) {
    TelnetProtocol telnet;
    telnet.Greeting();
    EXPECT_FALSE(telnet.ClientBinary()) << "asked, not yet agreed";
    Received(telnet, kClientAgrees);
    EXPECT_TRUE(telnet.ClientBinary());
}

// Two of us facing each other settle after one round: nothing bounces for ever.
TEST(TelnetProtocol, TwoFacingEachOtherFallSilent) {
    TelnetProtocol left, right;
    std::string toRight = left.Greeting();
    std::string toLeft = right.Greeting();
    for (int round = 0; round < 4 && !(toRight.empty() && toLeft.empty()); ++round) {
        std::string fromRight, fromLeft;
        EXPECT_EQ(Received(right, toRight, &fromRight), "");
        EXPECT_EQ(Received(left, toLeft, &fromLeft), "");
        toRight = fromLeft;
        toLeft = fromRight;
    }
    EXPECT_EQ(toRight, "");
    EXPECT_EQ(toLeft, "");
}

TEST(TelnetProtocol, BreakArrivesAsAMarkedNulInItsPlaceAndGoesOutAsIacBrk) {
    TelnetProtocol telnet;
    telnet.Greeting();
    Received(telnet, kClientNotBinary);
    ReceivedBytes data;
    std::string replies;
    telnet.Receive(Bytes({'a', '\r', kIac, kBrk, '\n', kIac, kNop, 'b'}), data, replies);
    ReceivedBytes expected = {{'a', 0}, {'\r', 0}, {0, pc::received::kBreak}, {'\n', 0}, {'b', 0}};
    EXPECT_EQ(data, expected) << "a break ends a CR pair: the LF after it is the caller's";
    std::string out;
    TelnetProtocol::EncodeBreak(out);
    EXPECT_EQ(out, Bytes({kIac, kBrk}));
}

TEST(TelnetProtocol, EncodeDoublesFF) {
    EXPECT_EQ(TelnetProtocol::Escape(Bytes({'a', 0xFF, 0xFF, 'b'})), Bytes({'a', 0xFF, 0xFF, 0xFF, 0xFF, 'b'}));
    EXPECT_EQ(TelnetProtocol::Escape("plain"), "plain");
}

}  // namespace
