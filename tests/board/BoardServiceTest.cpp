// build/varnoll-board as a service: its configuration file, --check, SIGHUP,
// the systemd units, sockets passed by socket activation, the service
// manager's notifications and the journal's priorities.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/LoopbackListener.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

namespace fs = std::filesystem;

const std::string kBoard = VARNOLL_BINARY_DIR "/varnoll-board";
constexpr char kDemoGroup[] = "the Varnoll Demo Board";  // the demo's VARNOLL.CFG, line 9

bool Installed(const std::string& program) { return !Shell("command -v " + program).empty(); }

// What the web port answers to a plain GET of the page.
std::string FirstLineOfPage(uint16_t port) {
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (send(client, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[256];
            pollfd wait{client, POLLIN, 0};
            if (poll(&wait, 1, 10'000) > 0)
                if (ssize_t got = recv(client, buffer, sizeof buffer, 0); got > 0) answer.assign(buffer, size_t(got));
        }
    }
    close(client);
    return answer.substr(0, answer.find("\r\n"));
}

// The door's environment, one variable a line.
std::string EnvironmentOf(pid_t pid) {
    std::string text = FileBytes("/proc/" + std::to_string(pid) + "/environ");
    std::replace(text.begin(), text.end(), '\0', '\n');
    return "\n" + text;
}

class BoardService : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path path = board_.DoorFolder().parent_path() / name;
        std::ofstream(path) << text;
        return path;
    }
    // Every caller applies with the seventeen answers, and the log holds them whole.
    void ExpectWholeApplication(TelnetCaller& caller) {
        for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
        EXPECT_TRUE(caller.WaitForHangUp());
        EXPECT_NE(board_.LineWith("node 1 127.0.0.1:"), "");
        FormAnswers answers;
        std::copy(kFormAnswers.begin(), kFormAnswers.end(), answers.begin());
        std::string log = FileBytes(board_.DoorFolder() / "APPLY.LOG");
        LogWalk walk = WalkLog(log, "", {ExpectedEntryText(answers, kDemoGroup)});
        EXPECT_EQ(walk.fault, "") << log;
        ASSERT_EQ(walk.times.size(), 1u) << log;
        EXPECT_EQ(walk.times[0], 1) << log;
    }
    RunningBoard board_;
};

// --check reads the file and the flags as the start does, says why a
// configuration is refused with the file's name and line, and binds nothing:
// the port it names is held by the test all along.
TEST_F(BoardService, CheckValidatesTheFileAndTheFlagsWithoutStarting) {
    uint16_t held = 0;
    int holder = ListenOnLoopback(held);
    ASSERT_GE(holder, 0);
    const std::string demo = VARNOLL_SOURCE_DIR "/demo";
    fs::path deny = Write("deny.txt", "192.0.2.0/24\n");
    const std::string root = geteuid() == 0 ? " --allow-root" : "";
    struct Case {
        std::string file;
        std::string flags;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"# the demo board\ndoor = " + demo + "\nnodes = 2\ntelnet = 127.0.0.1:" + std::to_string(held) + "\n", root,
         0, "the settings are good"},
        {"door = " + demo + "\nnodes = 2\n\ncolour = red\n", root, 2, "board.conf:4: colour: unknown key"},
        {"door = " + demo + "\n# many\nnodes = 1000\n", root, 2, "board.conf:3: nodes = 1000: not a number from 1 to 999"},
        {"door = " + demo + "\nnodes 2\n", root, 2, "board.conf:2: nodes 2: not key = value"},
        {"door = " + demo + "\nconfig = other.conf\n", root, 2, "board.conf:2: config: unknown key"},
        {"door = " + demo + "\nnodes = 2\nallow-root = maybe\n", "", 2, "allow-root = maybe: yes or no"},
        // The flags win over the file.
        {"door = " + demo + "\nnodes = 2\ntelnet = 0\ndeny = /nonexistent\n", root + " --deny " + deny.string(), 0,
         "the settings are good"},
        {"door = " + demo + "\nnodes = 2\ntelnet = 0\ndeny = /nonexistent\n", root, 2, "--deny /nonexistent: No such"},
        {"door = /nonexistent\nnodes = 2\ntelnet = 0\n", root + " --door " + demo, 0, "the settings are good"},
        // The example the README points to, on this machine's door folder.
        {FileBytes(VARNOLL_SOURCE_DIR "/dist/systemd/board.conf"), root + " --door " + demo + " --telnet 0", 0,
         "the settings are good"},
    };
    for (const Case& test : cases) {
        fs::path file = Write("board.conf", test.file);
        std::string output =
            Shell(kBoard + " --config " + Quote(file.string()) + test.flags + " --check 2>&1; echo status=$?");
        EXPECT_NE(output.find(test.says), std::string::npos) << test.file << test.flags << ":\n" << output;
        EXPECT_TRUE(output.ends_with("status=" + std::to_string(test.status) + "\n")) << test.file << ":\n" << output;
    }
    std::string missing = Shell(kBoard + " --config /nonexistent.conf --check 2>&1; echo status=$?");
    EXPECT_EQ(missing, "varnoll-board: /nonexistent.conf: No such file or directory\nstatus=2\n");
    close(holder);
}

