// The built door on its own standard input and output (PC_COM1=stdio) as
// boards and sysops start it: a socket handed over inetd style by
// systemd-socket-activate with Debian's telnet as the caller, socat's EXEC on
// a socket pair and on a pty, and the test's own pipes, socket and pty, ended
// every way a door ends, with the streams' flags and modes checked after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DemoCopy.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/LoopbackListener.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kNormalEnd = 0;
constexpr int kStopLevel = 0;   // a stop signal ends the door as a sysop's hang-up
constexpr int kNoCarrier = 99;  // the caller hung up
constexpr auto kPatience = std::chrono::seconds(20);
constexpr int kCallersAtOnce = 8;
constexpr char kDemoGroup[] = "the Varnoll Demo Board";  // the demo's VARNOLL.CFG, line 9

bool Installed(const std::string& program) { return !Shell("command -v " + program).empty(); }

std::string Typed() {
    std::string typed;
    for (const std::string& answer : kFormAnswers) typed += answer + "\r";
    return typed;
}

// The exit status, or 128 + the signal; -1 when the process is still there
// after the patience.
int WaitForExit(pid_t child) {
    for (auto until = Clock::now() + kPatience; Clock::now() < until;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// A copy of the demo door whose node files say remote on COM1; every program
// runs in it, its standard error in a file.
class StdioDoor : public testing::Test {
protected:
    void SetUp() override {
        door_ = VARNOLL_BINARY_DIR "/varnoll";
        std::string nodefile = VARNOLL_BINARY_DIR "/tools/nodefile";
        if (!fs::exists(door_) || !fs::exists(nodefile)) GTEST_SKIP() << "the door and nodefile are not built";
        std::string pattern = (fs::temp_directory_path() / "varnoll-stdio-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder_ = fs::path(pattern) / "DEMO";
        CopyDemoDoor(folder_);
        std::string write = nodefile + " write --node 0 --dir " + Quote(folder_.string()) +
                            " UserName='Joe Caller' MinutesLeft=60 AnsiGraphics=1 LocalLogin=0 ComPort=1";
        ASSERT_EQ(std::system(write.c_str()), 0);
    }
    void TearDown() override {
        for (pid_t child : children_) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (!tmux_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_.parent_path(), ignored);
    }

    // PROGRAM run in the door's folder with the environment given, standard
    // input and output on the descriptors given (-1: the test's own).
    pid_t Start(const std::vector<std::string>& program, const std::vector<std::string>& environment,
                int input = -1, int output = -1, int extra = -1, bool controllingTerminal = false) {
        pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(folder_.c_str()) != 0) _exit(126);
            // A session of its own on the terminal: its hang-up sends SIGHUP too.
            if (controllingTerminal && (::setsid() < 0 || ::ioctl(input, TIOCSCTTY, 0) != 0)) _exit(125);
            int errors = ::open((folder_ / "STDERR.TXT").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(errors, STDERR_FILENO);
            if (input >= 0) ::dup2(input, STDIN_FILENO);
            if (output >= 0) ::dup2(output, STDOUT_FILENO);
            // A listening socket handed down; dup2 onto itself would leave close-on-exec set.
            if (extra >= 0) ::dup2(extra, 3);
            if (extra >= 0) ::fcntl(3, F_SETFD, 0);
            for (const std::string& setting : environment) ::putenv(::strdup(setting.c_str()));
            if (extra >= 0) ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& word : program) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            _exit(127);
        }
        children_.push_back(child);
        return child;
    }
    int Ended(pid_t child) {
        int status = WaitForExit(child);
        if (status >= 0) std::erase(children_, child);
        return status;
    }
    std::string Errors() const { return FileBytes(folder_ / "STDERR.TXT"); }
    void WaitForErrors(const std::string& text) const {
        for (auto until = Clock::now() + kPatience; Errors().find(text) == std::string::npos && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The log holds the applications whole, each as typed, and each door's spacer lines.
    void ExpectWholeApplications(int count) const {
        FormAnswers answers;
        std::copy(kFormAnswers.begin(), kFormAnswers.end(), answers.begin());
        std::string log = FileBytes(folder_ / "APPLY.LOG");
        LogWalk walk = WalkLog(log, "", {ExpectedEntryText(answers, kDemoGroup)});
        EXPECT_EQ(walk.fault, "") << log;
        ASSERT_EQ(walk.times.size(), 1u);
        EXPECT_EQ(walk.times[0], count) << log;
        EXPECT_EQ(walk.spacers, size_t(count)) << "one door for each";
    }

    std::string Tmux(const std::string& arguments) const { return "tmux -u -L " + tmux_ + " -f /dev/null " + arguments; }
    bool WaitForScreen(const std::string& text) const {
        for (auto until = Clock::now() + kPatience; Clock::now() < until;) {
            if (Shell(Tmux("capture-pane -p")).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    std::string door_;
    std::string tmux_;
    fs::path folder_;
    std::vector<pid_t> children_;
};

// systemd-socket-activate takes the test's own listening socket (LISTEN_FDS),
// so no port is picked and given up first; it passes only the environment its
// -E options name.
TEST_F(StdioDoor, ATelnetCallerAppliesThroughSystemdSocketActivateInInetdStyle) {
    for (const char* program : {"systemd-socket-activate", "telnet", "tmux"})
        if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    uint16_t port = 0;
    int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    pid_t activator = Start({"systemd-socket-activate", "--inetd", "--accept", "-E", "PC_COM1=stdio,utf8=auto", "-E",
                             "PC_DRIVE_C=.", door_},
                            {"LISTEN_FDS=1"}, -1, -1, listener);
    ::close(listener);
    tmux_ = "varnoll-stdio-" + std::to_string(::getpid());
    std::string caller = "telnet 127.0.0.1 " + std::to_string(port) + "; echo CALLER-DONE; sleep 60";
    Shell(Tmux("new-session -d -x 80 -y 30 " + Quote("sh -c " + Quote(caller))));
    ASSERT_TRUE(WaitForScreen("Handle:")) << Shell(Tmux("capture-pane -p")) << Errors();
    for (const std::string& answer : kFormAnswers) {
        Shell(Tmux("send-keys -l " + Quote(answer)));
        Shell(Tmux("send-keys Enter"));
    }
    EXPECT_TRUE(WaitForScreen("Connection closed by foreign host.")) << Shell(Tmux("capture-pane -p"));
    ExpectWholeApplications(1);
    // The door may still be writing its node files back when the caller sees the line close.
    WaitForErrors("died with code");
    EXPECT_NE(Errors().find("died with code " + std::to_string(kNormalEnd) + "\n"), std::string::npos) << Errors();
    ::kill(activator, SIGTERM);
    EXPECT_GE(Ended(activator), 0);
}

// socat's EXEC hands each caller to a door of its own, on a socket pair or on
// a pty it leaves in its own (cooked) modes: the door makes it raw itself, or
// the caller's Enter would reach it as a line feed. The doors' standard error
// is socat's, where a lost caller's door says so.
TEST_F(StdioDoor, CallersApplyThroughSocatExecOnASocketPairAndOnAPty) {
    if (!Installed("socat")) GTEST_SKIP() << "socat is not installed";
    for (const char* stream : {"", ",pty"}) {
        SCOPED_TRACE(std::string("EXEC") + stream);
        fs::remove(folder_ / "APPLY.LOG");
        fs::remove(folder_ / "STDERR.TXT");
        pid_t socat = Start({"socat", "-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                             "EXEC:" + door_ + std::string(stream)},
                            {"PC_COM1=stdio,utf8=auto", "PC_DRIVE_C=."});
        uint16_t port = WaitForListeningPort([&] { return Errors(); }, "listening on AF=2 127.0.0.1:");
        ASSERT_NE(port, 0) << Errors();
        // Callers at once, each with a door of its own, all typing at the same moment.
        std::vector<std::unique_ptr<TelnetCaller>> callers;
        for (int n = 0; n < kCallersAtOnce; ++n) {
            callers.push_back(std::make_unique<TelnetCaller>());
            ASSERT_TRUE(callers.back()->ConnectToForm(port)) << callers.back()->Screen() << Errors();
        }
        for (const auto& caller : callers) caller->Type(Typed());
        for (const auto& caller : callers) {
            EXPECT_TRUE(caller->WaitFor("Thanks for applying")) << caller->Screen();
            EXPECT_TRUE(caller->WaitForHangUp());
        }
        ExpectWholeApplications(kCallersAtOnce);
        // The applicants' doors are gone; one more caller hangs up mid-form.
        TelnetCaller second;
        ASSERT_TRUE(second.ConnectToForm(port)) << Errors();
        second.Type("Joe");
        second.HangUp();
        const std::string noCarrier = "No carrier..., Exiting with error level " + std::to_string(kNoCarrier);
        WaitForErrors(noCarrier);
        EXPECT_EQ(Count(Errors(), noCarrier), 1u) << "the last caller's door alone lost its caller\n" << Errors();
        ::kill(socat, SIGTERM);
        EXPECT_GE(Ended(socat), 0);
    }
}

// The door's standard input and output on one kind of stream, and the
// caller's end of it, read without blocking. The test keeps the door's ends
// open too: it shares their open file descriptions with the door. All close
// on exec: only the door's ends reach the door, as its 0 and 1.
struct Streams {
    int doorInput = -1, doorOutput = -1;
    int callerWrite = -1, callerRead = -1;  // one descriptor for a socket or a pty
    bool terminal = false;
    bool controlling = false;  // the door's controlling terminal
    std::vector<int> owned;

    static Streams Pipes() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
        return Streams{in[0], out[1], in[1], out[0], false, false, {in[0], in[1], out[0], out[1]}}.CallerNonBlocking();
    }
    static Streams Socket() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
        return Streams{ends[0], ends[0], ends[1], ends[1], false, false, {ends[0], ends[1]}}.CallerNonBlocking();
    }
    static Streams Terminal() {
        int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
        int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return Streams{slave, slave, master, master, true, false, {slave, master}}.CallerNonBlocking();
    }
    static Streams ControllingTerminal() {
        Streams streams = Terminal();
        streams.controlling = true;
        return streams;
    }
    Streams CallerNonBlocking() {
        ::fcntl(callerRead, F_SETFL, O_NONBLOCK);
        return *this;
    }
    void Close() {
        for (int fd : owned) ::close(fd);
        owned.clear();
    }
    // The caller's end goes away: the door sees its input end.
    void HangUp() {
        for (int fd : {callerWrite, callerRead}) {
            if (std::erase(owned, fd)) ::close(fd);
        }
        callerWrite = callerRead = -1;
    }
    // A terminal whose master side is gone has no modes to look at.
    bool TerminalLeft() const { return terminal && callerRead >= 0; }
    // Until the door's form has reached the caller.
    bool DoorTalks() const {
        std::string seen;
        for (auto until = Clock::now() + kPatience; Clock::now() < until;) {
            char buffer[4096];
            ssize_t got = ::read(callerRead, buffer, sizeof buffer);
            if (got > 0) seen.append(buffer, size_t(got));
            if (seen.find("Handle: ") != std::string::npos) return true;
            if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// How the door is ended, and the statuses it may end with.
struct Ending {
    const char* what;
    std::vector<int> statuses;
    void (*end)(pid_t door, Streams& streams);
};

const Ending kEndings[] = {
    {"the caller hangs up", {kNoCarrier}, [](pid_t, Streams& streams) { streams.HangUp(); }},
    {"SIGTERM", {kStopLevel}, [](pid_t door, Streams&) { ::kill(door, SIGTERM); }},
    {"SIGHUP", {kStopLevel}, [](pid_t door, Streams&) { ::kill(door, SIGHUP); }},
    // The second may come after the door already ended through the first.
    {"a second SIGTERM",
     {128 + SIGTERM, kStopLevel},
     [](pid_t door, Streams&) {
         ::kill(door, SIGTERM);
         std::this_thread::sleep_for(std::chrono::milliseconds(2));
         ::kill(door, SIGTERM);
     }},
    {"SIGQUIT", {128 + SIGQUIT}, [](pid_t door, Streams&) { ::kill(door, SIGQUIT); }},
};

// The door takes its streams non-blocking (and a terminal raw) while it runs,
// and however it ends, the descriptions it shares with the test are as they
// were: a door that never let go of them leaves a shell or socat a
// non-blocking standard input. On its controlling terminal a hang-up comes as
// SIGHUP and the end of the input at once, and is still a lost carrier.
TEST_F(StdioDoor, TheStandardStreamsAreGivenBackAsTheyWereHoweverTheDoorEnds) {
    const std::pair<const char*, Streams (*)()> kinds[] = {
        {"pipes", Streams::Pipes},
        {"socket", Streams::Socket},
        {"pty", Streams::Terminal},
        {"controlling pty", Streams::ControllingTerminal}};
    for (const auto& [kind, make] : kinds) {
        for (const Ending& ending : kEndings) {
            SCOPED_TRACE(std::string(kind) + ", " + ending.what);
            Streams streams = make();
            ASSERT_GE(streams.doorInput, 0);
            int inputBefore = ::fcntl(streams.doorInput, F_GETFL), outputBefore = ::fcntl(streams.doorOutput, F_GETFL);
            termios modesBefore{};
            if (streams.terminal) {
                ASSERT_EQ(::tcgetattr(streams.doorInput, &modesBefore), 0);
            }
            pid_t door = Start({door_}, {"PC_COM1=stdio", "PC_DRIVE_C=."}, streams.doorInput, streams.doorOutput, -1,
                               streams.controlling);
            ASSERT_TRUE(streams.DoorTalks()) << Errors();
            EXPECT_NE(::fcntl(streams.doorInput, F_GETFL) & O_NONBLOCK, 0) << "non-blocking while the door runs";
            if (streams.terminal) {
                termios now{};
                ::tcgetattr(streams.doorInput, &now);
                EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "raw while the door runs";
            }
            auto endedAt = Clock::now();
            ending.end(door, streams);
            int status = Ended(door);
            EXPECT_NE(std::find(ending.statuses.begin(), ending.statuses.end(), status), ending.statuses.end())
                << status << "\n" << Errors();
            if (ending.statuses.front() == kStopLevel) {
                EXPECT_LT(Clock::now() - endedAt, std::chrono::seconds(1)) << "a stop ends the door within a second";
            }
            EXPECT_EQ(::fcntl(streams.doorInput, F_GETFL), inputBefore);
            EXPECT_EQ(::fcntl(streams.doorOutput, F_GETFL), outputBefore);
            if (streams.TerminalLeft()) {
                termios after{};
                ASSERT_EQ(::tcgetattr(streams.doorInput, &after), 0);
                EXPECT_EQ(after.c_lflag, modesBefore.c_lflag);
                EXPECT_EQ(after.c_iflag, modesBefore.c_iflag);
                EXPECT_EQ(after.c_oflag, modesBefore.c_oflag);
            }
            streams.Close();
        }
    }
}

}  // namespace
