// build/varnoll-door as a board runs it: the README's door entries, one per
// drop-file format, with the caller on a handed-down socket or on the door's
// standard input and output (a socket, or pipes from socat); a hang-up's
// level; the sysop's own line kept; faults that stop it before the door runs.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/DemoCopy.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/LoopbackListener.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

const std::string kLauncher = VARNOLL_BINARY_DIR "/varnoll-door";
const std::string kNodefile = VARNOLL_BINARY_DIR "/tools/nodefile";
// The paths the README's door entries use, and what stands for them here.
const std::string kReadmeBuild = "/opt/varnoll/build";
const std::string kReadmeDoor = "/opt/varnoll/demo";
const std::string kReadmeNode = "/var/bbs/node1";

constexpr int kHandle = 7;  // DOOR32.SYS line 2
constexpr auto kLongestDoor = std::chrono::seconds(60);

std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

const std::vector<std::string> kDoor32{"2", std::to_string(kHandle), "38400", "Board 1.0", "5", "Ann Example",
                                       "annie", "50", "45", "1", "1"};

std::vector<std::string> DoorSys() {
    return {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Ann Example", "Springfield", "555 0100",
            "555 0199", "SECRET", "110", "12", "03/14/88", "7560", "126", "GR", "23", "Y", "1", "7", "01/01/99", "1",
            "Z", "12", "34", "0", "999999"};
}

const std::vector<std::string> kDorInfo{"The Test Board", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Ann",
                                        "Example", "Springfield", "1", "30", "42", "-1"};

// The README's door entry for a format: the line after its "# FORMAT" comment
// in the drop-file section, with the README's paths made this test's.
std::string ReadmeEntry(const std::string& format, const std::filesystem::path& door, const std::filesystem::path& node) {
    std::string readme = FileBytes(VARNOLL_SOURCE_DIR "/README.md");
    size_t section = readme.find("## Running the door under another board");
    size_t comment = readme.find("# " + format + " ", section);
    if (section == std::string::npos || comment == std::string::npos) return "";
    std::vector<std::string> lines = Lines(readme.substr(comment));
    if (lines.size() < 2) return "";
    std::string entry = lines[1];
    for (auto [from, to] : {std::pair{kReadmeBuild, std::string(VARNOLL_BINARY_DIR)},
                            std::pair{kReadmeDoor, door.string()}, std::pair{kReadmeNode, node.string()}})
        for (size_t at; (at = entry.find(from)) != std::string::npos;) entry.replace(at, from.size(), to);
    return entry;
}

