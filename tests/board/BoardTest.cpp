// build/varnoll-board end to end: callers on loopback telnet (sockets, and
// Debian's telnet in tmux), the doors it runs for them, its log.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

// Runs the real board as a process of its own and checks it from three sides: what callers
// receive, the lines of its log, and the files its doors leave behind. The log is read forwards,
// so asking twice for the same text gives two successive lines, and the order of the questions
// matters. Two routines of the fixture hold the steps for stopping a board, and each serves two
// tests that differ in the signal or in how many are sent. The argument tests need no fixture,
// since the program ends before it takes a call.
class Board : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    // Takes the signal to send. The log is read to its end only after the board has exited, so no
    // line can still be on its way.
    void StopsOnASignalAndHangsUpEveryCaller(int signal);
    // Here signals is how many times SIGTERM is sent, 1 or 2, and not a signal's number.
    void OutlivesADoorThatIgnoresTheStop(int signals);
    RunningBoard board_;
};


TEST_F(Board, TwoCallersApplyAtOnceAndAThirdIsToldTheBoardIsBusy) {
    // All three calls come from 127.0.0.1. The limit of three for an address lets the last one
    // through to the check for a free node, which is what should turn it away.
    ASSERT_TRUE(board_.Start(2, {"--calls-per-address", "3"}));
    TelnetCaller first, second, third;
    ASSERT_TRUE(first.ConnectToForm(board_.Port()));
    // ConnectToForm returns once the form is there, so both nodes are taken before the third
    // caller tries.
    ASSERT_TRUE(second.ConnectToForm(board_.Port()));
    // The door negotiates its own telnet line; the board hands it the call untouched.
    for (const TelnetCaller* caller : {&first, &second})
        EXPECT_EQ(Count(caller->Wire(), "\xff\xfb\x01"), 1u) << "WILL ECHO once";

    ASSERT_TRUE(third.Connect(board_.Port()));
    EXPECT_TRUE(third.WaitForHangUp()) << "the busy caller is let go";
    EXPECT_EQ(third.Screen(), "All nodes are busy, please call back later.\r\n");
    EXPECT_NE(board_.LineWith("busy 127.0.0.1:"), "");

    // The answers go to both callers in turn, which keeps the two doors at the same point of the
    // form up to the end.
    for (const std::string& answer : kFormAnswers) {
        first.Type(answer + "\r");
        second.Type(answer + "\r");
    }
    EXPECT_TRUE(first.WaitForHangUp());
    EXPECT_TRUE(second.WaitForHangUp());
    // The calls may end in either order, so the two lines are joined and each node is looked for
    // in both.
    std::string ends = board_.LineWith("node ") + "\n" + board_.LineWith("node ");
    EXPECT_NE(ends.find("node 1 127.0.0.1:"), std::string::npos) << ends;
    EXPECT_NE(ends.find("node 2 127.0.0.1:"), std::string::npos) << ends;
    EXPECT_EQ(Count(ends, "error level 0 after 0:00:"), 2u) << ends;

    std::string log = FileBytes(board_.DoorFolder() / "APPLY.LOG");
    EXPECT_EQ(Count(log, "Handle   : Joe Caller\r\n"), 2u) << log;
    // The exact number of lines shows that neither application lost a line or gained one.
    EXPECT_EQ(Lines(log).size(), 2 * (app::kLogSpacerLines + app::kLogEntryLines));
}

