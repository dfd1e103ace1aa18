// The door's DOS ANSI as the PC draws it, against a VT terminal (libvterm as
// it is, and pyte) fed what a utf8 line makes of the same bytes.
#include "host/line/VtCarryOver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/PcScreen.h"
#include "fixtures/PyteScreen.h"
#include "fixtures/TestMachine.h"
#include "fixtures/VtermScreen.h"
#include "host/line/LineRules.h"
#include "support/ansi/AnsiEmulator.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace {

using namespace host::line;

const std::string kEsc = "\x1B";

// What a UTF-8 caller's line sends for the door's bytes.
std::string OverUtf8Line(const std::string& door) {
    // The charset is set outright, so the result does not depend on any detection of what the
    // caller can show.
    LineSpec spec;
    spec.kind = LineKind::TcpFd;
    spec.charset = CharsetChoice::Utf8;
    LineRules rules(spec, DtrRule::HangsUp);
    rules.Connected(0);
    for (char c : door) rules.Send(uint8_t(c));
    // Copied into a string because rules, which holds the output, ends with this function.
    return std::string(rules.PendingOutput());
}

// Coloured rows with text, so that every erase, move and scroll shows.
std::string Picture() {
    std::string text = kEsc + "[0m";
    // Each row starts from 0, so brightness does not run on into the next. Row 1 is bright 31 on
    // 41, row 2 plain 32 on 42, row 3 bright 33 on 40.
    for (int row = 1; row <= 6; ++row)
        text += kEsc + "[0;" + (row % 2 ? "1;" : "") + "3" + std::to_string(row) + ";4" + std::to_string(row % 3) +
                "mRow " + std::to_string(row) + ": the quick brown fox jumps over the lazy dog\r\n";
    // The cursor is left inside row 3's text, so erasing to the start, to the end or the whole row
    // gives three different pictures.
    return text + kEsc + "[0m" + kEsc + "[3;10H";
}

class VtCarryOverTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    void Restart() {
        // Emptied first so that the old machine is gone before the new one is built; a plain
        // assignment would have both alive for a moment.
        machine_.reset();
        machine_ = std::make_unique<TestMachine>();
        support::console::ResetConsole();
        support::ansi::ResetLocalVideo();
    }
    std::unique_ptr<TestMachine> machine_;
};

// Every case ends with a marker, so the cursor's place shows in the cells.
TEST_F(VtCarryOverTest, AVtTerminalDrawsThePcsPicture) {
    // Differs is the default, so a new case must prove that it needs the carry-over unless it says
    // otherwise.
    enum class Untouched { Differs, Agrees };  // the door's bytes on the terminal without the carry-over
    struct Case {
        const char* name;
        std::string door;
        Untouched untouched = Untouched::Differs;
    };
    // Each case starts at row 3, column 10 with colours reset. Moving 30 down or 80 right from
    // there leaves the 25 by 80 screen: the PC ignores such a move, while a VT terminal stops at
    // the edge.
    const Case cases[] = {
        {"ED 2 homes", kEsc + "[2J"},
        {"a bare ED is ED 2", kEsc + "[J"},
        {"a bare EL is EL 2", kEsc + "[K"},
        {"ED 0 and EL 1 as they are", kEsc + "[0J" + kEsc + "[1K", Untouched::Agrees},
        {"FF clears and homes", "\f"},
        {"a full row then CR LF", "\r" + std::string(80, '=') + "\r\nnext"},
        {"the bottom right cell scrolls", kEsc + "[25;80HZ"},
        {"save and restore the position only", kEsc + "[s" + kEsc + "[31m" + kEsc + "[20;20Hx" + kEsc + "[uy"},
        {"restore before save", kEsc + "[u"},
        {"moves past the edge are ignored", kEsc + "[30B" + kEsc + "[80C"},
        {"moves inside the screen", kEsc + "[10;10H" + kEsc + "[3Aa" + kEsc + "[2Bb" + kEsc + "[5Cc" + kEsc + "[4Dd",
         Untouched::Agrees},
        {"an ESC without [", kEsc + "x"},
        {"underline is bright", kEsc + "[4mu"},
        {"concealed", kEsc + "[8mc"},
        {"a row scrolled in is black", kEsc + "[44m" + kEsc + "[25;1Hz\n"},
        {"control-range glyphs", "\x01\x02\x03\x04\x10\x11\x18\x19\x1f\x7f\xb0\xdb\xc9\xcd\xbb", Untouched::Agrees},
        {"text, CR, LF and BS", "one\r\ntwo\r\nthree\b\b4", Untouched::Agrees},
    };
    // Sets its own colour after a reset, so attributes left by a case cannot alter it and only its
    // position varies.
    const std::string marker = kEsc + "[0;1;32m*";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string door = Picture() + c.door + marker;
        // SetUp runs once for the whole test, so each case needs its own restart to begin on a
        // fresh screen.
        Restart();
        support::ansi::AnsiEmulatorWrite(door);
        VtermScreen terminal;
        terminal.Feed(OverUtf8Line(door));
        std::vector<std::string> differences = CompareWithPcScreen(terminal);
        // The message is built only on failure, so front is not reached with an empty list.
        EXPECT_TRUE(differences.empty()) << differences.size() << " cells differ, first " << differences.front();
        if (c.untouched == Untouched::Agrees) continue;
        CharacterCodec codec;
        codec.SetCharset(Charset::Utf8);
        // A second terminal, since the first already holds the carried-over picture. The PC screen
        // is still the one drawn above, so both are held against the same cells.
        VtermScreen untouched;
        untouched.Feed(codec.Encode(door));
        EXPECT_FALSE(CompareWithPcScreen(untouched).empty()) << "the terminal needs no carrying over here";
    }
}

// A second VT emulator: the same picture's glyphs in pyte.
TEST_F(VtCarryOverTest, PyteDrawsTheSameGlyphs) {
    // The dashes fill row 5 exactly. The PC's cursor has then already moved to row 6, so CR LF
    // puts the last word on row 7; a terminal that delays its wrap would put it on row 6.
    std::string door = Picture() + kEsc + "[2J" + std::string(80, '\xCD') + "\r\n\x04 VIP\r\n" + kEsc + "[J" +
                       kEsc + "[5;1H" + std::string(80, '-') + "\r\nbelow";
    support::ansi::AnsiEmulatorWrite(door);
    std::optional<std::vector<std::string>> rows = PyteRows(OverUtf8Line(door));
    // Leaves the test before rows is dereferenced.
    if (!rows) GTEST_SKIP() << "no pyte for /usr/bin/python3 (python3-pyte)";
    // Compares characters row by row; colours are left to the libvterm test.
    std::vector<std::string> differences = CompareTextWithPcScreen(*rows);
    EXPECT_TRUE(differences.empty()) << differences.size() << " rows differ, first " << differences.front();
}

}  // namespace
