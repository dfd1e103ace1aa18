/*
 * Checks that bytes from a terminal decode to the PC keys they stand for, as scan code, ASCII and
 * shift state. A hand-written table is run through DecodeKeys both whole and one byte at a time,
 * and further tests cover modifiers reported separately and sequences cut short. The last test
 * takes its byte strings from the terminfo entries installed on the machine and compares the
 * decoded keys with what KeyFor builds. DecodeKeys removes what it has used from the string it is
 * given, so each check hands it a fresh copy.
 */
#include "host/terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "pc/devices/keyboard/KeyTable.h"

namespace {

using host::DecodeKeys;
using host::InputEnd;
using pc::keyboard::Key;

// These are the flags expected in a decoded key's shift field. The modifier constants further down
// are what DecodeKeys and KeyFor take as arguments; keep the two sets apart.
constexpr uint8_t kShift = pc::keyboard::kLeftShift, kCtrl = pc::keyboard::kCtrl, kAlt = pc::keyboard::kAlt;

// The part of a Key that the tests compare. The word 0x1E61, for instance, is scan code 1E with
// ASCII 61h, the letter a; keys without a character have 00 in the low byte.
struct Expected {
    uint16_t word;  // scan << 8 | ASCII
    uint8_t shift;
};

struct DecoderCase {
    const char* name;
    std::string bytes;
    std::vector<Expected> keys;
};

// Cuts decoded keys down to Expected, so that a table row can be compared with a whole result,
// including the number and order of keys.
std::vector<Expected> Simplify(const std::vector<Key>& keys) {
    std::vector<Expected> simple;
    for (const Key& key : keys) simple.push_back({key.Word(), key.shift});
    return simple;
}

// Comparing two vectors of Expected in EXPECT_EQ needs this operator.
bool operator==(const Expected& a, const Expected& b) { return a.word == b.word && a.shift == b.shift; }
// GoogleTest finds this by its name and uses it in failure messages. The cast keeps shift from
// printing as a character, and std::hex still applies to it, so both numbers are hexadecimal.
void PrintTo(const Expected& e, std::ostream* out) { *out << std::hex << e.word << "/" << int(e.shift); }

// Some strings are written in two pieces, as "\x1b" "c", because a hex escape takes in every hex
// digit after it and c would become part of the number. The meta bit rows share lead bytes with
// UTF-8: E1 could open a three-byte character, but the x after it cannot continue one, so E1 is
// read as Alt with 61h, and x stays a key of its own.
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
    {"rxvt Shift-Right", "\x1b[c", {{0x4D00, kShift}}},
    {"rxvt Home", "\x1b[7~", {{0x4700, 0}}},
    {"rxvt Shift-Ins", "\x1b[2$", {{0x5200, kShift}}},
    {"rxvt Shift-PgUp", "\x1b[5$", {{0x4900, kShift}}},
    {"rxvt Shift-End", "\x1b[8$", {{0x4F00, kShift}}},
    {"rxvt Ctrl-PgDn", "\x1b[6^", {{0x7600, kCtrl}}},
    {"rxvt Ctrl-Up", "\x1bOa", {{0x8D00, kCtrl}}},
    {"rxvt Shift-F11", "\x1b[23$", {{0x8700, kShift}}},
    {"rxvt F1", "\x1b[11~", {{0x3B00, 0}}},
    {"console Shift-F3", "\x1b[25~", {{0x5600, kShift}}},
    {"console Shift-F10", "\x1b[34~", {{0x5D00, kShift}}},
    {"old xterm Shift-F1", "\x1bO2P", {{0x5400, kShift}}},
    // streams
    {"keys in a row", "ab\x1b[Ac\x1bOP", {{0x1E61, 0}, {0x3062, 0}, {0x4800, 0}, {0x2E63, 0}, {0x3B00, 0}}},
    {"an unknown sequence is dropped", "\x1b[99~x", {{0x2D78, 0}}},
    {"a sequence broken by a control byte", "\x1b[1\ra", {{0x1C0D, 0}, {0x1E61, 0}}},
};

