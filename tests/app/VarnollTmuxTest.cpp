// The built door in a real terminal: tmux runs build/varnoll in a copy of the
// demo folder, the sysop's keys go in with send-keys, the picture comes out
// with capture-pane, and the log is read once the door has ended.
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

#include "app/ApplicationLog.h"
#include "app/ApplicationScreens.h"
#include "app/Artwork.h"
#include "fixtures/DemoCopy.h"
#include "fixtures/Shell.h"

namespace {


// One answer per form field, in the order of app::kFormFields, because the test indexes both lists
// with the same i. The seventh looks like display codes on purpose: it has to show on the form and
// land in the log exactly as typed.
const std::vector<std::string> kAnswers{
    "Joe Caller", "Joseph Caller", "1 Main Street", "1234", "555-0100", "a member", "@CLS@ |05hi", "Ann, Bob",
    "12", "34", "The Board", "t", "d", "m", "r", "z", "h",
};

class DoorInTmux : public testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves socket_ and directory_ empty, which TearDown reads as nothing to stop
        // or delete.
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        binary_ = VARNOLL_BINARY_DIR "/varnoll";
        if (!std::filesystem::exists(binary_)) GTEST_SKIP() << "the door is not built at " << binary_;
        socket_ = "varnoll-door-" + std::to_string(getpid());
        // mkdtemp replaces the X's in place, so the pattern lives in a writable string and names
        // the real folder afterwards. The demo copy sits one level below it, hence the
        // parent_path() in TearDown.
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-door-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = std::filesystem::path(pattern) / "DEMO";
        CopyDemoDoor(directory_);
    }

    void TearDown() override {
        // The server goes first, so the pane's programs are told to end before their folder is
        // removed.
        if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    // A server under its own socket name, with no configuration read, keeps the user's tmux
    // sessions and settings out of the test; -u makes tmux treat the terminal as UTF-8.
    std::string Tmux(const std::string& arguments) const { return "tmux -u -L " + socket_ + " -f /dev/null " + arguments; }

    void Start() {
        // EXIT= marks the door's end and carries its status. The sleep keeps the pane alive
        // afterwards, so its last picture can still be captured.
        std::string program = "cd " + Quote(directory_.string()) + " && env TERM=screen PC_CONSOLE=terminal " +
                              Quote(binary_) + "; echo EXIT=$?; sleep 60";
        // Each Quote is undone by one shell on the way in, so the nesting must match the number of
        // shells the text passes through.
        Shell(Tmux("new-session -d -x 80 -y 28 " + Quote("sh -c " + Quote(program))));
    }

    std::string Capture() const { return Shell(Tmux("capture-pane -p")); }

    // Tries at once, then every 25 ms: 400 attempts make about 10 seconds of sleeping, plus
    // whatever the checks themselves take.
    template <class Done>
    bool WaitUntil(Done done) const {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    // Returns the last picture even when the text never came, so callers have to check what they
    // get.
    std::string WaitFor(const std::string& text) const {
        std::string picture;
        WaitUntil([&] { return (picture = Capture()).find(text) != std::string::npos; });
        return picture;
    }

    // 1-based, as the PC counts.
    std::pair<int, int> Cursor() const {
        std::string at = Shell(Tmux("display-message -p '#{cursor_x},#{cursor_y}'"));
        // If tmux gives no numbers, the -1s become {0, 0}, a place no 1-based field position can
        // equal, and the caller simply keeps waiting.
        int x = -1, y = -1;
        std::sscanf(at.c_str(), "%d,%d", &x, &y);
        return {x + 1, y + 1};
    }

    // One key at a time, each after the door has taken the one before: a key
    // wait throws away whatever was typed ahead.
    bool Type(const std::string& text, int column, int row) const {
        for (char c : text) {
            Shell(Tmux("send-keys -l " + Quote(std::string(1, c))));
            // The cursor's step to the right is the proof that the key was taken: "Joe" typed from
            // column 10 waits for columns 11, 12 and 13 in turn.
            ++column;
            if (!WaitUntil([&] { return Cursor() == std::pair{column, row}; })) return false;
        }
        return true;
    }

    std::string binary_;
    std::string filled_;  // the pane once the last answer is typed, before its Enter
    std::string socket_;
    std::filesystem::path directory_;
};

TEST_F(DoorInTmux, ASysopFillsInTheFormAndTheApplicationReachesTheLog) {
    Start();
    std::string title = WaitFor("the apply for");
    std::vector<std::string> rows = Lines(title);
    // The title row is the window's tenth.
    size_t titleRow = 0;
    while (titleRow < rows.size() && rows[titleRow].find("the apply for") == std::string::npos) ++titleRow;
    ASSERT_GE(titleRow, 9u) << title;
    // The 1-based pane row of the window's first row. The title is the window's tenth, so found at
    // index 11 (pane row 12) it gives 11 - 8 = 3.
    const int kWindowTop = int(titleRow) - 8;
    EXPECT_EQ(kWindowTop, 3) << "the status rows stand above the door's window\n" << title;
    EXPECT_EQ(rows[titleRow], "        the apply for the Varnoll Demo Board") << title;

    for (size_t i = 0; i < app::kFieldCount; ++i) {
        const app::FormField& field = app::kFormFields[i];
        // Field rows count from 1 within the window: with the window at 3, window row 12 is pane
        // row 3 - 1 + 12 = 14.
        int row = kWindowTop - 1 + field.row;
        // Enter is sent without a wait of its own; the cursor's arrival in the next field shows
        // that the door has moved on and will not drop the first key.
        ASSERT_TRUE(WaitUntil([&] { return Cursor() == std::pair{int(field.column), row}; })) << "field " << i;
        ASSERT_TRUE(Type(kAnswers[i], field.column, row)) << "field " << i << "\n" << Capture();
        if (i + 1 == app::kFieldCount) filled_ = Capture();
        Shell(Tmux("send-keys Enter"));
    }
    // The marker is printed only after the door has exited, so the log read below is final.
    std::string last = WaitFor("EXIT=");
    EXPECT_NE(last.find("EXIT=0"), std::string::npos) << last;
    std::vector<std::string> after = Lines(last);
    auto rowOf = [&](const std::string& text) {
        for (size_t row = 0; row < after.size(); ++row)
            if (after[row].find(text) != std::string::npos) return int(row);
        return -1;
    };
    // Without this check a missing credit would give -1, and the next comparison would quietly
    // expect the marker in row 0.
    ASSERT_GE(rowOf(std::string(app::kBannerCredit)), 0) << last;
    EXPECT_EQ(rowOf("EXIT=0"), rowOf(std::string(app::kBannerCredit)) + 1)
        << "the shell follows the last drawn row\n" << last;

    std::vector<std::string> form = Lines(filled_);
    ASSERT_GT(form.size(), size_t(kWindowTop + 19)) << filled_;
    // The last field is still being typed: the rest of its bracket shows the fill dots.
    std::string dots;
    // The dot takes two bytes in UTF-8, so it is appended as a string. With the typed h, 16 of
    // them fill the 17 columns of the field.
    for (int i = 0; i < 16; ++i) dots += "\u00B7";
    EXPECT_EQ(form[kWindowTop + 19], "RLX: [r                ]  RZR: [z                ]   HBD: [h" + dots + "]");
    // Finished fields are padded with blanks instead of dots: 10 + 18 makes the handle's 28
    // columns, 13 + 16 the real name's 29.
    EXPECT_EQ(form[kWindowTop + 10], "Handle: [Joe Caller" + std::string(18, ' ') + "] Realname: [Joseph Caller" + std::string(16, ' ') + "]");
    EXPECT_EQ(form[kWindowTop + 13], "Why Do You Wanna Become a Member?: [@CLS@ |05hi" + std::string(32, ' ') + "]");
    EXPECT_EQ(form[kWindowTop + 15], "Years Modeming: [12]  Age: [34]");
    std::cout << "The filled form:\n" << filled_;

    std::string text = FileBytes(directory_ / "APPLY.LOG");
    // Looks at the raw bytes, before Lines splits them. An empty log would pass this loop and is
    // caught by the line count below.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1))
        ASSERT_TRUE(end > 0 && text[end - 1] == '\r') << "every log line ends in CR LF";
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), app::kLogSpacerLines + app::kLogEntryLines) << text;
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[22], "[HERE iS ANOTHER FOOL APPLYiNG FOR the Varnoll Demo Board]");
    EXPECT_EQ(lines[24], "Handle   : Joe Caller");
    EXPECT_EQ(lines[34], "# @CLS@ |05hi");
    EXPECT_EQ(lines[53], "HBD  : h");
    std::cout << "The log:\n" << text;
}

