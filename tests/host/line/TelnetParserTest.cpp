/*
 * Feeds byte strings to the free functions that work on a TelnetState and compares the data and
 * replies that come out with expected bytes. The receiving rules sit in one table, which a single
 * test runs with the input whole and again byte by byte. A state is greeted before it receives
 * anything, because a client's DO or WILL counts as an answer only when something was asked. The
 * remaining tests cover the greeting, the binary flag, two parsers wired together and escaping.
 */
#include "host/line/TelnetParser.h"

#include <gtest/gtest.h>

namespace {

using namespace pc::line;

// The result carries its own length, so a 0 among the values, as in the subnegotiation case, does
// not cut it short.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(char(value));
    return bytes;
}

// The client's answers to our greeting, accepting everything.
const std::string kClientAgrees = Bytes({kIac, kDo, kOptionEcho, kIac, kDo, kOptionSuppressGoAhead, kIac, kWill,
                                         kOptionSuppressGoAhead, kIac, kDo, kOptionBinary, kIac, kWill, kOptionBinary});
// The same, but the client will not send in binary.
const std::string kClientNotBinary = Bytes({kIac, kDo, kOptionEcho, kIac, kWont, kOptionBinary});

// An empty data or replies asserts that the input produced none.
struct Case {
    const char* name;
    std::string before;  // fed first (its output ignored)
    std::string input;
    std::string data;
    std::string replies;
};

// The explicit lengths keep the NULs in the literals. The 9 covers x CR LF y CR NUL z CR q, which
// gives x CR y CR z CR q: only an LF or NUL right after a CR goes. With kClientAgrees fed first,
// binary is on and both would stay.
const Case kCases[] = {
    {"answers to our own requests get no reply", "", kClientAgrees, "", ""},
    {"a repeated offer is not answered again", kClientAgrees,
     Bytes({kIac, kDo, kOptionEcho, kIac, kWill, kOptionBinary}), "", ""},
    {"unknown WILL gets DONT", kClientAgrees, Bytes({kIac, kWill, 24}), "", Bytes({kIac, kDont, 24})},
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
    {"other commands carry nothing", kClientAgrees, Bytes({'a', kIac, 241, kIac, 249, 'b'}), "ab", ""},
    {"FFh inside a CR LF pair outside binary", kClientNotBinary, Bytes({'\r', kIac, kIac, '\n'}),
     Bytes({'\r', 0xFF, '\n'}), ""},
};

TEST(TelnetParser, GreetingAsksForEchoSuppressGoAheadAndBinary) {
    TelnetState state;
    EXPECT_EQ(TelnetGreeting(state), Bytes({kIac, kWill, kOptionEcho, kIac, kWill, kOptionSuppressGoAhead, kIac, kDo,
                                            kOptionSuppressGoAhead, kIac, kWill, kOptionBinary, kIac, kDo,
                                            kOptionBinary}));
}

TEST(TelnetParser, CasesWholeAndByteByByte) {
    for (const Case& c : kCases) {
        for (bool byteByByte : {false, true}) {
            TelnetState state;
            // The returned bytes are dropped, but the call marks the options as asked for; the
            // first case expects silence for that reason.
            TelnetGreeting(state);
            std::string ignoredData, ignoredReplies, data, replies;
            TelnetReceive(state, c.before, ignoredData, ignoredReplies);
            if (byteByByte) {
                // One-byte calls force the state to remember a pending IAC, command or CR between
                // calls, and the output to be appended rather than replaced. The view points at
                // the loop variable, so it is good for this call only.
                for (char byte : c.input) TelnetReceive(state, std::string_view(&byte, 1), data, replies);
            } else {
                TelnetReceive(state, c.input, data, replies);
            }
            EXPECT_EQ(data, c.data) << c.name << (byteByByte ? " (byte by byte)" : "");
            EXPECT_EQ(replies, c.replies) << c.name << (byteByByte ? " (byte by byte)" : "");
        }
    }
}

TEST(TelnetParser, BinaryFollowsTheClientsAnswer) {
    TelnetState state;
    TelnetGreeting(state);
    EXPECT_FALSE(ClientBinary(state)) << "asked, not yet agreed";
    std::string data, replies;
    TelnetReceive(state, kClientAgrees, data, replies);
    EXPECT_TRUE(ClientBinary(state));
}

// Two of us facing each other settle after one round: nothing bounces for ever.
TEST(TelnetParser, TwoParsersFacingEachOtherFallSilent) {
    TelnetState left, right;
    std::string toRight = TelnetGreeting(left);
    std::string toLeft = TelnetGreeting(right);
    // The limit of four rounds turns an endless exchange into a failure: the checks after the loop
    // find bytes still in flight.
    for (int round = 0; round < 4 && !(toRight.empty() && toLeft.empty()); ++round) {
        std::string data, fromRight, fromLeft;
        TelnetReceive(right, toRight, data, fromRight);
        TelnetReceive(left, toLeft, data, fromLeft);
        // Swapped only after both sides have received, so each round handles just what the
        // previous one sent.
        toRight = fromLeft;
        toLeft = fromRight;
        EXPECT_EQ(data, "");
    }
    EXPECT_EQ(toRight, "");
    EXPECT_EQ(toLeft, "");
}

TEST(TelnetParser, EscapeDoublesFF) {
    // Two FFh become four: a pair already in the data is not taken for an escaped one.
    EXPECT_EQ(TelnetEscape(Bytes({'a', 0xFF, 0xFF, 'b'})), Bytes({'a', 0xFF, 0xFF, 0xFF, 0xFF, 'b'}));
    EXPECT_EQ(TelnetEscape("plain"), "plain");
}

}  // namespace