// Doors run as the board's user: as root it refuses to start without --allow-root.
TEST_F(BoardService, RunningAsRootIsRefusedUnlessAllowed) {
    if (geteuid() != 0) GTEST_SKIP() << "the refusal needs the test to run as root";
    std::string output =
        Shell(kBoard + " --door " VARNOLL_SOURCE_DIR "/demo --nodes 1 --telnet 0 2>&1; echo status=$?");
    EXPECT_EQ(output,
              "varnoll-board: running as root, so every door would: run the board as a user of its own, or give "
              "--allow-root\nstatus=2\n");
}

// SIGHUP applies a changed limit to the calls that come next, says what only
// a restart takes, and a file that no longer reads leaves everything as it was.
TEST_F(BoardService, HangUpAppliesTheLimitsAndKeepsAFileThatNoLongerReads) {
    fs::path config = Write("board.conf", "calls-per-address = 1\nsilent-call = 30\n");
    ASSERT_TRUE(board_.Start(3, {"--config", config.string()}));
    TelnetCaller first, turnedAway;
    ASSERT_TRUE(first.ConnectToForm(board_.Port()));
    ASSERT_TRUE(turnedAway.Connect(board_.Port()));
    EXPECT_TRUE(turnedAway.WaitForHangUp());
    EXPECT_NE(turnedAway.Screen().find("Too many calls"), std::string::npos) << turnedAway.Screen();

    fs::path elsewhere = board_.DoorFolder().parent_path() / "elsewhere";
    Write("board.conf", "calls-per-address = 2\nsilent-call = 30\nhome = " + elsewhere.string() + "\n");
    board_.Signal(SIGHUP);
    std::string reread = board_.LineWith("configuration re-read");
    EXPECT_NE(reread.find("board.conf: applied calls-per-address; home changed, which takes a restart"),
              std::string::npos)
        << reread;
    TelnetCaller second;
    EXPECT_TRUE(second.ConnectToForm(board_.Port())) << second.Screen();
    EXPECT_TRUE(fs::exists(board_.NodeHome(2))) << "the nodes keep the home they started with";

    Write("board.conf", "calls-per-address = 3\nsilent-call = lots\n");
    board_.Signal(SIGHUP);
    std::string kept = board_.LineWith("configuration kept as it was");
    EXPECT_NE(kept.find("board.conf:2: silent-call = lots: not a number from 1 to 600"), std::string::npos) << kept;
    TelnetCaller third;
    ASSERT_TRUE(third.Connect(board_.Port()));
    EXPECT_TRUE(third.WaitForHangUp()) << "two calls from one address are still the most";
    EXPECT_NE(third.Screen().find("Too many calls"), std::string::npos) << third.Screen();

    Write("board.conf", "calls-per-address = 2\nsilent-call = 30\nhome = " + elsewhere.string() + "\n");
    board_.Signal(SIGHUP);
    EXPECT_NE(board_.LineWith("configuration re-read").find(": home changed, which takes a restart"),
              std::string::npos)
        << "what waits for a restart is said again";
}

