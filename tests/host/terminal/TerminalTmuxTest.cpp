// The built program in a real terminal: tmux runs it, keys go in with
// send-keys, the picture comes out with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Shell.h"

namespace {

// One cell of a captured line: its text and the SGR state it was drawn in.
struct StyledCell {
    std::string text;
    int foreground = 7, background = 0;  // ANSI colour numbers
    bool bright = false, blink = false;
};

void ApplySgr(const std::string& parameters, StyledCell& style) {
    size_t start = 0;
    do {
        size_t end = parameters.find(';', start);
        int code = std::atoi(parameters.substr(start, end - start).c_str());
        if (code == 0) style = StyledCell{};
        else if (code == 1) style.bright = true;
        else if (code == 5) style.blink = true;
        else if (code >= 30 && code <= 37) style.foreground = code - 30;
        else if (code == 39) style.foreground = 7;
        else if (code >= 40 && code <= 47) style.background = code - 40;
        else if (code == 49) style.background = 0;
        else if (code >= 90 && code <= 97) style.foreground = code - 90, style.bright = true;
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
}

std::vector<StyledCell> ParseStyledLine(const std::string& line) {
    std::vector<StyledCell> cells;
    StyledCell style;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == '\x1b' && at + 1 < line.size() && line[at + 1] == '[') {
            size_t end = line.find_first_of("ABCDEFGHJKSTfmhlsu", at + 2);
            if (end == std::string::npos) break;
            if (line[end] == 'm') ApplySgr(line.substr(at + 2, end - at - 2), style);
            at = end + 1;
            continue;
        }
        size_t length = 1;
        uint8_t lead = uint8_t(line[at]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        StyledCell cell = style;
        cell.text = line.substr(at, length);
        cells.push_back(cell);
        at += length;
    }
    return cells;
}

class TerminalInTmux : public testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        binary_ = VARNOLL_BINARY_DIR "/tools/pcscreen";
        if (!std::filesystem::exists(binary_)) GTEST_SKIP() << "the program is not built at " << binary_;
        socket_ = "varnoll-test-" + std::to_string(getpid());
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-tmux-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = pattern;
    }

    void TearDown() override {
        if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    }

    std::string Tmux(const std::string& arguments) const { return "tmux -u -L " + socket_ + " -f /dev/null " + arguments; }

    // Three rows more than the PC screen leave room for what the shell prints
    // after the program. The program runs under a terminal type of 8 colours (bright shows as bold) and a
    // locale that is not UTF-8, so the renderer must pick C.UTF-8 itself; after
    // it ends the pane shows its exit status and whether canonical mode is back.
    void Start() {
        std::string program = "cd " + Quote(directory_.string()) +
                              " && env LC_ALL=C LANG=C TERM=screen PC_CONSOLE=terminal " + Quote(binary_) +
                              "; echo EXIT=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon | "
                              "sed 's/^/MODE=/'; sleep 60";
        Shell(Tmux("new-session -d -x 80 -y 28 " + Quote("sh -c " + Quote(program))));
    }

    std::string Capture(const char* options = "") const { return Shell(Tmux(std::string("capture-pane -p ") + options)); }

    // Polls the pane until the text shows; the last capture either way.
    std::string WaitFor(const std::string& text) const {
        std::string picture;
        for (int attempt = 0; attempt < 200; ++attempt) {
            picture = Capture();
            if (picture.find(text) != std::string::npos) return picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return picture;
    }

    void SendKey(const std::string& key) const { Shell(Tmux("send-keys " + key)); }

    pid_t ProgramPid() const {
        std::string shell = Shell(Tmux("display-message -p '#{pane_pid}'"));
        pid_t pid = pid_t(std::atoi(shell.c_str()));
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        pid_t child = 0;
        children >> child;
        return child;
    }

    std::string binary_;
    std::string socket_;
    std::filesystem::path directory_;
};