// Every node's door can be watched: the sysop attaches to the socket in the
// node's home and sees the caller's form.
TEST_F(Board, TheSysopAttachesToANodesDoorThroughItsHome) {
    std::string attach = VARNOLL_BINARY_DIR "/varnoll-attach";
    if (!std::filesystem::exists(attach) || Shell("command -v tmux").empty())
        GTEST_SKIP() << "varnoll-attach or tmux is missing";
    ASSERT_TRUE(board_.Start(1));
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    std::filesystem::path socket = board_.NodeHome(1) / "monitor.sock";
    EXPECT_TRUE(std::filesystem::is_socket(socket)) << socket;

    // A server name with the process number keeps this tmux apart from the user's own and from
    // other test runs, and -f /dev/null leaves out the user's settings.
    std::string tmux = "tmux -u -L varnoll-board-attach-" + std::to_string(getpid()) + " -f /dev/null ";
    // Two shells read this command. The inner quotes are for the one tmux starts, the outer ones
    // for the one that starts tmux.
    Shell(tmux + "new-session -d -x 80 -y 25 " + Quote(Quote(attach) + " " + Quote(socket.string())));
    caller.Type("Jo");
    std::string picture;
    // Up to 200 looks with 25 ms between them, about five seconds, ending as soon as the text is
    // there.
    for (int attempt = 0; attempt < 200 && picture.find("Handle: [Jo") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        picture = Shell(tmux + "capture-pane -p");
    }
    Shell(tmux + "kill-server 2>/dev/null");
    EXPECT_NE(picture.find("Handle: [Jo"), std::string::npos) << picture;
}

TEST_F(Board, ACallerWhoHangsUpMidFormFreesTheNode) {
    ASSERT_TRUE(board_.Start(1));
    {
        // The caller lives in this inner block, and leaving it hangs up the call.
        TelnetCaller caller;
        ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
        caller.Type("Jo");
        // The echo proves that the door has read the keys, so the call is lost in the middle of
        // the form and not before it.
        ASSERT_TRUE(caller.WaitFor("Jo"));
    }
    std::string ended = board_.LineWith("node 1 ");
    // A lost caller gives level 99, where a finished application gives 0. Waiting for this line
    // also means the call is over before the next caller tries the node.
    EXPECT_NE(ended.find("error level 99"), std::string::npos) << ended;
    TelnetCaller next;
    EXPECT_TRUE(next.ConnectToForm(board_.Port())) << "the one node is free again: " << next.Screen();
}

// SIGTERM from a service manager, SIGINT from the sysop's Ctrl-C.
void Board::StopsOnASignalAndHangsUpEveryCaller(int signal) {
    ASSERT_TRUE(board_.Start(2));
    TelnetCaller first, second;
    ASSERT_TRUE(first.ConnectToForm(board_.Port()));
    ASSERT_TRUE(second.ConnectToForm(board_.Port()));
    // The file's extension ends in the node's number, so node 2 has PCEDOOR.DA2 in its own home.
    const std::filesystem::path files[] = {board_.NodeHome(1) / "PCEDOOR.DA1", board_.NodeHome(2) / "PCEDOOR.DA2"};
    // The times are taken before the signal, as the check below needs a later one. A missing file
    // would throw here, so both must exist by the time the form is shown.
    std::filesystem::file_time_type written[] = {last_write_time(files[0]), last_write_time(files[1])};

    board_.Signal(signal);
    EXPECT_TRUE(first.WaitForHangUp());
    EXPECT_TRUE(second.WaitForHangUp());
    EXPECT_EQ(board_.Wait(), 0);
    std::string log;
    // An empty line stands for the end of the log. Reading starts after Wait, when the board can
    // add nothing more.
    for (std::string line; !(line = board_.NextLine()).empty();) log += line + "\n";
    EXPECT_EQ(Count(log, "error level 0 after"), 2u) << "both ended as a sysop's hang-up ends them\n" << log;
    EXPECT_NE(log.find("board stopped"), std::string::npos) << log;
    for (int i = 0; i < 2; ++i) EXPECT_GT(last_write_time(files[i]), written[i]) << files[i] << " written back";
    // Lines of a single space are in the log although nobody applied, so the whole text is
    // compared instead of testing for an empty file.
    EXPECT_EQ(FileBytes(board_.DoorFolder() / "APPLY.LOG"), " \r\n \r\n \r\n \r\n") << "no half application";
}

