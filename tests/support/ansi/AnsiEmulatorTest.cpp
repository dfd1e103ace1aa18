/*
 * Feeds byte strings to the ANSI emulator and checks what lands on the emulated PC screen. One
 * group of tests compares with rows, cursor and attribute written out by hand; another draws the
 * same bytes on libvterm and compares cell by cell, with the intended differences spelled out.
 * Many inputs run twice, whole and one byte at a time, because a sequence may be cut anywhere
 * between two writes. Screen, cursor and attribute carry over from write to write, so a test that
 * draws more than once calls Restart before each run.
 */
#include "support/ansi/AnsiEmulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fixtures/PcScreen.h"
#include "fixtures/TestMachine.h"
#include "fixtures/VtermScreen.h"
#include "pc/devices/video/Video.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace {

namespace console = support::console;
using support::ansi::AnsiEmulatorWrite;

enum class Split { Whole, ByteByByte };
enum class Start { Blank, Lettered };

// Asked of the video device and not fixed at 25, so that lettering the screen also fills the
// taller text modes.
int ScreenRows() { return pc::video::Rows(); }

// Row r full of one letter: A on row 1, B on row 2 ..., so every erase shows.
char LetterOf(int row) { return char('A' + (row - 1) % 26); }
// Always the full 80 columns, so an untrimmed comparison also catches a cell lost at the right
// edge. The letters repeat after 26 rows: row 27 is A again.
std::string Lettered(int row) { return std::string(80, LetterOf(row)); }

// Writes the cells straight to the video device, past the console, so the cursor and the text
// attribute stay as they were and rows outside the console's window are lettered too.
void LetterTheScreen() {
    for (int row = 1; row <= ScreenRows(); ++row) {
        // SetCell counts from 0 while rows and columns here count from 1. The high byte 07 is grey
        // on black.
        for (int column = 1; column <= 80; ++column) pc::video::SetCell(row - 1, column - 1, uint16_t(0x0700 | LetterOf(row)));
    }
}

// Takes off blanks at the end only. Blanks at the start or in the middle stay, since they show
// which cells an erase reached.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void Feed(const std::string& text, Split split) {
    if (split == Split::Whole) {
        AnsiEmulatorWrite(text);
        return;
    }
    // The view points at the loop's own copy of the character, so it holds just for this one call.
    // Every sequence is cut at every possible place this way, and passes only if the emulator
    // keeps its state between calls.
    for (char ch : text) AnsiEmulatorWrite(std::string_view(&ch, 1));
}

class AnsiEmulator : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    void Restart() {
        // The old machine must be gone before the new one is built; a plain assignment would build
        // the second while the first still lived. The console and local video resets come last, so
        // that they act on the new machine.
        machine_.reset();
        machine_ = std::make_unique<TestMachine>();
        console::ResetConsole();
        support::ansi::ResetLocalVideo();
    }

    std::unique_ptr<TestMachine> machine_;
};

// A script: the screen it starts from, the bytes, then the rows that changed
// (every other row must keep what it had), the cursor and the text attribute.
struct Script {
    const char* name;
    Start start;
    std::string input;
    // Keyed by row, counted from 1. An empty string means the row must have become blank, while a
    // row that is missing must be unchanged.
    std::map<int, std::string> rows;
    int column;
    int row;
    // Grey on black, the attribute after a restart, so a script names one only where it ends with
    // another.
    uint8_t attribute = 0x07;
};