// Told to stop (a kill from the sysop's shell), the door ends the regular
// way: the terminal gets its modes back and keeps the door's last picture.
TEST_F(DoorInTmux, AStopSignalEndsTheDoorAndLeavesItsPicture) {
    Start();
    // The signal must find the door with its form drawn, since that picture is checked at the end.
    WaitFor("the apply for");
    std::string shell = Shell(Tmux("display-message -p '#{pane_pid}'"));
    std::ifstream children("/proc/" + std::to_string(std::stoi(shell)) + "/task/" + std::to_string(std::stoi(shell)) +
                           "/children");
    pid_t door = -1;
    // Stopping here when no pid can be read also keeps kill from getting -1, which would signal
    // every process the user may signal.
    ASSERT_TRUE(children >> door) << "the door runs under the pane's shell";
    kill(door, SIGTERM);
    std::string last = WaitFor("EXIT=");
    // Death by the signal itself would show as 143 (128 + 15) in the shell, so 0 means the door
    // handled SIGTERM and exited by itself.
    EXPECT_NE(last.find("EXIT=0"), std::string::npos) << last;
    EXPECT_NE(last.find("the apply for the Varnoll Demo Board"), std::string::npos) << last;
    EXPECT_NE(last.find("Handle: ["), std::string::npos) << last;
}

}  // namespace
