// The sysop and a caller at once, as a board runs the door: build/varnoll in
// tmux is the sysop's screen and keyboard (keys through send-keys, so tmux
// sends them as its terminal type says), a telnet caller on loopback is the
// other side, and the node file is read back with build/tools/nodefile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/DemoCopy.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

// Written to the node file in SetUp and later looked for in front of the letters typed in the
// chat.
const std::string kSysopColour = "\x1b[1;33m", kCallerColour = "\x1b[1;36m";

class SysopAndCaller : public testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        binary_ = VARNOLL_BINARY_DIR "/varnoll";
        nodefile_ = VARNOLL_BINARY_DIR "/tools/nodefile";
        if (!std::filesystem::exists(binary_) || !std::filesystem::exists(nodefile_))
            GTEST_SKIP() << "the door and nodefile are not built in " VARNOLL_BINARY_DIR;
        // The process number gives each test process a tmux server of its own, so kill-server in
        // TearDown ends no other.
        socket_ = "varnoll-sysop-" + std::to_string(getpid());
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-sysop-XXXXXX").string();
        // mkdtemp writes the final name into pattern itself, so directory_ can be formed only
        // after this call.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = std::filesystem::path(pattern) / "DEMO";
        CopyDemoDoor(directory_);
        // DOS cuts CHATSTART to eight letters, as a board's display file is named.
        Write("CHATSTAR.ASC", "Chat with the sysop begins\r\n");
        Write("CHATEND.ASC", "\x1b[0mChat over\r\n");
        Write("LOCKOUT.ASC", "You are locked out\r\n");
        // The starting values the tests count from: 60 minutes, level 20 and the board name that
        // appears in the farewell.
        std::string write = nodefile_ + " write --node 0 --dir " + Quote(directory_.string()) +
                            " UserName='Joe Caller' MinutesLeft=60 SecurityLevel=20 AnsiGraphics=1 LocalLogin=0" +
                            " ComPort=1 CommType=0 BoardName='Test Board'" + " ChatColourSysop=" +
                            Quote(kSysopColour) + " ChatColourCaller=" + Quote(kCallerColour);
        ASSERT_EQ(std::system(write.c_str()), 0);
    }

    // Runs after a skipped SetUp too, when the socket name and directory may still be empty. The
    // server goes first, so that the door is ended before its folder is removed.
    void TearDown() override {
        if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(directory_ / name, std::ios::binary) << text;
    }
    // The empty configuration keeps the user's own tmux settings, such as other key bindings, out
    // of the test.
    std::string Tmux(const std::string& arguments) const { return "tmux -u -L " + socket_ + " -f /dev/null " + arguments; }

    // The door in tmux, listening for its caller where the system picks; the
    // caller connects where the door says. The door's standard error is the
    // pane, as a sysop's is (the DOS shell's prompt goes there too), so the
    // notice is on the terminal's own screen, under the PC's picture.
    void StartDoor(const std::string& settings = "") {
        // TMP points the door here for its swap file, and the shell tests count what lies in it.
        std::filesystem::create_directory(directory_ / "SWAP");
        // The exit status is printed into the pane for WaitForSysop to find. Without the sleep the
        // pane would close with the door and take the last screen with it.
        std::string program = "cd " + Quote(directory_.string()) +
                              " && env TERM=screen PC_CONSOLE=terminal PC_COM1=telnet:listen:0 TMP='C:\\SWAP' " +
                              settings + " " + Quote(binary_) + "; echo EXIT=$?; sleep 60";
        // Quoted twice, once for sh -c and once for the shell that starts tmux. The pane's 28 rows
        // leave room for the PC's 25.
        Shell(Tmux("new-session -d -x 80 -y 28 " + Quote("sh -c " + Quote(program))));
        // With -a tmux reads the screen set aside while the door's picture is up, and that is
        // where the notice stands. Until there is such a screen tmux reports an error, which is
        // thrown away, and the wait goes on.
        uint16_t port = WaitForListeningPort([this] { return Shell(Tmux("capture-pane -a -p") + " 2>/dev/null"); });
        ASSERT_TRUE(caller_.Connect(port)) << "port " << port;
        // HBD is the form's last prompt, so the whole form has been sent once it arrives. The
        // quiet after it lets a test measure the caller's screen from a settled state.
        ASSERT_TRUE(caller_.WaitFor("  HBD: ")) << caller_.Screen();
        caller_.WaitForQuiet();
    }

    std::string Capture() const { return Shell(Tmux("capture-pane -p")); }
    void SysopPresses(const std::string& keys) const { Shell(Tmux("send-keys " + keys)); }
    // With -l the text is sent letter by letter, where SysopPresses takes names such as F2 or M-c
    // for keys.
    void SysopTypes(const std::string& text) const { Shell(Tmux("send-keys -l " + Quote(text))); }

    // Looks at the whole visible screen for 400 tries 25 ms apart, at least ten seconds. Text that
    // is already there matches at once, so a test has to wait for something new.
    bool WaitForSysop(const std::string& text) const {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (Capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    std::string NodeField(const std::string& name) const {
        // A line reads as two blanks, the name, an equals sign and the value. For "  CommType=3"
        // the value starts at 8 + 3 = 11. A field that is not listed gives the same empty string
        // as one without a value.
        for (const std::string& line : Lines(Shell(nodefile_ + " show --node 0 --dir " + Quote(directory_.string()))))
            if (line.rfind("  " + name + "=", 0) == 0) return line.substr(name.size() + 3);
        return "";
    }

    void GivesTimeAndLevelChatsAndThrowsTheCallerOut(const std::string& settings);
    void RingsTheCallersBell(const std::string& settings, bool sysopHearsIt);

    std::string binary_, nodefile_, socket_;
    std::filesystem::path directory_;
    TelnetCaller caller_;
};

// The hot keys live in the key wait, so a node on the FOSSIL driver has the same.
void SysopAndCaller::GivesTimeAndLevelChatsAndThrowsTheCallerOut(const std::string& settings) {
    StartDoor(settings);
    // Taken after StartDoor's quiet, so any growth up to the check below would come from the hot
    // keys.
    size_t before = caller_.Screen().size();
    // Each key once the one before has shown: the key wait drops what was typed ahead.
    SysopPresses("F2");
    ASSERT_TRUE(WaitForSysop(" LvL [ 20]"));
    // Three presses of five minutes take 60 to 75, and two of five levels take 20 to 30.
    for (const char* key : {"S-Right", "S-Right", "S-Right", "S-PPage", "S-PPage"}) {
        std::string shown = Capture();
        SysopPresses(key);
        // Any change of the picture ends this wait. It gives up silently after its 400 tries and
        // leaves it to the checks below to fail.
        for (int attempt = 0; attempt < 400 && Capture() == shown; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(WaitForSysop(" LvL [ 30]")) << Capture();
    // 74 is right as well, when a minute of the call has run out meanwhile.
    EXPECT_TRUE(WaitForSysop(" Min [ 75]") || WaitForSysop(" Min [ 74]")) << Capture();
    SysopPresses("F5");
    ASSERT_TRUE(WaitForSysop(" Alt: [C]hat"));
    caller_.WaitForQuiet();
    EXPECT_EQ(caller_.Screen().size(), before) << "nothing of the hot keys reached the caller";

    caller_.Type("Joe");
    ASSERT_TRUE(caller_.WaitFor("Joe"));
    SysopPresses("M-c");
    ASSERT_TRUE(caller_.WaitFor("Chat with the sysop begins"));
    SysopTypes("hi");
    // The colour is sent again before the second letter, so it has to stand directly in front of
    // the "i" of "hi", just as the caller's stands before the "o" of "yo".
    ASSERT_TRUE(caller_.WaitFor(kSysopColour + "i"));
    caller_.Type("yo");
    ASSERT_TRUE(caller_.WaitFor(kCallerColour + "o"));
    // On the sysop's screen both sides' letters follow one another on the same line.
    ASSERT_TRUE(WaitForSysop("hiyo")) << Capture();
    SysopPresses("Escape");
    ASSERT_TRUE(caller_.WaitFor("Chat over"));
    caller_.Type("x");
    ASSERT_TRUE(caller_.WaitFor("x")) << "the form goes on after the chat";

    SysopPresses("M-q");
    ASSERT_TRUE(caller_.WaitFor("The Sysop is throwing you out of the door!\r\n"));
    ASSERT_TRUE(caller_.WaitFor("Standby as control returns to Test Board\r\n"));
    ASSERT_TRUE(caller_.WaitFor("5 4 3 2 1 Poff!"));
    // Being thrown out ends with status 1, while the lockout and the sysop's hang-up end with 0.
    ASSERT_TRUE(WaitForSysop("EXIT=1")) << Capture();
    EXPECT_EQ(NodeField("SecurityLevel"), "30");
    std::string minutes = NodeField("MinutesLeft");
    EXPECT_TRUE(minutes == "75" || minutes == "74") << minutes;
}

TEST_F(SysopAndCaller, TheSysopGivesTimeAndLevelChatsAndThrowsTheCallerOut) {
    GivesTimeAndLevelChatsAndThrowsTheCallerOut("");
}

TEST_F(SysopAndCaller, TheSameHotKeysWorkThroughTheFossil) {
    // Names CommType alone. The shared body still counts from the level and minutes set in SetUp,
    // so this write must leave the other fields as they were.
    std::string write = nodefile_ + " write --node 0 --dir " + Quote(directory_.string()) + " CommType=3";
    ASSERT_EQ(std::system(write.c_str()), 0);
    ASSERT_EQ(NodeField("CommType"), "3");
    GivesTimeAndLevelChatsAndThrowsTheCallerOut("PC_FOSSIL=on");
}

TEST_F(SysopAndCaller, LockoutClosesTheCallWithTheCallerAtLevelZero) {
    StartDoor();
    SysopPresses("M-l");
    ASSERT_TRUE(caller_.WaitFor("You are locked out"));
    EXPECT_TRUE(caller_.WaitForHangUp()) << "the door dropped DTR";
    ASSERT_TRUE(WaitForSysop("EXIT=0")) << Capture();
    // The node file started at level 20, so the zero was written back by the door.
    EXPECT_EQ(NodeField("SecurityLevel"), "0");
}

// The notice of where the door listens stays off the sysop's picture: it is
// on the terminal's own screen, there when the door has ended.
TEST_F(SysopAndCaller, TheListeningNoticeIsUnderThePictureAndThereWhenTheDoorEnds) {
    StartDoor();
    std::string picture = Capture();
    EXPECT_NE(picture.find("Handle: ["), std::string::npos) << picture;
    EXPECT_EQ(picture.find("listens on"), std::string::npos) << picture;
    SysopPresses("M-h");
    EXPECT_TRUE(caller_.WaitForHangUp());
    ASSERT_TRUE(WaitForSysop("EXIT=0")) << Capture();
    // Reaches 100 lines back into the history, in case the notice has scrolled off. The port is
    // left out of the check, since the system picks it.
    std::string after = Shell(Tmux("capture-pane -p -S -100"));
    EXPECT_NE(after.find("pc: COM1 listens on 127.0.0.1:"), std::string::npos) << after;
}

TEST_F(SysopAndCaller, TheSysopsHangUpClosesTheCall) {
    StartDoor();
    SysopPresses("M-h");
    EXPECT_TRUE(caller_.WaitForHangUp()) << "the door dropped DTR";
    ASSERT_TRUE(WaitForSysop("EXIT=0")) << Capture();
    EXPECT_EQ(NodeField("SecurityLevel"), "20");
}

// The sysop's function, Alt and editing keys between the caller's answers:
// hot keys act, the others are no text, and the log holds only what the
// caller typed.
TEST_F(SysopAndCaller, TheSysopsKeysNeverReachTheCallersAnswers) {
    StartDoor();
    // Ten keys for more answers than that, so the remainder starts them over: the eleventh answer
    // gets F2 again.
    const char* kSysopKeys[] = {"F2", "PPage", "F5", "NPage", "IC", "F11", "F12", "M-z", "S-Right", "F10"};
    FormAnswers answers;
    std::copy_n(kFormAnswers.begin(), answers.size(), answers.begin());
    for (size_t field = 0; field < answers.size(); ++field) {
        SysopPresses(kSysopKeys[field % std::size(kSysopKeys)]);
        caller_.Type(answers[field] + "\r");
        // Waiting for the echo keeps the next sysop key between two answers instead of in the
        // middle of one.
        ASSERT_TRUE(caller_.WaitFor(answers[field])) << answers[field];
    }
    EXPECT_TRUE(caller_.WaitForHangUp());
    ASSERT_TRUE(WaitForSysop("EXIT=0")) << Capture();
    std::vector<std::string> lines = Lines(FileBytes(directory_ / "APPLY.LOG"));
    // Two spacer lines and the 59 lines of the entry.
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), ExpectedEntry(answers, "the Varnoll Demo Board"));
}

// Shift+Home rings the caller's bell and the PC's speaker with it; the sysop's
// terminal (tmux, its session detached, flags the window) rings too unless
// PC_BELL=off. The status page asked for after it is drawn after the tones, so
// by then the terminal has rung if it is going to.
void SysopAndCaller::RingsTheCallersBell(const std::string& settings, bool sysopHearsIt) {
    StartDoor(settings);
    const std::string bellFlag = Tmux("display-message -p '#{window_bell_flag}'");
    ASSERT_EQ(Shell(bellFlag), "0\n") << "no bell before";
    SysopPresses("S-Home");
    ASSERT_TRUE(caller_.WaitFor("\a"));
    SysopPresses("F2");
    ASSERT_TRUE(WaitForSysop(" LvL [ 20]")) << Capture();
    EXPECT_EQ(Shell(bellFlag), sysopHearsIt ? "1\n" : "0\n");
}

TEST_F(SysopAndCaller, TheSpeakerRingsTheSysopsTerminal) { RingsTheCallersBell("", true); }

TEST_F(SysopAndCaller, TheSysopsTerminalStaysQuietWithTheBellOff) { RingsTheCallersBell("PC_BELL=off", false); }

// Sixty times real speed: two minutes are two seconds.
TEST_F(SysopAndCaller, ACallerWhoTypesNothingIsWarnedOnceAndTimedOut) {
    Write("TIMEOUT.ASC", "Wake up!\r\n");
    // One real second is a minute for the door. The fixed start makes the minute in the report
    // predictable: 12:03, after three minutes without a key.
    StartDoor("PC_CLOCK_RATE=60 PC_CLOCK_START='2026-06-15 12:00:10'");
    EXPECT_TRUE(caller_.WaitForHangUp());
    ASSERT_TRUE(WaitForSysop("EXIT=0")) << Capture();
    const std::string& screen = caller_.Screen();
    // The warning is written one row up and the cursor brought back: its text is 38 characters
    // long, hence 38 columns to the left after the step down.
    const std::string warning = "\x1b[1A\a\aWarning: Inactivity timeout in 60 sec.\x1b[1B\x1b[38D";
    size_t warned = screen.find(warning);
    ASSERT_NE(warned, std::string::npos) << screen;
    EXPECT_EQ(screen.find(warning, warned + 1), std::string::npos) << "once";
    size_t report = screen.find("Wake up!\r\n\r\n\x1b[0;37mBRAViO: Inactivity occured at 12:03:");
    EXPECT_GT(report, warned) << screen;
    // The colour code must arrive as the escape sequence seen in the report and not as its own
    // letters.
    EXPECT_EQ(screen.find("|07"), std::string::npos);
    EXPECT_EQ(NodeField("MinutesLeft"), "57") << "three minutes of the call";
}

// The sysop's shell: the host shell on the sysop's terminal with the door
// swapped out, the caller waiting on the line.
TEST_F(SysopAndCaller, TheSysopShellsToDosAndTheCallerFinishesTheFormAfterwards) {
    StartDoor("SHELL=/bin/sh");
    caller_.Type("Joe Caller\r");
    ASSERT_TRUE(caller_.WaitFor("Joe Caller"));
    caller_.WaitForQuiet();
    SysopPresses("M-j");
    ASSERT_TRUE(caller_.WaitFor("SysOp has left the building..."));
    ASSERT_TRUE(WaitForSysop("Type \"EXIT\" to return to BRAViO Version 2.67")) << Capture();
    std::string prompt = Capture();
    std::cout << "The sysop's shell:\n" << prompt;
    EXPECT_NE(prompt.find("C:\\>"), std::string::npos) << "the DOS drive and path, then \">\"\n" << prompt;
    EXPECT_EQ(prompt.find("Handle:"), std::string::npos) << "the door's screen is handed over\n" << prompt;
    // The typed line is echoed on the same screen, so it must not contain the awaited text.
    // "shell-42" appears only once the shell has worked out 6*7, and "swap files: 1" only when sed
    // has put the words before the count.
    SysopTypes("echo shell-$((6*7)); ls SWAP | wc -l | sed 's/^/swap files: /'");
    SysopPresses("Enter");
    ASSERT_TRUE(WaitForSysop("shell-42")) << Capture();
    ASSERT_TRUE(WaitForSysop("swap files: 1")) << "the image is on disk\n" << Capture();
    SysopTypes("exit");
    SysopPresses("Enter");
    ASSERT_TRUE(caller_.WaitFor("Thnx for waiting."));
    ASSERT_TRUE(WaitForSysop("Realname:")) << "the door's screen redrawn\n" << Capture();
    EXPECT_EQ(Capture().find("shell-42"), std::string::npos) << Capture();

    // The handle was given before the shell, so these are the remaining 16 fields; all 17 must end
    // up in one entry.
    for (const char* answer : {"Joseph Caller", "1 Main Street", "1234", "555-0100", "a member", "to apply", "Ann",
                               "12", "34", "The Board", "t", "d", "m", "r", "z", "h"}) {
        caller_.Type(std::string(answer) + "\r");
        ASSERT_TRUE(caller_.WaitFor(answer)) << answer;
    }
    EXPECT_TRUE(caller_.WaitForHangUp());
    ASSERT_TRUE(WaitForSysop("EXIT=0")) << Capture();
    std::string log = FileBytes(directory_ / "APPLY.LOG");
    std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 61u) << log;
    // Counted with the two spacer lines in front, as in a log that did not exist before.
    EXPECT_EQ(lines[24], "Handle   : Joe Caller");
    EXPECT_EQ(lines[53], "HBD  : h");
    EXPECT_TRUE(std::filesystem::is_empty(directory_ / "SWAP")) << "the swap file is gone";
}

