// A board with more nodes than the door information record's byte can
// number: nodes 1 to 299 held by callers whose program only waits for their
// hang-up, so that a real door runs for a caller on node 300. Every node's
// home, node files and number are its own, and the log and the door know the
// whole number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DoorCrowd.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/LoopbackSocket.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

const std::string kDoor = VARNOLL_BINARY_DIR "/varnoll";
const std::string kNodefile = VARNOLL_BINARY_DIR "/tools/nodefile";
constexpr int kNodes = 300;

// The board's program for every node: below the last node, socat reads the
// caller's socket until the caller hangs up, which costs far less than the
// stand-in PC of a door; on the last node it is the door.
std::filesystem::path WriteHoldingProgram(const std::filesystem::path& folder) {
    std::filesystem::path program = folder / "hold-or-door";
    std::ofstream(program) << "#!/bin/sh\n"
                              "if [ \"$PC_NODE\" -lt "
                           << kNodes
                           << " ]; then\n"
                              "    socket=${PC_COM1#*:fd:}\n"
                              "    exec socat -u \"FD:${socket%%,*}\" OPEN:/dev/null\n"
                              "fi\n"
                              "exec "
                           << Quote(kDoor) << " \"$@\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// The board's children on a node (the node-file tool it runs has none).
size_t NodesTaken(const RunningBoard& board) {
    size_t taken = 0;
    for (pid_t pid : board.Doors()) taken += !RunningBoard::DoorSetting(pid, "PC_NODE").empty();
    return taken;
}

bool WaitForNodesTaken(const RunningBoard& board, size_t count) {
    for (int tries = 0; tries < 600; ++tries) {
        if (NodesTaken(board) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitForNode(const RunningBoard& board, const std::string& node) {
    for (int tries = 0; tries < 200; ++tries) {
        for (pid_t pid : board.Doors())
            if (RunningBoard::DoorSetting(pid, "PC_NODE") == node) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The files in a node's home, by name.
std::set<std::string> FilesIn(const std::filesystem::path& home) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home)) names.insert(entry.path().filename().string());
    return names;
}

TEST(ManyNodes, ACallerPastNode255GetsItsWholeNumberAndEveryNodeItsOwnFiles) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    if (Shell("command -v socat").empty()) GTEST_SKIP() << "socat is not installed";
    RunningBoard board;
    std::filesystem::path program = WriteHoldingProgram(board.DoorFolder());
    const std::string most = std::to_string(kNodes);
    ASSERT_TRUE(board.Start(kNodes, {"--program", program.string(), "--calls-per-address", most,
                                     "--connections-per-address", most}));

    // Each holder sends a byte, so the board does not take it for a silent call.
    std::vector<int> holders;
    for (int node = 1; node < kNodes; ++node) {
        holders.push_back(ConnectToLoopback(board.Port()));
        ASSERT_GE(holders.back(), 0) << "holder for node " << node;
        ASSERT_EQ(write(holders.back(), "x", 1), 1);
    }
    // Every holder on its node before the caller, whose telnet opening may end sooner than theirs.
    ASSERT_TRUE(WaitForNodesTaken(board, kNodes - 1)) << NodesTaken(board) << " nodes held";

    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board.Port()));
    const std::filesystem::path home = board.NodeHome(kNodes);
    pid_t door = -1;
    for (pid_t pid : board.Doors())
        if (RunningBoard::DoorSetting(pid, "PC_NODE") == most) door = pid;
    ASSERT_GT(door, 0) << "no door runs with PC_NODE=" << kNodes;
    EXPECT_EQ(RunningBoard::DoorSetting(door, "PC_MONITOR"), (home / "monitor.sock").string());
    EXPECT_TRUE(std::filesystem::is_socket(home / "monitor.sock"));
    EXPECT_NE(FileBytes("/proc/" + std::to_string(door) + "/cmdline").find(std::string("-N0\0", 4)),
              std::string::npos);

    // Each node's home holds its own two files under its last digit, and the
    // record's byte its number up to 255, 0 past it.
    struct Case {
        int node;
        std::string digit;
        std::string recorded;
    };
    for (const Case& test : {Case{9, "9", "9"}, Case{10, "0", "10"}, Case{99, "9", "99"}, Case{100, "0", "100"},
                             Case{255, "5", "255"}, Case{256, "6", "0"}, Case{299, "9", "0"}, Case{300, "0", "0"}}) {
        std::filesystem::path nodeHome = board.NodeHome(test.node);
        std::set<std::string> expected{"PCEDOOR.DA" + test.digit, "EXPRESS.CF" + test.digit};
        if (test.node == kNodes) expected.insert("monitor.sock");
        EXPECT_EQ(FilesIn(nodeHome), expected) << "node " << test.node;
        struct stat status {};
        ASSERT_EQ(stat(nodeHome.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << "node " << test.node;
        std::string show = Shell(kNodefile + " show --node " + test.digit + " --dir " + Quote(nodeHome.string()));
        EXPECT_NE(show.find("NodeNumber=" + test.recorded + "\n"), std::string::npos) << "node " << test.node << "\n"
                                                                                     << show;
    }

    FormAnswers answers = CrowdAnswers(kNodes);
    for (const std::string& answer : answers) caller.Type(answer + "\r");
    ASSERT_TRUE(caller.WaitForHangUp());
    std::string line = board.LineWith("node " + most + " ");
    EXPECT_NE(line.find("error level 0 after"), std::string::npos) << line;
    LogWalk walk = WalkLog(FileBytes(board.DoorFolder() / "APPLY.LOG"), "",
                           {ExpectedEntryText(answers, "the Varnoll Demo Board")});
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.times, std::vector<int>{1});

    // A node freed by its caller's hang-up is the lowest free one again.
    close(holders[255 - 1]);
    ASSERT_NE(board.LineWith("node 255 "), "");
    int next = ConnectToLoopback(board.Port());
    ASSERT_EQ(write(next, "x", 1), 1);
    EXPECT_TRUE(WaitForNode(board, "255"));
    close(next);
    for (int holder : holders) close(holder);
}

// What the limits leave out is said once, at start: a descriptor limit that
// holds fewer calls than there are nodes (the board keeps 32 for itself and 36
// for the status socket), and homes too deep for a monitor
// socket from the nodes whose longer numbers make the path too long.
TEST(ManyNodes, TheLogSaysAtStartWhatTheBoardsLimitsLeaveOut) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    {
        RunningBoard board;
        board.LimitDescriptors(200);
        ASSERT_TRUE(board.Start(kNodes));
        std::string warned;
        for (const std::string& line : board.LinesSoFar())
            if (line.find("descriptors") != std::string::npos) warned = line;
        EXPECT_NE(warned.find("only 200 descriptors (ulimit -n): calls on 132 of the 300 nodes at once; 368 hold"),
                  std::string::npos)
            << warned;
    }
    RunningBoard board;
    // A home whose node 99 socket just fits: nodes 100 on are left without one.
    std::filesystem::path home = board.DoorFolder();
    std::string tail = "/99/monitor.sock";
    home /= std::string(107 - tail.size() - home.string().size() - 1, 'h');
    ASSERT_EQ((home / "99" / "monitor.sock").string().size(), 107u);
    ASSERT_TRUE(board.Start(kNodes, {"--home", home.string()}));
    std::string warned;
    for (const std::string& line : board.LinesSoFar())
        if (line.find("monitor socket") != std::string::npos) warned = line;
    EXPECT_NE(warned.find("no monitor socket for nodes 100 to 300: " + (home / "100" / "monitor.sock").string() +
                          " is longer than the 107 bytes"),
              std::string::npos)
        << warned;
}

}  // namespace