TEST_F(TerminalInTmux, DrawsGlyphsAndColoursAndDeliversPcKeys) {
    Start();
    std::string picture = WaitFor("Keys (ASCII");
    ASSERT_NE(picture.find("Keys (ASCII"), std::string::npos) << picture;
    std::vector<std::string> lines = Lines(picture);
    ASSERT_GE(lines.size(), 19u);
    EXPECT_NE(lines[2].find("0x   \u263A \u263B \u2665 \u2666 \u2663 \u2660"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\u2191 \u2193 \u2192 \u2190"), std::string::npos) << lines[3];
    EXPECT_NE(lines[9].find("~ \u2302"), std::string::npos) << lines[9];
    EXPECT_NE(lines[13].find("\u2591 \u2592 \u2593 \u2502"), std::string::npos) << lines[13];
    EXPECT_NE(lines[17].find("\u00B2 \u25A0"), std::string::npos) << lines[17];

    // The attribute grid: cell "XY" drawn in attribute XYh at column 43 + 2 * Y.
    std::vector<std::string> styled = Lines(Capture("-e"));
    struct {
        int row, column;
        const char* text;
        int foreground, background;
        bool bright, blink;
    } const cells[] = {
        {3, 43 + 2 * 0xE, "1", 3, 4, true, false},   // 1Eh yellow on blue
        {6, 43 + 2 * 0xF, "4", 7, 1, true, false},   // 4Fh white on red
        {2, 43 + 2 * 0x7, "0", 7, 0, false, false},  // 07h light grey on black
        {9, 43 + 2 * 0x2, "7", 2, 7, false, false},  // 72h green on light grey
        {11, 43 + 2 * 0xE, "9", 3, 4, true, true},   // 9Eh blinking yellow on blue
    };
    for (const auto& expected : cells) {
        SCOPED_TRACE(expected.row * 100 + expected.column);
        ASSERT_LT(size_t(expected.row), styled.size());
        std::vector<StyledCell> line = ParseStyledLine(styled[size_t(expected.row)]);
        ASSERT_LT(size_t(expected.column), line.size());
        const StyledCell& cell = line[size_t(expected.column)];
        EXPECT_EQ(cell.text, expected.text);
        EXPECT_EQ(cell.foreground, expected.foreground);
        EXPECT_EQ(cell.background, expected.background);
        EXPECT_EQ(cell.bright, expected.bright);
        EXPECT_EQ(cell.blink, expected.blink);
    }

    struct {
        const char* key;
        const char* shown;
    } const keys[] = {
        {"F1", "ASCII 00h  scan 3Bh  shift 00h"},
        {"F10", "ASCII 00h  scan 44h  shift 00h"},
        {"S-F1", "ASCII 00h  scan 54h  shift 02h Shift"},
        {"Up", "ASCII 00h  scan 48h  shift 00h"},
        {"Down", "ASCII 00h  scan 50h  shift 00h"},
        {"Left", "ASCII 00h  scan 4Bh  shift 00h"},
        {"Right", "ASCII 00h  scan 4Dh  shift 00h"},
        {"Home", "ASCII 00h  scan 47h  shift 00h"},
        {"End", "ASCII 00h  scan 4Fh  shift 00h"},
        {"PPage", "ASCII 00h  scan 49h  shift 00h"},
        {"NPage", "ASCII 00h  scan 51h  shift 00h"},
        {"IC", "ASCII 00h  scan 52h  shift 00h"},
        {"DC", "ASCII 00h  scan 53h  shift 00h"},
        {"S-Up", "ASCII 00h  scan 48h  shift 02h Shift"},
        {"M-q", "ASCII 00h  scan 10h  shift 08h Alt"},
        {"M-c", "ASCII 00h  scan 2Eh  shift 08h Alt"},
        {"BSpace", "ASCII 08h  scan 0Eh  shift 00h"},
        {"Enter", "ASCII 0Dh  scan 1Ch  shift 00h"},
        {"a", "ASCII 61h  scan 1Eh  shift 00h"},
        {"A", "ASCII 41h  scan 1Eh  shift 02h Shift"},
    };
    for (const auto& key : keys) {
        SendKey(key.key);
        std::string shown = WaitFor(key.shown);
        EXPECT_NE(shown.find(key.shown), std::string::npos) << key.key << "\n" << shown;
    }

    SendKey("Escape");
    std::string last = WaitFor("MODE=");
    EXPECT_NE(last.find("ASCII 1Bh  scan 01h  shift 00h"), std::string::npos) << last;
    EXPECT_NE(last.find("EXIT=0"), std::string::npos) << last;
    EXPECT_NE(last.find("MODE=icanon"), std::string::npos) << "terminal modes restored\n" << last;
    EXPECT_NE(last.find("0x   \u263A \u263B"), std::string::npos) << "the last picture stays\n" << last;
    EXPECT_NE(last.find("Bye."), std::string::npos) << last;
}

// The program waits in the BIOS for a key and never looks at the stop request
// the first SIGTERM makes; the second one ends it, terminal restored.
TEST_F(TerminalInTmux, ASecondTerminationSignalEndsTheProgramAndRestoresTheTerminal) {
    Start();
    ASSERT_NE(WaitFor("Keys (ASCII").find("Keys (ASCII"), std::string::npos);
    pid_t program = ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(Capture().find("EXIT="), std::string::npos) << "the first one only asks";
    ASSERT_EQ(kill(program, SIGTERM), 0);
    std::string last = WaitFor("MODE=");
    EXPECT_NE(last.find("EXIT=143"), std::string::npos) << last;
    EXPECT_NE(last.find("MODE=icanon"), std::string::npos) << last;
}

TEST_F(TerminalInTmux, ANarrowTerminalShowsANoticeAndRecoversWhenItGrows) {
    Start();
    ASSERT_NE(WaitFor("Keys (ASCII").find("Keys (ASCII"), std::string::npos);
    Shell(Tmux("resize-window -x 60 -y 20"));
    std::string small = WaitFor("needs 80 columns");
    EXPECT_NE(small.find("The PC screen needs 80 columns; this terminal has 60."), std::string::npos) << small;
    Shell(Tmux("resize-window -x 80 -y 28"));
    std::string grown = WaitFor("Keys (ASCII");
    EXPECT_NE(grown.find("Keys (ASCII"), std::string::npos) << grown;
    EXPECT_EQ(grown.find("needs 80 columns"), std::string::npos) << grown;
    SendKey("q");
    EXPECT_NE(WaitFor("EXIT=0").find("EXIT=0"), std::string::npos);
}

// 80x24, most terminal programs' default: 24 of the 25 rows, the top ones
// while the cursor is there, and the window moves down when the cursor goes
// to the last row.
TEST_F(TerminalInTmux, AShortTerminalShowsTheRowsAroundTheCursor) {
    Start();
    ASSERT_NE(WaitFor("Keys (ASCII").find("Keys (ASCII"), std::string::npos);
    Shell(Tmux("resize-window -x 80 -y 24"));
    std::string top = WaitFor("Keys (ASCII");
    std::vector<std::string> rows = Lines(top);
    ASSERT_EQ(rows.size(), 24u) << top;
    EXPECT_NE(rows[0].find("Varnoll stand-in PC"), std::string::npos) << top;
    EXPECT_NE(rows[19].find("Keys (ASCII"), std::string::npos) << top;
    EXPECT_EQ(top.find("needs"), std::string::npos) << top;

    // Each key takes a row of the key window (PC rows 21-25); the fifth
    // waits on row 25.
    for (int key = 0; key < 4; ++key) SendKey("a");
    std::string moved = WaitFor("ASCII 61h  scan 1Eh  shift 00h\nASCII 61h  scan 1Eh  shift 00h\n"
                                "ASCII 61h  scan 1Eh  shift 00h\nASCII 61h");
    rows = Lines(moved);
    ASSERT_EQ(rows.size(), 24u) << moved;
    EXPECT_EQ(moved.find("Varnoll stand-in PC"), std::string::npos) << "the first row is out of sight\n" << moved;
    EXPECT_NE(rows[18].find("Keys (ASCII"), std::string::npos) << moved;
    EXPECT_EQ(Shell(Tmux("display-message -p '#{cursor_y}'")), "23\n") << "the cursor on the last row";
    SendKey("q");
    EXPECT_NE(WaitFor("EXIT=0").find("EXIT=0"), std::string::npos);
}

}  // namespace