// Runs one script on a freshly restarted machine; the caller does the restart. The trace adds the
// script's name and the way it was split to each failure.
void Check(const Script& script, Split split) {
    SCOPED_TRACE(std::string(script.name) + (split == Split::Whole ? " (whole)" : " (byte by byte)"));
    if (script.start == Start::Lettered) LetterTheScreen();
    Feed(script.input, split);
    for (int row = 1; row <= 25; ++row) {
        auto changed = script.rows.find(row);
        // A row the script doesn't list is expected as it started: its letters on a lettered
        // screen, blank otherwise. This is how an erase that goes too far is caught.
        std::string expected = changed != script.rows.end() ? changed->second
                               : script.start == Start::Lettered ? Lettered(row)
                                                                  : "";
        // Both sides are trimmed, so the scripts can leave out the blanks that fill a screen row
        // up to column 80.
        EXPECT_EQ(Trimmed(PcScreenRow(row)), Trimmed(expected)) << "row " << row;
    }
    EXPECT_EQ(console::WhereColumn(), script.column);
    EXPECT_EQ(console::WhereRow(), script.row);
    EXPECT_EQ(console::TextAttribute(), script.attribute);
}

// Both ends count: BlankRows(11, 25) gives 15 rows. If first is greater than last the map is
// empty.
std::map<int, std::string> BlankRows(int first, int last) {
    std::map<int, std::string> rows;
    for (int row = first; row <= last; ++row) rows[row] = "";
    return rows;
}

// Works on its own copy of the map and replaces a row already there, so With(BlankRows(1, 25), 1,
// "X") expects X on row 1 and 24 blank rows.
std::map<int, std::string> With(std::map<int, std::string> rows, int row, std::string text) {
    rows[row] = std::move(text);
    return rows;
}

// A std::string and not a literal, so that kEsc + "[5n" joins text; two plain literals could not
// be added.
const std::string kEsc = "\x1b";