// The units as the repository holds them, pointed at this machine's board,
// a user and folders that exist here.
TEST_F(BoardService, TheUnitsPassSystemdAnalyzeVerify) {
    if (!Installed("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    fs::path units = board_.DoorFolder().parent_path() / "units";
    fs::create_directories(units);
    std::string user = Shell("id -un");
    user.pop_back();
    std::string group = Shell("id -gn");
    group.pop_back();
    const char* names[] = {"varnoll-board.service", "varnoll-board-telnet.socket", "varnoll-board-web.socket",
                           "varnoll-board-ssh.socket"};
    std::string list;
    for (const char* name : names) {
        std::string text = FileBytes(fs::path(VARNOLL_SOURCE_DIR "/dist/systemd") / name);
        ASSERT_FALSE(text.empty()) << name;
        auto replace = [&](const std::string& from, const std::string& to) {
            for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
        };
        replace("/opt/varnoll/build/varnoll-board", kBoard);
        replace("/var/lib/varnoll", board_.DoorFolder().parent_path().string());
        replace("User=varnoll", "User=" + user);
        replace("Group=varnoll", "Group=" + group);
        std::ofstream(units / name) << text;
        list += " " + Quote((units / name).string());
    }
    std::string output =
        Shell("cd " + Quote(units.string()) + " && systemd-analyze verify" + list + " 2>&1; echo status=$?");
    EXPECT_EQ(output, "status=0\n");
}

// systemd-socket-activate takes the test's own listening sockets, names them
// telnet and web, waits for the first caller and execs the board with them:
// the board needs no --telnet or --web, the caller applies, and the door
// sees neither LISTEN_* nor the notify socket.
TEST_F(BoardService, ATelnetCallerAppliesThroughSocketsThatSystemdSocketActivatePassed) {
    if (!Installed("systemd-socket-activate")) GTEST_SKIP() << "systemd-socket-activate is not installed";
    uint16_t telnetPort = 0, webPort = 0;
    int telnet = ListenOnLoopback(telnetPort);
    int web = ListenOnLoopback(webPort);
    ASSERT_GE(telnet, 0);
    ASSERT_GE(web, 0);
    board_.PassSockets({{"telnet", telnet}, {"web", web}});
    board_.RunThrough({"systemd-socket-activate", "--fdname=telnet:web"});
    board_.SetEnvironment("NOTIFY_SOCKET=/nonexistent/notify");
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(telnetPort));
    ASSERT_TRUE(board_.Start(1, {}, RunningBoard::Telnet::None));
    close(telnet);
    close(web);
    EXPECT_EQ(board_.Port(), telnetPort);
    EXPECT_EQ(board_.WebPort(), webPort);
    ASSERT_TRUE(caller.WaitFor("Handle: ")) << caller.Screen();
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 1u);
    std::string environment = EnvironmentOf(doors[0]);
    for (const char* variable : {"\nLISTEN_PID=", "\nLISTEN_FDS=", "\nLISTEN_FDNAMES=", "\nNOTIFY_SOCKET="})
        EXPECT_EQ(environment.find(variable), std::string::npos) << variable;
    EXPECT_NE(environment.find("\nPC_NODE=1"), std::string::npos);
    EXPECT_EQ(FirstLineOfPage(webPort), "HTTP/1.1 200 OK");
    ExpectWholeApplication(caller);
}

// A passed web socket takes its share of the descriptors as --web does.
TEST_F(BoardService, APassedWebSocketGetsWhatTheNodesLeaveOfTheDescriptors) {
    uint16_t port = 0;
    int web = ListenOnLoopback(port);
    ASSERT_GE(web, 0);
    board_.PassSockets({{"web", web}});
    board_.LimitDescriptors(128);
    ASSERT_TRUE(board_.Start(1, {}, RunningBoard::Telnet::None));
    close(web);
    EXPECT_EQ(board_.WebPort(), port);
    EXPECT_NE(board_.LinesSoFar().front().find("board web connections limited to 57: only 128 descriptors"),
              std::string::npos)
        << board_.LinesSoFar().front();
}

TEST_F(BoardService, APassedSocketUnderAnUnknownNameIsRefusedWithALine) {
    uint16_t port = 0;
    int gopher = ListenOnLoopback(port);
    ASSERT_GE(gopher, 0);
    board_.PassSockets({{"gopher", gopher}});
    board_.ErrorsInLog();
    EXPECT_FALSE(board_.Start(1, {}, RunningBoard::Telnet::None));
    close(gopher);
    EXPECT_EQ(board_.Wait(), 2);
    ASSERT_FALSE(board_.LinesSoFar().empty());
    EXPECT_EQ(board_.LinesSoFar().back(),
              "varnoll-board: the passed socket 3 (gopher): not a name the board listens under "
              "(FileDescriptorName=telnet, web or ssh)");
}

// A notify socket the test made hears READY=1 once the board listens and
// STOPPING=1 at its stop; to the journal, every log line has its priority.
TEST_F(BoardService, TheServiceManagerHearsReadyAndStoppingAndTheJournalGetsPriorities) {
    fs::path path = board_.DoorFolder().parent_path() / "notify.sock";
    int notify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto message = [&] {
        char buffer[1024];
        pollfd wait{notify, POLLIN, 0};
        if (poll(&wait, 1, 10'000) <= 0) return std::string();
        ssize_t got = recv(notify, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    };
    board_.SetEnvironment("NOTIFY_SOCKET=" + path.string());
    board_.LogAsJournal();
    ASSERT_TRUE(board_.Start(1));
    std::string ready = message();
    EXPECT_TRUE(ready.starts_with("READY=1\nSTATUS=1 nodes, door ")) << ready;
    EXPECT_TRUE(board_.LinesSoFar().back().starts_with("<6>")) << board_.LinesSoFar().back();
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    EXPECT_EQ(EnvironmentOf(board_.Doors().at(0)).find("\nNOTIFY_SOCKET="), std::string::npos);
    TelnetCaller busy;
    ASSERT_TRUE(busy.Connect(board_.Port(), "127.0.0.2"));
    EXPECT_TRUE(board_.LineWith("busy 127.0.0.2").starts_with("<5>"));
    board_.Signal(SIGTERM);
    EXPECT_EQ(message(), "STOPPING=1");
    EXPECT_EQ(board_.Wait(), 0);
    for (const std::string& line : board_.LinesSoFar()) EXPECT_EQ(line.front(), '<') << line;
    close(notify);
}

}  // namespace
