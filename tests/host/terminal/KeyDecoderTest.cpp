#include "host/terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::host::DecodeKeys;
using pc::host::InputEnd;
using pc::keyboard::Key;

constexpr uint8_t kShift = pc::keyboard::kLeftShift, kCtrl = pc::keyboard::kCtrl, kAlt = pc::keyboard::kAlt;

struct Expected {
    uint16_t word;  // scan << 8 | ASCII
    uint8_t shift;
};

struct DecoderCase {
    const char* name;
    std::string bytes;
    std::vector<Expected> keys;
};

std::vector<Expected> Simplify(const std::vector<Key>& keys) {
    std::vector<Expected> simple;
    for (const Key& key : keys) simple.push_back({key.Word(), key.shift});
    return simple;
}

bool operator==(const Expected& a, const Expected& b) { return a.word == b.word && a.shift == b.shift; }
void PrintTo(const Expected& e, std::ostream* out) { *out << std::hex << e.word << "/" << int(e.shift); }

const DecoderCase kCases[] = {
    // xterm
    {"F1", "\x1bOP", {{0x3B00, 0}}},
    {"F4", "\x1bOS", {{0x3E00, 0}}},
    {"F5", "\x1b[15~", {{0x3F00, 0}}},
    {"F10", "\x1b[21~", {{0x4400, 0}}},
    {"F12", "\x1b[24~", {{0x8600, 0}}},
    {"Shift-F1", "\x1b[1;2P", {{0x5400, kShift}}},
    {"Shift-F10", "\x1b[21;2~", {{0x5D00, kShift}}},
    {"Ctrl-F2", "\x1b[1;5Q", {{0x5F00, kCtrl}}},
    {"Up", "\x1b[A", {{0x4800, 0}}},
    {"Up, application mode", "\x1bOA", {{0x4800, 0}}},
    {"Down", "\x1b[B", {{0x5000, 0}}},
    {"Right", "\x1b[C", {{0x4D00, 0}}},
    {"Left", "\x1b[D", {{0x4B00, 0}}},
    {"Home", "\x1b[H", {{0x4700, 0}}},
    {"End", "\x1b[F", {{0x4F00, 0}}},
    {"Home, application mode", "\x1bOH", {{0x4700, 0}}},
    {"End, application mode", "\x1bOF", {{0x4F00, 0}}},
    {"Shift-Up", "\x1b[1;2A", {{0x4800, kShift}}},
    {"Shift-Home", "\x1b[1;2H", {{0x4700, kShift}}},
    {"Shift-End", "\x1b[1;2F", {{0x4F00, kShift}}},
    {"Ctrl-Right", "\x1b[1;5C", {{0x7400, kCtrl}}},
    {"Ins", "\x1b[2~", {{0x5200, 0}}},
    {"Del", "\x1b[3~", {{0x5300, 0}}},
    {"PgUp", "\x1b[5~", {{0x4900, 0}}},
    {"PgDn", "\x1b[6~", {{0x5100, 0}}},
    {"Shift-Del", "\x1b[3;2~", {{0x5300, kShift}}},
    {"Shift-PgDn", "\x1b[6;2~", {{0x5100, kShift}}},
    {"Shift-Tab", "\x1b[Z", {{0x0F00, kShift}}},
    {"Alt-Q as ESC q", "\x1bq", {{0x1000, kAlt}}},
    {"Alt-C as ESC c", "\x1b" "c", {{0x2E00, kAlt}}},
    {"Alt-Shift-C", "\x1b" "C", {{0x2E00, kAlt | kShift}}},
    {"Alt-1", "\x1b" "1", {{0x7800, kAlt}}},
    {"Alt-Q with the meta bit", "\xf1", {{0x1000, kAlt}}},
    {"Alt-C with the meta bit", "\xe3", {{0x2E00, kAlt}}},
    {"Alt-A with the meta bit", "\xe1x", {{0x1E00, kAlt}, {0x2D78, 0}}},
    {"Esc alone", "\x1b", {{0x011B, 0}}},
    {"Esc, then Esc Up", "\x1b\x1b[A", {{0x011B, 0}, {0x4800, 0}}},
    {"Enter", "\r", {{0x1C0D, 0}}},
    {"Ctrl-Enter", "\n", {{0x1C0A, kCtrl}}},
    {"Backspace as DEL", "\x7f", {{0x0E08, 0}}},
    {"Backspace as ^H", "\b", {{0x0E08, 0}}},
    {"Tab", "\t", {{0x0F09, 0}}},
    {"letters", "aA!", {{0x1E61, 0}, {0x1E41, kShift}, {0x0221, kShift}}},
    {"Ctrl-C", "\x03", {{0x2E03, kCtrl}}},
    {"UTF-8 e acute", "\xc3\xa9", {{0x0082, 0}}},
    {"UTF-8 light shade", "\xe2\x96\x91", {{0x00B0, 0}}},
    {"UTF-8 outside code page 437", "\xe2\x82\xac" "a", {{0x1E61, 0}}},
    // tmux, whose own terminal type describes Home and End the VT220 way
    {"tmux Home", "\x1b[1~", {{0x4700, 0}}},
    {"tmux End", "\x1b[4~", {{0x4F00, 0}}},
    {"tmux Shift-F5", "\x1b[15;2~", {{0x5800, kShift}}},
    {"tmux Alt-Shift-Up", "\x1b[1;4A", {{0x9800, kShift | kAlt}}},
    // the Linux console and rxvt
    {"console F1", "\x1b[[A", {{0x3B00, 0}}},
    {"console F5", "\x1b[[E", {{0x3F00, 0}}},
    {"rxvt Shift-Up", "\x1b[a", {{0x4800, kShift}}},
    {"rxvt Home", "\x1b[7~", {{0x4700, 0}}},
    // streams
    {"keys in a row", "ab\x1b[Ac\x1bOP", {{0x1E61, 0}, {0x3062, 0}, {0x4800, 0}, {0x2E63, 0}, {0x3B00, 0}}},
    {"an unknown sequence is dropped", "\x1b[99~x", {{0x2D78, 0}}},
    {"a sequence broken by a control byte", "\x1b[1\ra", {{0x1C0D, 0}, {0x1E61, 0}}},
};

TEST(KeyDecoder, TerminalSequencesWholeAndByteByByte) {
    for (const DecoderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string whole = c.bytes;
        EXPECT_EQ(Simplify(DecodeKeys(whole, InputEnd::Final)), c.keys) << "whole";
        EXPECT_EQ(whole, "");

        std::string pending;
        std::vector<Key> keys;
        for (char byte : c.bytes) {
            pending += byte;
            for (const Key& key : DecodeKeys(pending, InputEnd::More)) keys.push_back(key);
        }
        for (const Key& key : DecodeKeys(pending, InputEnd::Final)) keys.push_back(key);
        EXPECT_EQ(Simplify(keys), c.keys) << "byte by byte";
    }
}

TEST(KeyDecoder, ACutShortSequenceWaitsForTheRest) {
    for (std::string prefix : {"\x1b", "\x1b[", "\x1b[1;2", "\x1bO", "\xe2\x96"}) {
        std::string pending = prefix;
        EXPECT_TRUE(DecodeKeys(pending, InputEnd::More).empty()) << prefix;
        EXPECT_EQ(pending, prefix);
    }
}

}  // namespace