// Erases include the cursor's own cell: at row 10, column 10, ED 1 leaves 10 blanks and 70
// letters, and ED 0 leaves 9 letters. Parameters keep five digits: 000013000 counts as 00001 and
// sets bright, while 0000001 counts as 00000 and resets. An abandoned sequence shows only what was
// kept: with a sixth parameter the fifth semicolon is lost, which leaves 12 characters and the
// cursor at column 13.
TEST_F(AnsiEmulator, Scripts) {
    // Attributes are background times 16 plus foreground. Bright yellow on blue is 8 + 6 on 1, so
    // 1E. Red under reverse is 04 with its halves swapped, so 40. Blink adds 80 to 07 and gives
    // 87.
    const Script scripts[] = {
        // Plain text and the controls of the text state.
        {"text, CR and LF", Start::Blank, "AB\r\nC\rD", {{1, "AB"}, {2, "D"}}, 2, 2},
        {"FF clears the window", Start::Lettered, "x\fX", With(BlankRows(1, 25), 1, "X"), 2, 1},
        // Abandoned and unknown sequences show as text, without their ESC.
        {"ESC and another character", Start::Blank, kEsc + "x", {{1, "x"}}, 2, 1},
        {"unsupported final character", Start::Blank, kEsc + "[5n", {{1, "[5n"}}, 4, 1},
        {"a sixth parameter", Start::Blank, kEsc + "[1;2;3;4;5;6m", {{1, "[1;2;3;4;56m"}}, 13, 1},
        {"two ; in a row", Start::Blank, kEsc + "[12;;5H", {{1, "[12;;5H"}}, 8, 1},
        {"only ten characters are kept", Start::Blank, kEsc + "[==========z", {{1, "[========="}}, 11, 1},
        {"an ESC ends a sequence as an unknown final", Start::Blank, kEsc + "[1;3" + kEsc + "[32mg",
         {{1, "[1;3\x1b[32mg"}}, 11, 1},
        {"FF inside an unknown sequence", Start::Blank, "a" + kEsc + "[1\fb", {{1, "b"}}, 2, 1},
        {"mode changes are consumed", Start::Blank, kEsc + "[=3h" + kEsc + "[?7h" + kEsc + "[7lok", {{1, "ok"}}, 3, 1},
        // Cursor moves.
        {"CUP", Start::Blank, kEsc + "[10;20H", {}, 20, 10},
        {"HVP", Start::Blank, kEsc + "[10;20f", {}, 20, 10},
        {"CUP without parameters", Start::Blank, kEsc + "[10;20H" + kEsc + "[H", {}, 1, 1},
        {"CUP with empty parameters", Start::Blank, kEsc + "[10;20H" + kEsc + "[;H", {}, 1, 1},
        {"CUP with zeros", Start::Blank, kEsc + "[10;20H" + kEsc + "[0;0H", {}, 1, 1},
        {"CUP row only", Start::Blank, kEsc + "[7H", {}, 1, 7},
        {"CUP below the window", Start::Blank, kEsc + "[5;5H" + kEsc + "[26;1H", {}, 5, 5},
        {"CUU stops at row 1", Start::Blank, kEsc + "[3;7H" + kEsc + "[5A", {}, 7, 1},
        {"CUU defaults to 1", Start::Blank, kEsc + "[3;7H" + kEsc + "[A", {}, 7, 2},
        {"CUU 0 is 1", Start::Blank, kEsc + "[3;7H" + kEsc + "[0A", {}, 7, 2},
        {"CUD", Start::Blank, kEsc + "[3;7H" + kEsc + "[2B", {}, 7, 5},
        {"CUD past the bottom stays", Start::Blank, kEsc + "[3;7H" + kEsc + "[23B", {}, 7, 3},
        {"CUF to column 80", Start::Blank, kEsc + "[3;7H" + kEsc + "[73C", {}, 80, 3},
        {"CUF past the edge stays", Start::Blank, kEsc + "[3;7H" + kEsc + "[74C", {}, 7, 3},
        {"CUF with a huge count stays", Start::Blank, kEsc + "[3;7H" + kEsc + "[999999C", {}, 7, 3},
        {"CUB stops at column 1", Start::Blank, kEsc + "[3;7H" + kEsc + "[10D", {}, 1, 3},
        {"restore before any save", Start::Blank, kEsc + "[10;20H" + kEsc + "[u", {}, 1, 1},
        {"save and restore", Start::Blank, kEsc + "[5;6H" + kEsc + "[s" + kEsc + "[20;30H" + kEsc + "[u", {}, 6, 5},
        // Erasing, on a screen lettered A, B, C ... by row.
        {"ED 2 clears and homes", Start::Lettered, kEsc + "[10;10H" + kEsc + "[2J", BlankRows(1, 25), 1, 1},
        {"ED without parameter is ED 2", Start::Lettered, kEsc + "[10;10H" + kEsc + "[J", BlankRows(1, 25), 1, 1},
        {"ED 0", Start::Lettered, kEsc + "[10;10H" + kEsc + "[0J", With(BlankRows(11, 25), 10, "JJJJJJJJJ"), 10, 10},
        {"ED 1", Start::Lettered, kEsc + "[10;10H" + kEsc + "[1J",
         With(BlankRows(1, 9), 10, std::string(10, ' ') + std::string(70, 'J')), 10, 10},
        {"ED 1 at the last column", Start::Lettered, kEsc + "[10;80H" + kEsc + "[1J", BlankRows(1, 10), 80, 10},
        {"ED 3 does nothing", Start::Lettered, kEsc + "[10;10H" + kEsc + "[3J", {}, 10, 10},
        {"EL without parameter is EL 2", Start::Lettered, kEsc + "[3;5H" + kEsc + "[K", {{3, ""}}, 5, 3},
        {"EL 0", Start::Lettered, kEsc + "[3;5H" + kEsc + "[0K", {{3, "CCCC"}}, 5, 3},
        {"EL 1", Start::Lettered, kEsc + "[3;5H" + kEsc + "[1K", {{3, std::string(5, ' ') + std::string(75, 'C')}}, 5, 3},
        {"EL 1 at the last column", Start::Lettered, kEsc + "[3;80H" + kEsc + "[1K", {{3, ""}}, 80, 3},
        {"EL 2", Start::Lettered, kEsc + "[3;5H" + kEsc + "[2K", {{3, ""}}, 5, 3},
        {"EL 5 does nothing", Start::Lettered, kEsc + "[3;5H" + kEsc + "[5K", {}, 5, 3},
        // Attributes.
        {"bright yellow on blue", Start::Blank, kEsc + "[0m" + kEsc + "[1;33;44m", {}, 1, 1, 0x1E},
        {"reverse", Start::Blank, kEsc + "[7m", {}, 1, 1, 0x70},
        {"a colour under reverse", Start::Blank, kEsc + "[7m" + kEsc + "[31m", {}, 1, 1, 0x40},
        {"reverse off", Start::Blank, kEsc + "[7;27m", {}, 1, 1, 0x07},
        {"blink", Start::Blank, kEsc + "[5m", {}, 1, 1, 0x87},
        {"underline shows as bright", Start::Blank, kEsc + "[4m", {}, 1, 1, 0x0F},
        {"concealed", Start::Blank, kEsc + "[8m", {}, 1, 1, 0x00},
        {"background then foreground", Start::Blank, kEsc + "[42;30m", {}, 1, 1, 0x20},
        {"unknown rendition", Start::Blank, kEsc + "[99;3m", {}, 1, 1, 0x07},
        {"empty SGR resets", Start::Blank, kEsc + "[1;5;31m" + kEsc + "[m", {}, 1, 1, 0x07},
        {"trailing empty SGR parameter resets", Start::Blank, kEsc + "[1;m", {}, 1, 1, 0x07},
        {"a sixth digit is dropped", Start::Blank, kEsc + "[0000001m", {}, 1, 1, 0x07},
        {"the five digits kept count", Start::Blank, kEsc + "[000013000m", {}, 1, 1, 0x0F},
        {"bright stays over later colours", Start::Blank, kEsc + "[1m" + kEsc + "[34m", {}, 1, 1, 0x09},
        {"a written character takes the attribute", Start::Blank, kEsc + "[1;31mR", {{1, "R"}}, 2, 1, 0x0C},
    };
    for (const Script& script : scripts) {
        for (Split split : {Split::Whole, Split::ByteByByte}) {
            // Needed before each split as well as each script: the scripts count on the cursor at
            // column 1, row 1, attribute 07, and no cursor position saved by an earlier run.
            Restart();
            Check(script, split);
        }
    }
}