TEST_F(Board, ItsStopHangsUpEveryCallerAndTheNodeFilesAreWrittenBack) { StopsOnASignalAndHangsUpEveryCaller(SIGTERM); }

TEST_F(Board, CtrlCStopsItAsItsStopDoes) { StopsOnASignalAndHangsUpEveryCaller(SIGINT); }

// A door that does not end when told to: the board gives up on it after its
// grace time, or at once on a second signal, and exits.
void Board::OutlivesADoorThatIgnoresTheStop(int signals) {
    // It says it is ready once it ignores the signals; the board runs it in the door's folder.
    const std::filesystem::path stubborn = board_.DoorFolder() / "stubborn.sh";
    const std::filesystem::path ready = board_.DoorFolder() / "stubborn.ready";
    // Signals ignored by the shell stay ignored after exec, so sleep does not end on them either.
    // Because exec keeps the process number, the board's kill reaches sleep itself. The stream is
    // a temporary and closes at the end of this statement, which matters because Linux will not
    // run a file that is still open for writing.
    std::ofstream(stubborn) << "#!/bin/sh\ntrap '' TERM INT HUP\n: > stubborn.ready\nexec sleep 60\n";
    // A file written by a stream is not executable, and the board has to run this one.
    std::filesystem::permissions(stubborn, std::filesystem::perms::owner_all);
    ASSERT_TRUE(board_.Start(1, {"--program", stubborn.string()}));
    TelnetCaller caller;
    // The script draws no form, so plain Connect is used and the file it creates tells when it is
    // ready.
    ASSERT_TRUE(caller.Connect(board_.Port()));
    for (int attempt = 0; attempt < 400 && !std::filesystem::exists(ready); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the stand-in door never started";
    ASSERT_EQ(board_.Doors().size(), 1u);
    board_.Signal(SIGTERM);
    // The board must have taken the first signal before a second is sent. Two SIGTERMs pending at
    // once merge into one, and the second would be lost.
    ASSERT_NE(board_.LineWith("board stopping"), "");
    if (signals == 2) board_.Signal(SIGTERM);
    EXPECT_EQ(board_.Wait(), 0);
    std::string ended = board_.LineWith("node 1 ");
    // Signal 9 is SIGKILL, which the script's trap cannot ignore. The board itself still exits
    // with 0.
    EXPECT_NE(ended.find("killed by signal 9"), std::string::npos) << ended;
    EXPECT_TRUE(caller.WaitForHangUp());
}

TEST_F(Board, ADoorThatIgnoresTheStopIsKilledAfterItsGraceTime) { OutlivesADoorThatIgnoresTheStop(1); }

TEST_F(Board, ASecondSignalKillsEveryDoorAtOnce) { OutlivesADoorThatIgnoresTheStop(2); }

TEST_F(Board, ADoorThatDiesFreesItsNodeAndLetsItsCallerGo) {
    ASSERT_TRUE(board_.Start(1));
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 1u);
    // The signal goes straight to the door, so the board learns of the death only from its process
    // ending, and must go on serving.
    kill(doors[0], SIGKILL);
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_NE(board_.LineWith("node 1 ").find("killed by signal 9"), std::string::npos);
    TelnetCaller next;
    EXPECT_TRUE(next.ConnectToForm(board_.Port())) << next.Screen();
}

// No door may read another node's call or hold the board's listener: besides
// its own call a door holds only what it opened itself (its monitor's socket).
std::vector<std::string> HeldSockets(pid_t process) {
    // Linux shows an open socket as a link such as "socket:[4711]", with the number of its inode.
    // The same text in two processes therefore means the same socket, which is how the test
    // compares the board with its doors. Reading the links needs the same user or root.
    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd")) {
        std::string target = std::filesystem::read_symlink(entry.path()).string();
        // Searching backwards from position 0 can match at the start only, so this asks whether
        // the target begins with "socket:".
        if (target.rfind("socket:", 0) == 0) held.push_back(target);
    }
    return held;
}