TEST(KeyDecoder, TerminalSequencesWholeAndByteByByte) {
    for (const DecoderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A copy, since decoding empties the string; the check below makes sure that nothing is
        // left behind after Final.
        std::string whole = c.bytes;
        EXPECT_EQ(Simplify(DecodeKeys(whole, InputEnd::Final)), c.keys) << "whole";
        EXPECT_EQ(whole, "");

        // What one call cannot decide yet stays in pending for the next. A lone ESC may still open
        // a sequence, so it gives no key under More and comes out only in the Final call after the
        // loop.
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

// The Linux console sends Shift+Up as Up and says what is held when asked.
TEST(KeyDecoder, ModifiersTheConsoleReportsHeldJoinKeysWhoseSequenceCarriesNone) {
    struct Case {
        const char* name;
        std::string bytes;
        uint8_t held;
        std::vector<Expected> keys;
    };
    // A held modifier changes the key itself and not just its flags: Right is 4D00, but with Ctrl
    // held it is 7400. Typed characters are left alone, because the byte already shows what Shift
    // did, and a modifier inside the sequence takes precedence over the held one.
    const Case cases[] = {
        {"Shift+Up", "\x1b[A", pc::keyboard::kShiftModifier, {{0x4800, kShift}}},
        {"Shift+PgUp", "\x1b[5~", pc::keyboard::kShiftModifier, {{0x4900, kShift}}},
        {"Ctrl+Right", "\x1b[C", pc::keyboard::kCtrlModifier, {{0x7400, kCtrl}}},
        {"Shift+F1 as the console's F1", "\x1b[[A", pc::keyboard::kShiftModifier, {{0x5400, kShift}}},
        {"the sequence's own modifier wins", "\x1b[1;5C", pc::keyboard::kShiftModifier, {{0x7400, kCtrl}}},
        {"a letter is as typed", "a", pc::keyboard::kShiftModifier, {{0x1E61, 0}}},
        {"nothing held", "\x1b[A", pc::keyboard::kNoModifier, {{0x4800, 0}}},
    };
    for (const Case& c : cases) {
        std::string pending = c.bytes;
        EXPECT_EQ(Simplify(DecodeKeys(pending, InputEnd::Final, c.held)), c.keys) << c.name;
    }
}

// With More, an unfinished prefix must give no key and stay in the buffer unchanged, or the bytes
// that arrive next would be taken for typed characters. The last prefix is a UTF-8 character
// lacking its third byte.
TEST(KeyDecoder, ACutShortSequenceWaitsForTheRest) {
    for (std::string prefix : {"\x1b", "\x1b[", "\x1b[1;2", "\x1bO", "\xe2\x96"}) {
        std::string pending = prefix;
        EXPECT_TRUE(DecodeKeys(pending, InputEnd::More).empty()) << prefix;
        EXPECT_EQ(pending, prefix);
    }
}

// What terminfo says each terminal sends, from infocmp: name=value, with \E, ^X
// and backslash escapes as terminfo writes them.
std::map<std::string, std::string> TerminfoKeys(const std::string& terminal) {
    std::map<std::string, std::string> keys;
    // If infocmp is missing or does not know the terminal, its error text is thrown away and no
    // lines arrive, so the map comes back empty. Callers take an empty map to mean that there is
    // no entry.
    FILE* pipe = popen(("infocmp -1 -x " + terminal + " 2>/dev/null").c_str(), "r");
    if (!pipe) return keys;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string entry(line);
        size_t start = entry.find_first_not_of(" \t");
        size_t equals = entry.find('=');
        // Keeps string capabilities whose name starts with k. The line of terminal names, flags
        // and numbers have no equals sign and drop out here.
        if (start == std::string::npos || equals == std::string::npos || entry[start] != 'k') continue;
        std::string value;
        // A bare comma ends the value. An escaped one does not, because the backslash branch steps
        // over it before this condition sees it.
        for (size_t at = equals + 1; at < entry.size() && entry[at] != ',' && entry[at] != '\n'; ++at) {
            if (entry[at] == '\\' && at + 1 < entry.size()) {
                char escaped = entry[++at];
                value += escaped == 'E' || escaped == 'e' ? '\x1b' : escaped;
            } else if (entry[at] == '^' && at + 1 < entry.size()) {
                // Masking with 1F turns a letter into its control code: ^H is 48h and becomes 08h.
                // ^? needs its own case, since the mask would make it 1F instead of 7F.
                value += char(entry[++at] == '?' ? 0x7F : entry[at] & 0x1F);
            } else {
                value += entry[at];
            }
        }
        keys[entry.substr(start, equals - start)] = value;
    }
    pclose(pipe);
    return keys;
}

using pc::keyboard::NamedKey;
// Modifiers in the form KeyFor takes, used by the capability tables below.
constexpr uint8_t kShiftKey = pc::keyboard::kShiftModifier, kCtrlKey = pc::keyboard::kCtrlModifier,
                  kAltKey = pc::keyboard::kAltModifier;

// Ties a terminfo name to the key and modifiers it should decode to; the bytes come from the
// terminal's own entry.
struct Capability {
    const char* name;
    NamedKey key;
    uint8_t modifiers;
};

// Every key the hot keys and the input field use, with the modifiers terminfo names.
const Capability kCapabilities[] = {
    {"kf1", NamedKey::F1, 0},       {"kf2", NamedKey::F2, 0},         {"kf3", NamedKey::F3, 0},
    {"kf4", NamedKey::F4, 0},       {"kf5", NamedKey::F5, 0},         {"kf6", NamedKey::F6, 0},
    {"kf7", NamedKey::F7, 0},       {"kf8", NamedKey::F8, 0},         {"kf9", NamedKey::F9, 0},
    {"kf10", NamedKey::F10, 0},     {"kf11", NamedKey::F11, 0},       {"kf12", NamedKey::F12, 0},
    {"kcuu1", NamedKey::Up, 0},     {"kcud1", NamedKey::Down, 0},     {"kcuf1", NamedKey::Right, 0},
    {"kcub1", NamedKey::Left, 0},   {"khome", NamedKey::Home, 0},     {"kend", NamedKey::End, 0},
    {"kpp", NamedKey::PageUp, 0},   {"knp", NamedKey::PageDown, 0},   {"kich1", NamedKey::Insert, 0},
    {"kdch1", NamedKey::Delete, 0}, {"kbs", NamedKey::Backspace, 0},
    {"kUP", NamedKey::Up, kShiftKey},       {"kri", NamedKey::Up, kShiftKey},
    {"kDN", NamedKey::Down, kShiftKey},     {"kind", NamedKey::Down, kShiftKey},
    {"kRIT", NamedKey::Right, kShiftKey},   {"kLFT", NamedKey::Left, kShiftKey},
    {"kHOM", NamedKey::Home, kShiftKey},    {"kEND", NamedKey::End, kShiftKey},
    {"kPRV", NamedKey::PageUp, kShiftKey},  {"kNXT", NamedKey::PageDown, kShiftKey},
    {"kIC", NamedKey::Insert, kShiftKey},   {"kDC", NamedKey::Delete, kShiftKey},
    {"kUP3", NamedKey::Up, kAltKey},        {"kUP5", NamedKey::Up, kCtrlKey},
    {"kLFT5", NamedKey::Left, kCtrlKey},    {"kRIT5", NamedKey::Right, kCtrlKey},
    {"kPRV5", NamedKey::PageUp, kCtrlKey},  {"kNXT5", NamedKey::PageDown, kCtrlKey},
};

// Shift with F1 to F12: xterm's kf13-kf24 carry the modifier parameter; the
// Linux console and rxvt number them on from F11 (so kf13 is Shift-F3).
std::vector<std::pair<std::string, Capability>> ShiftedFunctionKeys(const std::map<std::string, std::string>& keys) {
    std::vector<std::pair<std::string, Capability>> shifted;
    for (int number = 13; number <= 24; ++number) {
        auto found = keys.find("kf" + std::to_string(number));
        if (found == keys.end()) continue;
        // The semicolon before the modifier parameter tells the two numberings apart. For kf13,
        // xterm's "ESC[1;2P" gives 13 - 12 = F1, while the console's "ESC[25~" gives 13 - 10 = F3.
        bool xtermStyle = found->second.find(';') != std::string::npos;
        int key = xtermStyle ? number - 12 : number - 10;
        // In the second numbering kf23 and kf24 would be F13 and F14, which are past the last key.
        // A caret found here is a real character of the sequence, as TerminfoKeys has already
        // turned the ^X notation into control bytes.
        if (key > 12 || found->second.find('^') != std::string::npos) continue;  // rxvt's Ctrl forms
        // Counts on from F1, so NamedKey must keep F1 to F12 consecutive and in order.
        shifted.push_back({found->second, {"kfN", NamedKey(int(NamedKey::F1) + key - 1), kShiftKey}});
    }
    return shifted;
}

TEST(KeyDecoder, EveryKeyAsTerminfoDescribesXtermTmuxScreenTheConsoleAndRxvt) {
    // xterm-256color serves as the probe: without it the whole test is skipped rather than failed.
    // After that only rxvt may be absent, and any other empty entry is a failure.
    if (TerminfoKeys("xterm-256color").empty()) GTEST_SKIP() << "infocmp or the terminfo entries are missing";
    for (const char* terminal : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt"}) {
        std::map<std::string, std::string> keys = TerminfoKeys(terminal);
        if (keys.empty() && std::string(terminal) == "rxvt") continue;  // ncurses-term, not always there
        ASSERT_FALSE(keys.empty()) << terminal;
        std::vector<std::pair<std::string, Capability>> checks = ShiftedFunctionKeys(keys);
        for (const Capability& capability : kCapabilities) {
            auto found = keys.find(capability.name);
            // Names the entry does not list are passed over, so each terminal is held only to the
            // keys it describes.
            if (found != keys.end()) checks.push_back({found->second, capability});
        }
        size_t checked = 0;
        for (const auto& [bytes, capability] : checks) {
            // The expected key comes from the key table and not from numbers written here, so this
            // also checks that the decoder and KeyFor agree.
            Key expected = pc::keyboard::KeyFor(capability.key, capability.modifiers);
            std::string pending = bytes;
            std::vector<Key> decoded = DecodeKeys(pending, InputEnd::Final);
            std::string shown = bytes;
            // Spells out the leading escape so that a failure message stays readable and does not
            // send a live sequence to the terminal.
            if (!shown.empty() && shown[0] == '\x1b') shown = "ESC" + shown.substr(1);
            // The list holds exactly one key, so a sequence that decodes to the right key and
            // leaves stray characters behind fails as well.
            EXPECT_EQ(Simplify(decoded), (std::vector<Expected>{{expected.Word(), expected.shift}}))
                << terminal << " " << capability.name << " " << shown;
            ++checked;
        }
        // Without a lower limit, an entry from which hardly any names were read would pass with
        // almost nothing checked.
        EXPECT_GE(checked, 20u) << terminal << ": the entry lists the keys";
    }
}

}  // namespace