TEST_F(AnsiEmulator, WrittenTextTakesTheAttributeCellByCell) {
    for (Split split : {Split::Whole, Split::ByteByByte}) {
        Restart();
        Feed(kEsc + "[1;31mR" + kEsc + "[0;5;44mb" + kEsc + "[0m.", split);
        // PcScreenCell takes the column first. The cell holds the glyph, foreground, background,
        // bright and blink, with bright kept apart from the colour: bright red is 4 and true, not
        // 12.
        EXPECT_EQ(PcScreenCell(1, 1), (ScreenCell{U'R', 4, 0, true, false}));
        EXPECT_EQ(PcScreenCell(2, 1), (ScreenCell{U'b', 7, 1, false, true}));
        EXPECT_EQ(PcScreenCell(3, 1), (ScreenCell{U'.', 7, 0, false, false}));
    }
}

TEST_F(AnsiEmulator, LineFeedScrollsInABlackRow) {
    for (Split split : {Split::Whole, Split::ByteByByte}) {
        Restart();
        // The line feed on row 25 scrolls the screen, so the text moves up to row 24 and a new row
        // comes in below.
        Feed(kEsc + "[1;37;44m" + kEsc + "[25;1Hlast\n", split);
        EXPECT_EQ(Trimmed(PcScreenRow(24)), "last");
        // The new row is black although the current background is blue. The row that moved up
        // keeps its blue, and the attribute itself stays 1F, bright white on blue.
        EXPECT_EQ(PcScreenCell(1, 25).background, 0);
        EXPECT_EQ(PcScreenCell(1, 24).background, 1);
        EXPECT_EQ(console::TextAttribute(), 0x1F);
    }
}