TEST_F(Board, EachDoorHoldsItsOwnCallAndNothingElse) {
    ASSERT_TRUE(board_.Start(2));
    TelnetCaller first, second;
    ASSERT_TRUE(first.ConnectToForm(board_.Port()));
    ASSERT_TRUE(second.ConnectToForm(board_.Port()));
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 2u);
    std::vector<std::string> boards = HeldSockets(board_.Pid());  // the listener and both calls
    std::vector<std::string> calls;
    for (pid_t door : doors) {
        std::string folder = "/proc/" + std::to_string(door) + "/fd/";
        // Standard input and output lead nowhere, so a door can neither read the board's input nor
        // write into its output.
        EXPECT_EQ(std::filesystem::read_symlink(folder + "0").string(), "/dev/null");
        EXPECT_EQ(std::filesystem::read_symlink(folder + "1").string(), "/dev/null");
        std::vector<std::string> ofTheBoard;
        // Only sockets the board holds too are counted. Those a door opened for itself do not
        // appear in the board's list.
        for (const std::string& socket : HeldSockets(door))
            if (std::find(boards.begin(), boards.end(), socket) != boards.end()) ofTheBoard.push_back(socket);
        ASSERT_EQ(ofTheBoard.size(), 1u) << "door " << door << " holds more of the board's than its call";
        calls.push_back(ofTheBoard[0]);
    }
    // One socket for each door would also be found if both had been given the same call, so the
    // two must differ.
    EXPECT_NE(calls[0], calls[1]);
}

TEST(BoardArguments, BadArgumentsGetOneLineAndAFailingStatus) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    const std::string board = VARNOLL_BINARY_DIR "/varnoll-board";
    const std::string demo = VARNOLL_SOURCE_DIR "/demo";
    struct Case {
        std::string arguments;
        std::string says;
    };
    // The demo folder is a valid one, which lets the other argument be the fault. The numbers lie
    // just outside their ranges, such as 0 and 1000 for 1 to 999, and 99999 is above 65535, the
    // highest port. The second case relies on /tmp holding no VARNOLL.CFG.
    const Case cases[] = {
        {"--door /nonexistent --nodes 2 --telnet 0", "--door /nonexistent: no such folder"},
        {"--door /tmp --nodes 2 --telnet 0", "no VARNOLL.CFG"},
        {"--door " + demo + " --nodes 1000 --telnet 0", "--nodes 1000: not a number from 1 to 999"},
        {"--door " + demo + " --nodes 0 --telnet 0", "--nodes 0: not a number"},
        {"--door " + demo + " --nodes 2", "--telnet ADDR:PORT, --web ADDR:PORT or --ssh ADDR:PORT is missing"},
        {"--door " + demo + " --nodes 2 --telnet host:99999", "not an address and port"},
        {"--door " + demo + " --nodes 2 --telnet name.example:23", "not an IP address"},
        {"--door " + demo + " --nodes 2 --telnet 0 --minutes", "--minutes: the value is missing"},
        {"--door " + demo + " --nodes 2 --telnet 0 --user ''", "--user : a name of 1 to 30"},
        {"--door " + demo + " --nodes 2 --telnet 0 --program /nonexistent", "not a program"},
        {"--door " + demo + " --nodes 2 --telnet 0 --colour", "--colour: unknown option"},
        {"--door " + demo + " --nodes 2 --web 0 --web-tls cert.pem", "--web-tls: CERT and KEY are missing"},
        {"--door " + demo + " --nodes 2 --telnet 0 --web-proxied", "--web-tls and --web-proxied need --web"},
        {"--door " + demo + " --nodes 2 --web 0 --web-tls /nonexistent /nonexistent", "/nonexistent: cannot be read"},
        {"--door " + demo + " --nodes 2 --telnet 0 --ssh-password /dev/null", "--ssh-password needs --ssh"},
        {"--door " + demo + " --nodes 2 --ssh 0 --ssh-startups 0", "--ssh-startups 0: not a number from 1 to 1000"},
        {"--door " + demo + " --nodes 2 --web 0 --web-tls-cert /dev/null", "--web-tls-cert and --web-tls-key go together"},
        {"--door " + demo + " --nodes 2 --telnet 0 --calls-per-address 0", "--calls-per-address 0: not a number"},
        {"--door " + demo + " --nodes 2 --telnet 0 --deny /nonexistent", "--deny /nonexistent: No such file"},
    };
    // The refusal to run as root comes after these.
    const std::string root = geteuid() == 0 ? " --allow-root" : "";
    for (const Case& test : cases) {
        std::string output = Shell(board + root + " " + test.arguments + " 2>&1; echo status=$?");
        std::vector<std::string> lines = Lines(output);
        // One line is the message and the other the status, so a usage text printed after the
        // message would fail. The check also makes both indexes below valid.
        ASSERT_EQ(lines.size(), 2u) << test.arguments << ":\n" << output;
        EXPECT_NE(lines[0].find(test.says), std::string::npos) << test.arguments << ": " << lines[0];
        EXPECT_NE(lines[1], "status=0") << test.arguments;
    }
}

