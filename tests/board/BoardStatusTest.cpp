// `varnoll-board status` and `varnoll-attach` as the sysop runs them against
// the built board: callers on telnet (Debian's telnet in tmux and a socket), on
// the web and over SSH (Debian's ssh in tmux), each in another field of the form; another user turned away;
// no board, a killed board's socket and a second board in one home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/StatusProtocol.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/SshClient.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/TmuxWindows.h"
#include "fixtures/WebSocketCaller.h"

namespace {

// Runs the two programs through a shell, parses the table they print and compares it row by row
// with what the callers were made to do. RunCommand gives the output and the exit status, Rows
// turns the output into values, and StatusShowing repeats both until the fields match. Tests that
// list callers start the board first and connect the callers one after another, because the
// expected node numbers follow the order of the calls. The last test goes around the program and
// talks to the control socket itself.
const std::string kBoard = VARNOLL_BINARY_DIR "/varnoll-board";
const std::string kAttach = VARNOLL_BINARY_DIR "/varnoll-attach";

struct Ran {
    std::string output;  // standard output and error together
    int status = -1;
};

// The shell prints the exit status after the command's own output, and the last "exit=" is the one
// cut off, so the same word earlier in the output does no harm. For example "none\nexit=1\n"
// becomes the output "none\n" and the status 1.
Ran RunCommand(const std::string& command) {
    std::string output = Shell(command + " 2>&1; echo \"exit=$?\"");
    size_t at = output.rfind("exit=");
    return {output.substr(0, at), std::stoi(output.substr(at + 5))};
}

std::string StatusCommand(const std::filesystem::path& home) {
    return Quote(kBoard) + " status --home " + Quote(home.string());
}

// A node's row of the table: node, caller, line, address, minutes, field.
struct Row {
    std::string node, caller, line, address, minutes, field;
};

// A line counts as a row when its first word starts with a digit, which drops headings and error
// messages. Such output gives an empty list.
std::vector<Row> Rows(const std::string& table) {
    std::vector<Row> rows;
    for (const std::string& text : Lines(table)) {
        // The closing line, such as "4 of 5 nodes busy", starts with a digit too and would pass
        // for node 4.
        if (text.ends_with(" nodes busy")) continue;
        std::istringstream words(text);
        Row row;
        words >> row.node >> row.caller >> row.line >> row.address >> row.minutes;
        // A field's name may hold spaces, as in "What Are You Applying For", so it takes the rest
        // of the line. The padding before it is skipped first.
        std::getline(words >> std::ws, row.field);
        if (!row.node.empty() && std::isdigit((unsigned char)row.node[0])) rows.push_back(row);
    }
    return rows;
}

// The doors draw at their own pace: the status is asked again until the
// table shows what the callers did, or the patience is gone.
Ran StatusShowing(const std::string& command, const std::vector<std::string>& fields) {
    Ran ran;
    // A hundred tries with a pause of 100 ms wait about ten seconds, plus the time of the
    // commands. The last run is returned even when it never matched, so the test's own checks can
    // print it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        ran = RunCommand(command);
        std::vector<Row> rows = Rows(ran.output);
        // The sizes are compared first, which keeps the index valid in both lists. The fields must
        // be given in the order of the rows.
        bool all = rows.size() == fields.size();
        for (size_t i = 0; all && i < rows.size(); ++i) all = rows[i].field == fields[i];
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ran;
}

class BoardStatus : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    // Some tests pass this folder to Start as --home and others leave the option out, so it has to
    // be the folder a board uses in both cases.
    std::filesystem::path Home() const { return board_.DoorFolder() / "nodes"; }
    RunningBoard board_;
};