TEST_F(AnsiEmulator, ResetDropsASequenceInProgress) {
    AnsiEmulatorWrite(kEsc + "[1;3");
    support::ansi::AnsiEmulatorReset();
    // Without the reset these bytes would complete ESC[1;31m and leave a lone x in bright red.
    // After it they are plain text.
    AnsiEmulatorWrite("1mx");
    EXPECT_EQ(Trimmed(PcScreenRow(1)), "1mx");
    EXPECT_EQ(console::TextAttribute(), 0x07);
}

TEST_F(AnsiEmulator, ErasesReachTheWindowsLastRowAndNoFurther) {
    console::SetWindow(1, 1, 80, 23);  // the sysop's status rows below
    // The letters also go below the window, so rows 24 and 25 have something to lose if the erase
    // runs on to the end of the screen.
    LetterTheScreen();
    AnsiEmulatorWrite(kEsc + "[20;1H" + kEsc + "[0J");
    for (int row = 20; row <= 23; ++row) EXPECT_EQ(Trimmed(PcScreenRow(row)), "") << row;
    EXPECT_EQ(PcScreenRow(19), Lettered(19));
    EXPECT_EQ(PcScreenRow(24), Lettered(24));
    EXPECT_EQ(PcScreenRow(25), Lettered(25));
}

TEST_F(AnsiEmulator, ErasesReachTheLastRowOfATallScreen) {
    console::SetTextMode(console::kMode80x25Colour + console::kFont8x8);
    int rows = ScreenRows();
    // An assert, because on a screen of 25 rows the move to row 30 would be ignored and the checks
    // below would mean nothing.
    ASSERT_GT(rows, 25);
    LetterTheScreen();
    AnsiEmulatorWrite(kEsc + "[30;1H" + kEsc + "[0J");
    EXPECT_EQ(PcScreenRow(29), Lettered(29));
    for (int row = 30; row <= rows; ++row) EXPECT_EQ(Trimmed(PcScreenRow(row)), "") << row;
}

// ---- The caller's picture: the same bytes on libvterm -------------------------

// Some text in several colours over the first rows, the cursor left at column 10
// of row 3, so erases and moves all show.
std::string Picture() {
    std::string text = kEsc + "[0m";
    for (int row = 1; row <= 6; ++row) {
        // Odd rows are bright and the background cycles through three colours: row 3 starts with
        // ESC[0;1;33;40m, row 4 with ESC[0;34;41m.
        text += kEsc + "[0;" + (row % 2 ? "1;" : "") + "3" + std::to_string(row) + ";4" + std::to_string(row % 3) +
                "mRow " + std::to_string(row) + ": the quick brown fox jumps over the lazy dog\r\n";
    }
    return text + kEsc + "[0m" + kEsc + "[3;10H";
}

// With no difference given, the terminal gets the same bytes as the emulator. Otherwise it gets
// terminalInput, and the test also requires that the original bytes draw something else there.
struct PeerCase {
    const char* name;
    std::string input;
    // Where our screen is meant to differ from a VT-style terminal: why, and the
    // bytes that draw our picture on such a terminal.
    const char* difference = nullptr;
    // Read only when a difference is given. Empty is a real value then: the terminal gets nothing
    // between the picture and the marker, as for a move that our screen ignores.
    std::string terminalInput = "";
};

// Draws ours on the PC screen as it stands, so the caller restarts first. The wrap setting goes to
// the terminal alone.
void CompareWithTerminal(const std::string& ours, const std::string& theirs, Split split,
                         VtermScreen::Wrap wrap = VtermScreen::Wrap::Deferred) {
    Feed(ours, split);
    VtermScreen terminal;
    terminal.FeedCp437(theirs, wrap);
    std::vector<std::string> differences = CompareWithPcScreen(terminal);
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(differences.empty()) << differences.size() << " cells differ, first " << differences.front();
}