TEST(BoardArguments, HelpIsTheUsageOnStandardOutputAndNoneIsAFault) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    const std::string board = VARNOLL_BINARY_DIR "/varnoll-board";
    // Standard error is thrown away, so the usage can pass only if it went to standard output.
    std::string help = Shell(board + " --help 2>/dev/null; echo status=$?");
    EXPECT_TRUE(help.starts_with("usage: varnoll-board --door DIR")) << help;
    EXPECT_TRUE(help.ends_with("\nstatus=0\n")) << help;
    // The order of the redirections matters: standard error first takes the place of standard
    // output, which is then discarded. The other way round both would be lost.
    std::string none = Shell(board + " 2>&1 >/dev/null; echo status=$?");
    EXPECT_TRUE(none.starts_with("usage: varnoll-board --door DIR")) << none;
    EXPECT_TRUE(none.ends_with("\nstatus=2\n")) << none;
}

// The way the README has a newcomer try the door: two of Debian's telnet at
// once, in UTF-8 terminals, which the door finds out and draws its CP437 for.
TEST_F(Board, TwoRealTelnetClientsApplyAtOnce) {
    if (Shell("command -v tmux").empty() || Shell("command -v telnet").empty())
        GTEST_SKIP() << "tmux or telnet is not installed";
    ASSERT_TRUE(board_.Start(2));
    const std::string tmux = "tmux -u -L varnoll-board-two-" + std::to_string(getpid()) + " -f /dev/null ";
    // The sleep keeps the window open after telnet ends, so its closing words can still be read
    // from the screen.
    const std::string telnet = Quote("telnet 127.0.0.1 " + std::to_string(board_.Port()) + "; sleep 30");
    Shell(tmux + "new-session -d -x 80 -y 25 -s calls " + telnet);
    Shell(tmux + "new-window -d -t calls:1 " + telnet);
    // Looks for about ten seconds at most and returns the last picture whether the text came or
    // not, so callers search it again.
    auto waitFor = [&](const std::string& window, const std::string& text) {
        std::string picture;
        for (int attempt = 0; attempt < 400 && picture.find(text) == std::string::npos; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            picture = Shell(tmux + "capture-pane -p -t " + window);
        }
        return picture;
    };
    std::string form = waitFor("calls:0", "HBD: [");
    EXPECT_NE(form.find("Handle: [\u00B7\u00B7\u00B7"), std::string::npos) << "CP437 fill dots as UTF-8\n" << form;
    // Both forms are on the screen before the first key is sent, so the two calls are open
    // together.
    waitFor("calls:1", "HBD: [");
    // With -l tmux types the answer as it stands, even if it reads like the name of a key. Enter
    // goes in a second command, and the backslash keeps the shell from taking the semicolon
    // between them for itself.
    for (std::string window : {"calls:0", "calls:1"})
        for (const std::string& answer : kFormAnswers)
            Shell(tmux + "send-keys -t " + window + " -l " + Quote(answer) + " \\; send-keys -t " + window + " Enter");
    EXPECT_NE(waitFor("calls:0", "Connection closed by foreign host.").find("Connection closed"), std::string::npos);
    EXPECT_NE(waitFor("calls:1", "Connection closed by foreign host.").find("Connection closed"), std::string::npos);
    Shell(tmux + "kill-server 2>/dev/null");
    std::string ends = board_.LineWith("node ") + "\n" + board_.LineWith("node ");
    EXPECT_EQ(Count(ends, "error level 0 after"), 2u) << ends;
    EXPECT_EQ(Count(FileBytes(board_.DoorFolder() / "APPLY.LOG"), "Handle   : Joe Caller\r\n"), 2u);
}