TEST_F(SysopAndCaller, WithExpandedMemoryTheShellLeavesNoSwapFile) {
    // With 1024 KB of expanded memory the swapped-out door needs no disk, so the count that is 1
    // in the test above must be 0 here.
    StartDoor("SHELL=/bin/sh PC_EMS_KB=1024");
    SysopPresses("M-j");
    ASSERT_TRUE(caller_.WaitFor("SysOp has left the building..."));
    ASSERT_TRUE(WaitForSysop("Type \"EXIT\" to return")) << Capture();
    SysopTypes("ls SWAP | wc -l | sed 's/^/swap files: /'");
    SysopPresses("Enter");
    ASSERT_TRUE(WaitForSysop("swap files: 0")) << "the image is in EMS\n" << Capture();
    SysopTypes("exit");
    SysopPresses("Enter");
    ASSERT_TRUE(caller_.WaitFor("Thnx for waiting."));
    caller_.HangUp();
    // Status 99 marks a lost caller; here the line drops after the shell, back in the form.
    ASSERT_TRUE(WaitForSysop("EXIT=99")) << Capture();
}

TEST_F(SysopAndCaller, ACallerWhoHangsUpDuringTheShellEndsTheDoorWhenTheSysopReturns) {
    StartDoor("SHELL=/bin/sh PC_XMS_KB=1024");
    // A level the node file has only once it is written back.
    SysopPresses("F2");
    ASSERT_TRUE(WaitForSysop(" LvL [ 20]"));
    SysopPresses("S-PPage");
    ASSERT_TRUE(WaitForSysop(" LvL [ 25]")) << Capture();
    SysopPresses("M-j");
    ASSERT_TRUE(caller_.WaitFor("SysOp has left the building...")) << Capture() << caller_.Screen();
    ASSERT_TRUE(WaitForSysop("Type \"EXIT\" to return")) << Capture();
    // The caller leaves while the shell still has the terminal. The test then types exit, and the
    // door has to find the line gone on its return.
    caller_.HangUp();
    SysopTypes("exit");
    SysopPresses("Enter");
    ASSERT_TRUE(WaitForSysop("EXIT=99")) << Capture();
    EXPECT_EQ(NodeField("SecurityLevel"), "25") << "the node file written back";
    std::string minutes = NodeField("MinutesLeft");
    // Only a minute may be missing here: the time was not changed, just the level.
    EXPECT_TRUE(minutes == "60" || minutes == "59") << minutes;
}

}  // namespace