TEST_F(AnsiEmulator, DrawsWhatATerminalDraws) {
    // Every case ends with a "*", so the cursor's position shows in the cells.
    const PeerCase cases[] = {
        {"text, CR, LF and BS", "one\r\ntwo\r\nthree\b\b4"},
        {"CP437 glyphs and other controls", "\x01\x02\x03\x10\x11\x18\x19\x1f\x7f\xb0\xb1\xb2\xdb\xc9\xcd\xbb\x9b\xff"},
        {"foregrounds", kEsc + "[30m0" + kEsc + "[31m1" + kEsc + "[32m2" + kEsc + "[33m3" + kEsc + "[34m4" + kEsc +
                            "[35m5" + kEsc + "[36m6" + kEsc + "[37m7"},
        {"backgrounds", kEsc + "[40m0" + kEsc + "[41m1" + kEsc + "[42m2" + kEsc + "[43m3" + kEsc + "[44m4" + kEsc +
                            "[45m5" + kEsc + "[46m6" + kEsc + "[47m7"},
        {"bright and blink", kEsc + "[1;31mb" + kEsc + "[5;32mB" + kEsc + "[0;5mx" + kEsc + "[0;1;5;46mX"},
        {"reset", kEsc + "[1;5;33;41mA" + kEsc + "[0mB" + kEsc + "[1;33mC" + kEsc + "[mD"},
        {"reverse and back", kEsc + "[7mR" + kEsc + "[31mr" + kEsc + "[44mb" + kEsc + "[27mn"},
        {"CUP and HVP", kEsc + "[12;40Ha" + kEsc + "[14;2fb" + kEsc + "[H" + "c" + kEsc + "[;Hd" + kEsc + "[0;0He"},
        {"CUU, CUD, CUF, CUB inside the screen",
         kEsc + "[10;10H" + kEsc + "[3Aa" + kEsc + "[2Bb" + kEsc + "[5Cc" + kEsc + "[4Dd" + kEsc + "[Ae" + kEsc + "[0Cf"},
        {"CUU and CUB stop at the edge", kEsc + "[30A" + kEsc + "[99D"},
        {"ED 0", kEsc + "[0J"},
        {"ED 1", kEsc + "[1J"},
        {"EL 0", kEsc + "[0K"},
        {"EL 1", kEsc + "[1K"},
        {"EL 2", kEsc + "[2K"},
        {"mode changes", kEsc + "[?7h" + kEsc + "[=3h" + kEsc + "[?33l" + kEsc + "[7h"},
        {"a bell", "\a"},

        {"ED 2", kEsc + "[2J", "ESC[2J also homes the cursor", kEsc + "[2J" + kEsc + "[H"},
        {"ED", kEsc + "[J", "a missing parameter of J counts as 2, not 0", kEsc + "[2J" + kEsc + "[H"},
        {"EL", kEsc + "[K", "a missing parameter of K counts as 2, not 0", kEsc + "[2K"},
        {"FF", "\f", "FF clears the screen and homes, it is no line feed", kEsc + "[2J" + kEsc + "[H"},
        {"save and restore", kEsc + "[s" + kEsc + "[20;20Hx" + kEsc + "[u",
         "ESC[s and ESC[u save and restore the cursor; the terminal has them as ESC 7 and ESC 8",
         kEsc + "7" + kEsc + "[20;20Hx" + kEsc + "8"},
        {"restore before save", kEsc + "[u", "the saved cursor starts at column 1, row 1", kEsc + "[H"},
        {"CUD past the bottom", kEsc + "[30B", "a move past the screen's edge leaves the cursor, not clamps it", ""},
        {"CUF past the edge", kEsc + "[80C", "a move past the screen's edge leaves the cursor, not clamps it", ""},
        {"ESC and another character", kEsc + "x", "an ESC not followed by [ is dropped, the character shows", "x"},
        {"unknown final character", kEsc + "[5n", "an unknown sequence shows as text", "[5n"},
        {"a sixth parameter", kEsc + "[1;2;3;4;5;6m", "at most five parameters; the sequence shows as text",
         "[1;2;3;4;56m"},
        {"two ; in a row", kEsc + "[12;;5H", "an empty parameter between two ; abandons the sequence", "[12;;5H"},
        {"underline", kEsc + "[4mu", "a colour screen has no underline: it shows as bright", kEsc + "[1mu"},
        {"concealed", kEsc + "[8mc", "concealed text is black on black", kEsc + "[30;40mc"},
        {"bright under reverse", kEsc + "[7;1mR", "bright lights the PC's foreground, the terminal's background",
         kEsc + "[1;30;47mR"},
        {"line feed at the bottom", kEsc + "[44m" + kEsc + "[25;1Hz\n",
         "a line scrolled in by LF has a black background", kEsc + "[44m" + kEsc + "[25;1Hz" + kEsc + "[40m\n" + kEsc + "[44m"},
        {"a full row then CR LF", "\r" + std::string(80, '=') + "\r\n",
         "the console wraps right after column 80, so CR LF makes a second line",
         "\r" + std::string(80, '=') + "\r\n\r\n"},
        {"the bottom right cell", kEsc + "[25;80HZ", "writing the last cell scrolls at once", kEsc + "[25;80HZ\r\n"},
    };
    // Sets its own colours first, so a leftover attribute doesn't tint the star. What it shows is
    // the cursor's position.
    const std::string marker = kEsc + "[0;1;32m*";
    for (const PeerCase& c : cases) {
        std::string ours = Picture() + c.input + marker;
        // Only the middle part changes; picture and marker are the same on both sides, so any
        // differing cell comes from the case itself.
        std::string theirs = c.difference ? Picture() + c.terminalInput + marker : ours;
        for (Split split : {Split::Whole, Split::ByteByByte}) {
            SCOPED_TRACE(std::string(c.name) + (split == Split::Whole ? " (whole)" : " (byte by byte)"));
            Restart();
            CompareWithTerminal(ours, theirs, split);
            if (!c.difference) continue;
            // The difference is real: the same bytes on the terminal draw another picture.
            Restart();
            Feed(ours, split);
            VtermScreen same;
            same.FeedCp437(ours, VtermScreen::Wrap::Deferred);
            // Turned round on purpose: equal screens fail here, so a listed difference can't
            // outlive the behaviour it describes.
            EXPECT_FALSE(CompareWithPcScreen(same).empty()) << "no longer differs: " << c.difference;
        }
    }
}