// Debian's telnet as the caller who finds the board full.
TEST_F(Board, ARealTelnetClientIsToldTheBoardIsBusy) {
    if (Shell("command -v tmux").empty() || Shell("command -v telnet").empty())
        GTEST_SKIP() << "tmux or telnet is not installed";
    ASSERT_TRUE(board_.Start(1));
    TelnetCaller occupant;
    ASSERT_TRUE(occupant.ConnectToForm(board_.Port()));
    const std::string tmux = "tmux -L varnoll-board-" + std::to_string(getpid()) + " -f /dev/null ";
    // The marker is printed once telnet has ended, so a picture that shows it also has what the
    // board said and telnet's closing line.
    Shell(tmux + "new-session -d -x 80 -y 10 " +
          Quote("telnet 127.0.0.1 " + std::to_string(board_.Port()) + "; echo TELNET-ENDED; sleep 30"));
    std::string picture;
    for (int attempt = 0; attempt < 400 && picture.find("TELNET-ENDED") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        picture = Shell(tmux + "capture-pane -p");
    }
    Shell(tmux + "kill-server 2>/dev/null");
    EXPECT_NE(picture.find("All nodes are busy, please call back later."), std::string::npos) << picture;
    EXPECT_NE(picture.find("Connection closed by foreign host."), std::string::npos) << picture;
}

}  // namespace

namespace {

// Sixty times real speed in every door (the folder's pc.ini): callers who type
// nothing on every node at once are warned, timed out, and free their nodes.
TEST_F(Board, IdleCallersOnEveryNodeAreTimedOutAndTheNodesComeBack) {
    // Appending keeps the folder's other settings, and it is done before the board starts so that
    // each door reads it. At 60 times the speed, the 60 seconds of the warning pass in about one.
    std::ofstream(board_.DoorFolder() / "pc.ini", std::ios::app) << "CLOCK_RATE = 60\n";
    ASSERT_TRUE(board_.Start(2));
    TelnetCaller first, second;
    ASSERT_TRUE(first.Connect(board_.Port()));
    // Both calls are open before either is waited for, so they sit idle side by side. Nothing is
    // typed, since a key would count as activity.
    ASSERT_TRUE(second.Connect(board_.Port()));
    for (TelnetCaller* caller : {&first, &second}) {
        ASSERT_TRUE(caller->WaitFor("Warning: Inactivity timeout in 60 sec.")) << caller->Screen();
        ASSERT_TRUE(caller->WaitFor("BRAViO: Inactivity occured at ")) << caller->Screen();
        EXPECT_TRUE(caller->WaitForHangUp());
    }
    std::string ends = board_.LineWith("node ") + "\n" + board_.LineWith("node ");
    // A timeout ends the door with level 0, unlike a caller who hangs up, who gives 99.
    EXPECT_EQ(Count(ends, "error level 0"), 2u) << ends;
    TelnetCaller next;
    EXPECT_TRUE(next.ConnectToForm(board_.Port())) << "a node is free again: " << next.Screen();
}

}  // namespace