TEST_F(BoardStatus, EachCallerIsListedWithLineAddressAndTheFieldTheyAreIn) {
    if (!TmuxWindows::Installed() || Shell("command -v telnet").empty() || !SshClient::Installed())
        GTEST_SKIP() << "tmux, telnet or OpenSSH's client is not installed";
    // Port 0 lets the system pick a free one, which the fixture then reports. Five nodes for four
    // callers leave one idle for the count at the end.
    ASSERT_TRUE(board_.Start(5, {"--web", "127.0.0.1:0", "--ssh", "127.0.0.1:0"}));
    TmuxWindows tmux("varnoll-board-status");
    tmux.Open(0, "telnet 127.0.0.1 " + std::to_string(board_.Port()));
    // Waiting for the form makes sure this call has node 1 before the next one connects. WaitFor
    // returns the last picture either way, so the text is looked for again.
    ASSERT_NE(tmux.WaitFor(0, "HBD: [").find("HBD: ["), std::string::npos);
    tmux.TypeLine(0, "Joe");
    TelnetCaller second;
    ASSERT_TRUE(second.ConnectToForm(board_.Port(), "127.0.0.2"));
    // Two answers, Handle and Realname, leave this caller in Address.
    second.Type("Ann\rAnn Other\r");
    WebSocketCaller third;
    ASSERT_TRUE(third.Connect(board_.WebPort())) << third.Failure();
    ASSERT_TRUE(third.WaitFor("Handle"));
    SshClient ssh(board_.SshPort());
    // The -b option sets the address ssh calls from, which tells this row from the others. The
    // sleep keeps the window open when ssh ends, so its last words can still be seen.
    tmux.Open(2, "TERM=xterm-256color " + ssh.Command("alice", "-b 127.0.0.4") + "; sleep 30");
    ASSERT_NE(tmux.WaitFor(2, "HBD: [").find("HBD: ["), std::string::npos) << tmux.Picture(2);
    // Five answers move this caller on to the sixth field, the last one expected below.
    for (const char* answer : {"a", "b", "c", "d", "e"}) tmux.TypeLine(2, answer);

    Ran status = StatusShowing(StatusCommand(Home()), {"Realname", "Address", "Handle", "What Are You Applying For"});
    EXPECT_EQ(status.status, 0) << status.output;
    std::vector<Row> rows = Rows(status.output);
    ASSERT_EQ(rows.size(), 4u) << status.output;
    struct Expected {
        const char* node;
        const char* caller;
        const char* line;
        const char* from;
    } expected[] = {{"1", "Guest", "telnet", "127.0.0.1:"},
                    {"2", "Guest", "telnet", "127.0.0.2:"},
                    {"3", "Guest", "web", "127.0.0.1:"},
                    {"4", "alice", "ssh", "127.0.0.4:"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].node, expected[i].node) << status.output;
        EXPECT_EQ(rows[i].caller, expected[i].caller) << status.output;
        EXPECT_EQ(rows[i].line, expected[i].line) << status.output;
        EXPECT_TRUE(rows[i].address.starts_with(expected[i].from)) << status.output;
        EXPECT_EQ(rows[i].minutes, "0") << status.output;
    }
    EXPECT_NE(status.output.find("\n4 of 5 nodes busy\n"), std::string::npos) << status.output;

    // The same list from varnoll-attach, which wants a node; given one, it shows that door.
    Ran attach = RunCommand(Quote(kAttach) + " --door " + Quote(board_.DoorFolder().string()));
    EXPECT_EQ(attach.status, 2) << attach.output;
    EXPECT_EQ(Rows(attach.output).size(), 4u) << attach.output;
    EXPECT_NE(attach.output.find("varnoll-attach: give a node number or a socket path"), std::string::npos)
        << attach.output;
    // Node 2 is Ann's. Her Realname was typed after her Handle, so a picture with the first holds
    // the second as well.
    tmux.Open(3, Quote(kAttach) + " --home " + Quote(Home().string()) + " 2");
    std::string picture = tmux.WaitFor(3, "Realname: [Ann Other");
    EXPECT_NE(picture.find("Handle: [Ann"), std::string::npos) << picture;
}

TEST_F(BoardStatus, AnotherUserCannotReachTheSocketNorPassItsCredentialsCheck) {
    if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    if (Shell("command -v setpriv").empty()) GTEST_SKIP() << "setpriv (util-linux) is missing";
    ASSERT_TRUE(board_.Start(1));
    std::filesystem::path socket = board::ControlSocketPath(Home());
    struct stat folder {}, file {};
    ASSERT_EQ(stat(socket.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(stat(socket.c_str(), &file), 0);
    // The mask keeps the set-id and sticky bits in the comparison, so the modes must match
    // exactly.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);

    std::string nobody = "setpriv --reuid nobody --regid nogroup --clear-groups ";
    Ran stranger = RunCommand(nobody + StatusCommand(Home()));
    EXPECT_EQ(stranger.status, 1) << stranger.output;
    EXPECT_NE(stranger.output.find("Permission denied: only the board's own user may ask"), std::string::npos)
        << stranger.output;
    // One who may pass the files' modes still meets the board's check of who connected.
    std::string overriding = nobody + "--inh-caps +dac_override --ambient-caps +dac_override ";
    // The capability dac_override passes over file modes, and as an ambient one it survives the
    // start of a program by a user other than root. It has to be inheritable before it can be
    // ambient. The connection then succeeds, and the refusal comes from the board instead of the
    // file system.
    Ran past = RunCommand(overriding + StatusCommand(Home()));
    EXPECT_EQ(past.status, 1) << past.output;
    EXPECT_NE(past.output.find("the board refused: only the board's own user may ask"), std::string::npos)
        << past.output;
    EXPECT_EQ(RunCommand(StatusCommand(Home())).status, 0) << "the board's own user still may";
}

TEST_F(BoardStatus, NoBoardIsSaidPlainlyAndAKilledBoardsSocketIsTakenOver) {
    Ran none = RunCommand(StatusCommand(Home()));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output, "varnoll-board: no board is running in " + Home().string() + " (nothing listens at " +
                               board::ControlSocketPath(Home()).string() + ")\n");

    ASSERT_TRUE(board_.Start(1, {"--home", Home().string()}));
    // SIGKILL leaves the board no chance to remove its socket. Wait returns once it is gone, so
    // nobody listens there when the status is asked.
    board_.Signal(SIGKILL);
    board_.Wait();
    ASSERT_TRUE(std::filesystem::is_socket(board::ControlSocketPath(Home()))) << "the killed board left it";
    Ran left = RunCommand(StatusCommand(Home()));
    EXPECT_EQ(left.status, 1);
    EXPECT_NE(left.output.find("no board is running in"), std::string::npos) << left.output;

    RunningBoard next;
    // The killed board had one node and this one has two, so "0 of 2" below can come from the new
    // board only.
    ASSERT_TRUE(next.Start(2, {"--home", Home().string()}));
    Ran listed = RunCommand(StatusCommand(Home()));
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("0 of 2 nodes busy"), std::string::npos) << listed.output;

    RunningBoard second;
    // This comes before Start so that the reason for the refusal can be read among the log lines.
    second.ErrorsInLog();
    EXPECT_FALSE(second.Start(1, {"--home", Home().string()}));
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.LinesSoFar().back().find("another board runs in " + Home().string()), std::string::npos);
    EXPECT_EQ(RunCommand(StatusCommand(Home())).status, 0) << "the running board kept its socket";

    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(board::ControlSocketPath(Home()))) << "a board that stops takes it away";
    // Status 2 stands for a wrong command line, while 1 above means that no board answered.
    EXPECT_EQ(RunCommand(Quote(kBoard) + " status").status, 2) << "no home named";
}