// The path is joined from two literals by the compiler, so the macro must expand to a string
// literal.
std::string ArtFolder() { return VARNOLL_SOURCE_DIR "/../shared/ansi"; }

TEST_F(AnsiEmulator, DrawsRealAnsiArtAsATerminalDoes) {
    // A missing folder skips the test, but a folder without any .ans file fails it at the end, so
    // the test can't pass without having compared something.
    if (!std::filesystem::is_directory(ArtFolder())) GTEST_SKIP() << "no ANSI art in " << ArtFolder();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ArtFolder())) {
        if (entry.path().extension() != ".ans") continue;
        ++files;
        // Binary, so that CR LF pairs and the Ctrl-Z byte arrive unchanged on every platform.
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra brackets around the first iterator keep the line from being read as a function
        // declaration.
        std::string art((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Without a Ctrl-Z, find gives npos and substr keeps the whole file.
        art = art.substr(0, art.find('\x1a'));  // the SAUCE record after Ctrl-Z is no picture
        for (Split split : {Split::Whole, Split::ByteByByte}) {
            SCOPED_TRACE(entry.path().filename().string() + (split == Split::Whole ? " (whole)" : " (byte by byte)"));
            Restart();
            // cl-al02.ans writes a full 80-column row followed by CR LF: the PC
            // console has wrapped already and shows a blank row there (see "a full
            // row then CR LF" above), so the terminal is made to wrap the same way.
            CompareWithTerminal(art, art, split, VtermScreen::Wrap::Immediate);
        }
    }
    EXPECT_GT(files, 0) << "no .ans file in " << ArtFolder();
}

}  // namespace