// The exit status, or -1 when the process (and its group: the shell may fork
// the door) had to be killed after the wait.
int WaitOrKill(pid_t pid, std::chrono::seconds longest) {
    auto deadline = std::chrono::steady_clock::now() + longest;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How the board hands the call down: the socket as DOOR32.SYS line 2 names
// it, the socket as standard input and output (inetd style), or socat as the
// board's relay with a pipe pair as the door's standard input and output.
enum class Hand { Socket, Stdio, SocatPipes };

class VarnollDoor : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kLauncher)) GTEST_SKIP() << "the launcher is not built: " << kLauncher;
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-launcher-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        door_ = dir_ / "door";
        node_ = dir_ / "node1";
        CopyDemoDoor(door_);
        std::filesystem::create_directories(node_);
    }
    void TearDown() override {
        // A test that stopped early leaves no door behind.
        for (pid_t board : boards_) WaitOrKill(board, std::chrono::seconds(0));
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // A loopback call: the caller connected, the board's end accepted.
    int Call(TelnetCaller& caller) {
        uint16_t port = 0;
        int listener = ListenOnLoopback(port);
        if (listener < 0) return -1;
        int call = caller.Connect(port) ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        close(listener);
        return call;
    }

    // The board: the call handed down as the format has it, the entry run by
    // the shell as a board's door configuration runs it, from the board's own
    // folder, its standard error in a file of that name. The call's
    // descriptor is closed here.
    pid_t RunEntry(std::string entry, int call, Hand hand, const std::string& errors = "stderr") {
        if (hand == Hand::SocatPipes)
            entry = "exec socat FD:" + std::to_string(kHandle) + " " + Quote("SYSTEM:" + entry + ",pipes");
        pid_t board = fork();
        if (board == 0) {
            setpgid(0, 0);
            if (hand != Hand::Stdio) {
                // dup2 onto itself leaves the flags as they were: clear
                // close-on-exec on the handle the door is told about either way.
                if (call != kHandle) dup2(call, kHandle);
                fcntl(kHandle, F_SETFD, 0);
            } else {
                dup2(call, STDIN_FILENO);
                dup2(call, STDOUT_FILENO);
            }
            int file = open((dir_ / errors).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(file, STDERR_FILENO);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            unsetenv("PC_CONSOLE");
            execl("/bin/sh", "sh", "-c", entry.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(call);
        boards_.push_back(board);
        return board;
    }
    // The board's child's exit status; -1 when it had to be killed.
    int BoardEnds(pid_t board) {
        std::erase(boards_, board);
        return WaitOrKill(board, kLongestDoor);
    }
    int BoardEnds() { return BoardEnds(boards_.back()); }

    std::string Errors(const std::string& errors = "stderr") const { return FileBytes(dir_ / errors); }
    std::string Show(int digit, const std::filesystem::path& home) const {
        return Shell(kNodefile + " show --node " + std::to_string(digit) + " --dir " + Quote(home.string()));
    }

    // A caller fills in the form through the README's entry for the format.
    void Applies(const std::string& format, const std::string& dropFile, const std::string& contents, Hand hand) {
        std::ofstream(node_ / dropFile, std::ios::binary) << contents;
        std::string entry = ReadmeEntry(format, door_, node_);
        ASSERT_NE(entry, "") << "the README has no door entry for " << format;
        if (hand == Hand::SocatPipes && Shell("command -v socat").empty()) GTEST_SKIP() << "socat is not installed";
        TelnetCaller caller;
        int call = Call(caller);
        ASSERT_GE(call, 0);
        RunEntry(entry, call, hand);
        ASSERT_TRUE(caller.WaitFor("Handle: ")) << entry << "\n" << caller.Screen() << Errors();
        for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
        EXPECT_TRUE(caller.WaitForHangUp()) << format;
        EXPECT_EQ(BoardEnds(), 0) << format << ": " << Errors();
        std::string log = FileBytes(door_ / "APPLY.LOG");
        EXPECT_EQ(Lines(log).size(), app::kLogSpacerLines + app::kLogEntryLines) << format << "\n" << log;
        EXPECT_NE(log.find("Handle   : Joe Caller\r\n"), std::string::npos) << log;
        std::string show = Show(1, node_);
        EXPECT_NE(show.find("NodeNumber=1\n"), std::string::npos) << show;
        EXPECT_NE(show.find("UserName=\"Ann Example\""), std::string::npos) << show;
    }

    std::filesystem::path dir_, door_, node_;
    std::vector<pid_t> boards_;
};

TEST_F(VarnollDoor, ACallerAppliesThroughTheReadmesDoor32SysEntryOnAHandedDownSocket) {
    Applies("DOOR32.SYS", "door32.sys", CrLf(kDoor32), Hand::Socket);
}

TEST_F(VarnollDoor, ACallerAppliesThroughTheReadmesDoorSysEntryOnStandardInputAndOutput) {
    Applies("DOOR.SYS", "DOOR.SYS", CrLf(DoorSys()), Hand::Stdio);
}

TEST_F(VarnollDoor, ACallerAppliesThroughTheReadmesDorInfoEntryOnPipesFromSocat) {
    Applies("DORINFO1.DEF", "DORINFO1.DEF", CrLf(kDorInfo), Hand::SocatPipes);
}

// The launcher becomes the door: a caller who drops at the form gives the
// board the door's own level for no carrier.
TEST_F(VarnollDoor, TheDoorsLevelIsTheLaunchersExitStatus) {
    std::ofstream(node_ / "door32.sys", std::ios::binary) << CrLf(kDoor32);
    TelnetCaller caller;
    int call = Call(caller);
    ASSERT_GE(call, 0);
    RunEntry(kLauncher + " " + Quote((node_ / "door32.sys").string()) + " --door " + Quote(door_.string()),
                           call, Hand::Socket);
    ASSERT_TRUE(caller.WaitFor("Handle: ")) << caller.Screen() << Errors();
    caller.HangUp();
    EXPECT_EQ(BoardEnds(), 99) << Errors();
    EXPECT_NE(Errors().find("No carrier"), std::string::npos) << Errors();
}

// A line the sysop attached to the file's COM port (here in the door's
// pc.ini) is the caller's, not standard input and output.
TEST_F(VarnollDoor, TheSysopsOwnLineOnTheFilesComPortIsKept) {
    std::ofstream(door_ / "pc.ini", std::ios::app) << "COM1 = telnet:listen:127.0.0.1:0\n";
    std::ofstream(node_ / "DOOR.SYS", std::ios::binary) << CrLf(DoorSys());
    int stdio[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stdio), 0);
    RunEntry(kLauncher + " " + Quote((node_ / "DOOR.SYS").string()) + " --door " + Quote(door_.string()),
                           stdio[1], Hand::Stdio);
    uint16_t port = WaitForListeningPort([&] { return Errors(); });
    ASSERT_NE(port, 0) << Errors();
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(port)) << caller.Screen() << Errors();
    for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(BoardEnds(), 0) << Errors();
    close(stdio[0]);
    EXPECT_EQ(Lines(FileBytes(door_ / "APPLY.LOG")).size(), app::kLogSpacerLines + app::kLogEntryLines);
}

// The board's stop reaches the door itself, with no process between them:
// it ends as a sysop's hang-up ends it and writes the node files back.
TEST_F(VarnollDoor, TheBoardsSignalEndsTheDoorThroughItsExitPath) {
    std::ofstream(node_ / "door32.sys", std::ios::binary) << CrLf(kDoor32);
    TelnetCaller caller;
    int call = Call(caller);
    ASSERT_GE(call, 0);
    pid_t board = RunEntry("exec " + kLauncher + " " + Quote((node_ / "door32.sys").string()) + " --door " +
                               Quote(door_.string()),
                           call, Hand::Socket);
    ASSERT_TRUE(caller.WaitFor("Handle: ")) << caller.Screen() << Errors();
    auto imported = std::filesystem::last_write_time(node_ / "PCEDOOR.DA1");
    ASSERT_EQ(kill(board, SIGTERM), 0);
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(BoardEnds(board), 0) << "the door's level, not a process the signal killed\n" << Errors();
    EXPECT_GT(std::filesystem::last_write_time(node_ / "PCEDOOR.DA1"), imported) << "written back at the door's end";
    std::string show = Show(1, node_);
    EXPECT_TRUE(show.find("MinutesLeft=45") != std::string::npos || show.find("MinutesLeft=44") != std::string::npos)
        << "with the live minutes\n" << show;
}

// Callers on four nodes at once, each node's drop file in a home of its own
// and its node from the file: every application whole in the shared log, each
// node's files its own, named by the node's last digit, the record holding
// the node up to 255 and 0 past it.
TEST_F(VarnollDoor, CallersOnFourNodesApplyAtOnceEachThroughALauncherOfItsOwn) {
    struct Node {
        int number;
        int digit;
        int recorded;
    };
    const Node nodes[] = {{1, 1, 1}, {10, 0, 10}, {255, 5, 255}, {300, 0, 0}};
    std::vector<std::unique_ptr<TelnetCaller>> callers;
    std::vector<pid_t> boards;
    for (const Node& node : nodes) {
        std::string number = std::to_string(node.number);
        std::filesystem::path home = dir_ / ("home" + number);
        std::filesystem::create_directories(home);
        std::vector<std::string> lines = kDoor32;
        lines[5] = "Caller " + number;
        lines[10] = number;
        std::ofstream(home / "door32.sys", std::ios::binary) << CrLf(lines);
        callers.push_back(std::make_unique<TelnetCaller>());
        int call = Call(*callers.back());
        ASSERT_GE(call, 0);
        boards.push_back(RunEntry(kLauncher + " " + Quote((home / "door32.sys").string()) + " --door " +
                                      Quote(door_.string()),
                                  call, Hand::Socket, "stderr" + number));
    }
    for (auto& caller : callers) ASSERT_TRUE(caller->WaitFor("Handle: ")) << caller->Screen();
    for (auto& caller : callers) {
        std::string typed;
        for (const std::string& answer : kFormAnswers) typed += answer + "\r";
        caller->Type(typed);
    }
    for (size_t i = 0; i < std::size(nodes); ++i) {
        std::string number = std::to_string(nodes[i].number);
        EXPECT_TRUE(callers[i]->WaitForHangUp()) << number;
        EXPECT_EQ(BoardEnds(boards[i]), 0) << Errors("stderr" + number);
        std::string show = Show(nodes[i].digit, dir_ / ("home" + number));
        EXPECT_NE(show.find("UserName=\"Caller " + number + "\""), std::string::npos) << show;
        EXPECT_NE(show.find("NodeNumber=" + std::to_string(nodes[i].recorded) + "\n"), std::string::npos) << show;
    }
    std::string check = Shell(VARNOLL_BINARY_DIR "/tools/varnoll-log check " + Quote((door_ / "APPLY.LOG").string()) +
                              "; echo status=$?");
    EXPECT_NE(check.find(": 4 whole applications, 0 torn\nstatus=0"), std::string::npos) << check;
}

TEST_F(VarnollDoor, FaultsBeforeTheDoorRunsSayWhatIsWrongAndWriteNothing) {
    std::ofstream(node_ / "door32.sys", std::ios::binary) << CrLf(kDoor32);
    std::ofstream(node_ / "bad.sys", std::ios::binary) << "2\r\n7\r\n";
    std::ofstream(node_ / "DOOR.SYS", std::ios::binary) << CrLf(DoorSys());
    std::vector<std::string> unopened = kDoor32;
    unopened[1] = "900";
    std::ofstream(node_ / "unopened.sys", std::ios::binary) << CrLf(unopened);
    const std::string drop = Quote((node_ / "door32.sys").string());
    struct Case {
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"", "the drop file is missing"},
        {drop + " --node 1000", "--node 1000: not a node from 0 to 999"},
        {drop + " --node", "--node: the value is missing"},
        {drop + " --colour red", "--colour: unknown option"},
        {drop + " " + drop, "one drop file only"},
        {Quote((node_ / "none.sys").string()), "cannot read"},
        {Quote((node_ / "bad.sys").string()), "line 3 is missing"},
        // Nothing is open as the handle the file names.
        {Quote((node_ / "unopened.sys").string()) + " --door " + Quote(door_.string()),
         "DOOR32.SYS line 2: descriptor 900 is not open"},
        {drop + " --door " + Quote((dir_ / "nowhere").string()), "cannot go to the door's folder"},
        {Quote((node_ / "unopened.sys").string()) + " --door " + Quote(door_.string()) + " --alias --node 3", "line 2"},
        {Quote((node_ / "DOOR.SYS").string()) + " --door " + Quote(door_.string()) + " --program " +
             Quote((dir_ / "nothing").string()),
         "cannot run"},
    };
    for (const Case& test : cases) {
        std::string output = Shell("cd " + Quote(dir_.string()) + " && " + kLauncher + " " + test.arguments +
                                   " </dev/null 2>&1; echo status=$?");
        size_t line = output.find("varnoll-door: ");
        EXPECT_NE(line, std::string::npos) << test.arguments << "\n" << output;
        EXPECT_NE(output.find(test.error, line), std::string::npos) << test.arguments << "\n" << output;
        EXPECT_TRUE(output.ends_with("status=1\n")) << test.arguments << "\n" << output;
    }
    for (const auto& entry : std::filesystem::directory_iterator(node_))
        EXPECT_TRUE(entry.path().extension() == ".sys" || entry.path().extension() == ".SYS") << entry.path();

    std::string help = Shell(kLauncher + " --help 2>/dev/null; echo status=$?");
    EXPECT_TRUE(help.starts_with("usage: varnoll-door DROPFILE")) << help;
    EXPECT_TRUE(help.ends_with("status=0\n")) << help;
}

}  // namespace