// A door that no longer runs cannot show its screen: its field is unread,
// and the others' are read all the same, a few doors at a time.
TEST_F(BoardStatus, AStoppedDoorIsShownUnreadAndHoldsUpNoOtherNode) {
    // All twelve calls come from one address, so the limit for an address is raised to match.
    constexpr int kNodes = 12;
    ASSERT_TRUE(board_.Start(kNodes, {"--calls-per-address", std::to_string(kNodes)}));
    std::vector<std::unique_ptr<TelnetCaller>> callers;
    for (int i = 0; i < kNodes; ++i) {
        callers.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(callers.back()->ConnectToForm(board_.Port()));
    }
    callers.back()->Type("Ann\r");
    std::vector<std::string> fields(kNodes, "Handle");
    fields.back() = "Realname";
    // Every door has to show its field before one is stopped. Otherwise a slow door could be
    // mistaken for an effect of the stop.
    ASSERT_EQ(StatusShowing(StatusCommand(Home()), fields).status, 0);
    pid_t stopped = -1;
    for (pid_t door : board_.Doors())
        if (RunningBoard::DoorSetting(door, "PC_NODE") == "1") stopped = door;
    // This must hold before the signal is sent: kill with -1 would stop every process this user
    // may signal.
    ASSERT_GT(stopped, 0);
    kill(stopped, SIGSTOP);
    Ran status = RunCommand(StatusCommand(Home()));
    // The door goes on before anything is checked, so a failed check cannot leave it stopped.
    kill(stopped, SIGCONT);
    EXPECT_EQ(status.status, 0) << status.output;
    fields.front() = "?";
    std::vector<Row> rows = Rows(status.output);
    ASSERT_EQ(rows.size(), size_t(kNodes)) << status.output;
    for (int i = 0; i < kNodes; ++i) EXPECT_EQ(rows[size_t(i)].field, fields[size_t(i)]) << status.output;
}

// Clients that say nothing or too much hold no place for long, and are
// never more than a few at once.
TEST_F(BoardStatus, SilentAndLongWindedClientsDoNotStallTheStatus) {
    ASSERT_TRUE(board_.Start(1));
    std::string path = board::ControlSocketPath(Home()).string();
    auto connectTo = [&path] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The extra byte is the closing zero. The path must fit into sun_path together with it.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return client;
    };
    // Collects what arrives until the other end closes or ten seconds pass without data, then
    // closes the socket, which the caller may not use again.
    auto answer = [](int client) {
        timeval patience{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::string bytes;
        char buffer[512];
        for (ssize_t count; (count = recv(client, buffer, sizeof buffer, 0)) > 0;) bytes.append(buffer, size_t(count));
        close(client);
        return bytes;
    };
    int longWinded = connectTo();
    std::string words(200, 'x');
    // MSG_NOSIGNAL turns a connection closed early into a failed send instead of a SIGPIPE that
    // would end the test program.
    ASSERT_EQ(send(longWinded, words.data(), words.size(), MSG_NOSIGNAL), ssize_t(words.size()));
    EXPECT_EQ(answer(longWinded), "error\tthe request is too long\n");

    std::vector<int> silent;
    // Four silent clients take up every place, so the status command, as the fifth, is turned
    // away. Once they are let go it is answered again.
    for (int i = 0; i < 4; ++i) silent.push_back(connectTo());
    EXPECT_NE(RunCommand(StatusCommand(Home())).output.find("busy with other clients"), std::string::npos);
    for (int client : silent) EXPECT_EQ(answer(client), "") << "closed without an answer";
    Ran after = RunCommand(StatusCommand(Home()));
    EXPECT_EQ(after.status, 0) << after.output;
}

}  // namespace
