// varnoll-board --ssh end to end with Debian's OpenSSH client: callers in
// tmux applying, what a call may not ask for, the host keys, the password
// file, and the limits against connections that never log in.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <libssh/libssh.h>

#include "fixtures/FormAnswers.h"
#include "fixtures/LoopbackSocket.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/SshClient.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/TmuxWindows.h"

namespace {

// A connected Unix stream socket (close-on-exec), or -1.
int ConnectToUnixSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return descriptor;
    close(descriptor);
    return -1;
}

// The board refuses to run its doors as root unless told to; the tests may run as root.
std::string AllowRootWhenRoot() { return geteuid() == 0 ? " --allow-root" : ""; }

constexpr const char* kBusy = "All nodes are busy, please call back later.";

// True once the other end has closed (or reset) the connection within the time.
bool ClosedWithin(int descriptor, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) return false;
        pollfd watched{descriptor, POLLIN, 0};
        if (poll(&watched, 1, left) <= 0) continue;
        char buffer[4096];
        ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
        if (got <= 0) return true;
    }
}

std::string NodeFileField(const std::filesystem::path& home, int node, const std::string& field) {
    std::string shown = Shell(VARNOLL_BINARY_DIR "/tools/nodefile show --node " + std::to_string(node % 10) +
                              " --dir " + Quote(home.string()));
    for (const std::string& line : Lines(shown))
        if (line.find(field + "=") != std::string::npos) return line.substr(line.find('=') + 1);
    return "";
}

class SshBoard : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
        if (!SshClient::Installed()) GTEST_SKIP() << "OpenSSH's ssh, ssh-keyscan and ssh-keygen are not installed";
    }
    bool Start(int nodes, std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--ssh", "127.0.0.1:0"});
        if (!board_.Start(nodes, more) || board_.SshPort() == 0) return false;
        client_ = std::make_unique<SshClient>(board_.SshPort());
        return true;
    }
    // The command's output and status, its standard input the null device.
    std::string Run(const std::string& command) { return Shell(command + " </dev/null 2>&1; echo status=$?"); }
    bool NoDoorStarted() {
        for (const std::string& line : board_.LinesSoFar())
            if (line.find(" node ") != std::string::npos) return false;
        return board_.Doors().empty();
    }

    RunningBoard board_;
    std::unique_ptr<SshClient> client_;
};

TEST_F(SshBoard, TwoOpenSshCallersInTmuxApplyUnderTheirOwnNames) {
    if (!TmuxWindows::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(Start(2, {"--metrics", "0"}));
    TmuxWindows tmux("varnoll-ssh-apply");
    // A terminal type that reads UTF-8, and one that does not say (the door asks it).
    tmux.Open(0, "TERM=xterm-256color " + client_->Command("alice") + "; sleep 30");
    tmux.Open(1, "TERM=linux " + client_->Command("bob") + "; sleep 30");
    for (int window : {0, 1}) {
        std::string form = tmux.WaitFor(window, "HBD: [");
        EXPECT_NE(form.find("Handle: [\u00B7\u00B7\u00B7"), std::string::npos) << "CP437 fill dots as UTF-8\n" << form;
    }
    for (int window : {0, 1})
        for (const std::string& answer : kFormAnswers) tmux.TypeLine(window, answer);
    for (int window : {0, 1})
        EXPECT_NE(tmux.WaitFor(window, "Connection to 127.0.0.1 closed.").find("closed."), std::string::npos)
            << tmux.Picture(window);

    std::string ends = board_.LineWith("node ") + "\n" + board_.LineWith("node ");
    EXPECT_NE(ends.find("ssh alice, xterm-256color 80x25, error level 0"), std::string::npos) << ends;
    EXPECT_NE(ends.find("ssh bob, linux 80x25, error level 0"), std::string::npos) << ends;
    std::string log = FileBytes(board_.DoorFolder() / "APPLY.LOG");
    EXPECT_EQ(Count(log, "Handle   : Joe Caller\r\n"), 2u) << log;
    std::string names = NodeFileField(board_.NodeHome(1), 1, "UserName") + NodeFileField(board_.NodeHome(2), 2, "UserName");
    EXPECT_TRUE(names == "\"alice\"\"bob\"" || names == "\"bob\"\"alice\"") << names;
    EXPECT_EQ(NodeFileField(board_.NodeHome(1), 1, "PageLength"), "25");
    std::string page = Shell("curl -s http://127.0.0.1:" + std::to_string(board_.MetricsPort()) + "/metrics");
    EXPECT_NE(page.find("varnoll_calls_total{line=\"ssh\",level=\"0\"} 2\n"), std::string::npos) << page;
}

// Every node taken by an OpenSSH caller at once, and more calling: each
// connection on its own thread, every application whole in the one log.
TEST_F(SshBoard, ACrowdOfOpenSshCallersFillsEveryNodeAndTheRestAreBusy) {
    if (!TmuxWindows::Installed()) GTEST_SKIP() << "tmux is not installed";
    constexpr int kNodes = 8, kLate = 3;
    ASSERT_TRUE(Start(kNodes));
    TmuxWindows tmux("varnoll-ssh-crowd");
    // Each from an address of its own, as a crowd is; one address has two calls at most.
    for (int window = 0; window < kNodes; ++window) {
        std::string from = "-b 127.0.0." + std::to_string(10 + window);
        tmux.Open(window, "TERM=xterm-256color " + client_->Command("caller" + std::to_string(window), from) + "; sleep 30");
        ASSERT_NE(tmux.WaitFor(window, "HBD: [").find("HBD: ["), std::string::npos) << tmux.Picture(window);
    }
    std::vector<std::thread> busy;
    std::vector<std::string> told(kLate);
    for (int i = 0; i < kLate; ++i)
        busy.emplace_back([&, i] {
            std::string from = "-tt -b 127.0.1." + std::to_string(10 + i);
            told[i] = Run("timeout 20 " + client_->Command("late" + std::to_string(i), from));
        });
    for (std::thread& call : busy) call.join();
    for (const std::string& output : told) EXPECT_NE(output.find(kBusy), std::string::npos) << output;
    for (const std::string& answer : kFormAnswers)
        for (int window = 0; window < kNodes; ++window) tmux.TypeLine(window, answer);
    for (int window = 0; window < kNodes; ++window)
        EXPECT_NE(tmux.WaitFor(window, "closed.").find("closed."), std::string::npos) << tmux.Picture(window);
    std::string ends;
    for (int node = 0; node < kNodes; ++node) ends += board_.LineWith("error level 0") + "\n";
    for (int window = 0; window < kNodes; ++window)
        EXPECT_NE(ends.find("ssh caller" + std::to_string(window) + ","), std::string::npos) << ends;
    EXPECT_EQ(Count(FileBytes(board_.DoorFolder() / "APPLY.LOG"), "Handle   : Joe Caller\r\n"), size_t(kNodes));
}

TEST_F(SshBoard, KeyscanReadsBothHostKeysWithTheFingerprintsTheBoardPrintsAndARestartKeepsThem) {
    ASSERT_TRUE(Start(1));
    std::string known = client_->KnownHosts();
    EXPECT_EQ(Count(known, " ssh-ed25519 "), 1u) << known;
    EXPECT_EQ(Count(known, " ssh-rsa "), 1u) << known;
    std::vector<std::string> shown = Lines(Shell("ssh-keygen -lf " + Quote((client_->Folder() / "known_hosts").string())));
    ASSERT_EQ(shown.size(), 2u);
    for (const std::string& line : shown) {
        std::string fingerprint = line.substr(line.find("SHA256:"), line.find(' ', line.find("SHA256:")) - line.find("SHA256:"));
        EXPECT_NE(board_.StartLine().find(fingerprint), std::string::npos) << fingerprint << "\n" << board_.StartLine();
        if (line.ends_with("(RSA)")) {
            EXPECT_TRUE(line.starts_with("3072 ")) << line;
        }
    }
    for (const char* file : {"ssh_host_ed25519_key", "ssh_host_rsa_key"}) {
        struct stat status {};
        ASSERT_EQ(stat((board_.DoorFolder() / "nodes" / file).c_str(), &status), 0) << file;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << file;
    }

    std::string first = board_.StartLine().substr(board_.StartLine().find("(ED25519"));
    board_.Signal(SIGTERM);
    ASSERT_EQ(board_.Wait(), 0);
    RunningBoard again;
    ASSERT_TRUE(again.Start(1, {"--ssh", "127.0.0.1:0", "--home", (board_.DoorFolder() / "nodes").string()}));
    EXPECT_EQ(again.StartLine().substr(again.StartLine().find("(ED25519")), first) << "the same keys, not new ones";
}

// Each is refused by the board, and none of them starts a door.
TEST_F(SshBoard, CommandsSubsystemsAndShellsWithoutAPtyAreRefused) {
    ASSERT_TRUE(Start(1));
    struct Case {
        std::string options, after, says;
    };
    const Case cases[] = {
        {"-tt", " 'echo hi'", "exec request failed"},
        {"-T", " 'echo hi'", "exec request failed"},
        {"-s", " sftp", "subsystem request failed"},
        {"-T", "", "shell request failed"},
    };
    for (const Case& test : cases) {
        std::string output = Run(client_->Command("alice", test.options) + test.after);
        EXPECT_NE(output.find(test.says), std::string::npos) << test.options << test.after << ":\n" << output;
        EXPECT_EQ(output.find("status=0"), std::string::npos) << output;
    }
    EXPECT_TRUE(NoDoorStarted());
}

TEST_F(SshBoard, PortForwardsAreRefusedBothWays) {
    ASSERT_TRUE(Start(1));
    std::string remote = Run("timeout 10 " + client_->Command("alice", "-N -o ExitOnForwardFailure=yes -R 0:127.0.0.1:9"));
    EXPECT_NE(remote.find("remote port forwarding failed"), std::string::npos) << remote;

    // The local end listens in ssh itself, on a Unix socket of the test's own
    // (no port to guess); what connects there must find no way through to the telnet port.
    std::string local = (client_->Folder() / "forward.sock").string();
    std::string log = (client_->Folder() / "forward.log").string();
    Shell("timeout 10 " + client_->Command("alice", "-v -N -L " + Quote(local) + ":127.0.0.1:" +
                                                         std::to_string(board_.Port())) +
          " </dev/null >" + Quote(log) + " 2>&1 &");
    int through = -1;
    for (int attempt = 0; attempt < 200 && through < 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        through = ConnectToUnixSocket(local);
    }
    ASSERT_GE(through, 0) << FileBytes(log);
    EXPECT_TRUE(ClosedWithin(through, 5000)) << "the forward is cut";
    close(through);
    for (int attempt = 0; attempt < 200 && FileBytes(log).find("open failed") == std::string::npos; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_NE(FileBytes(log).find("open failed"), std::string::npos) << FileBytes(log);
    EXPECT_TRUE(NoDoorStarted());
}

// A multiplexing client asks for its second session on the connection the
// first one holds; refused, it connects anew, and finds the one node taken.
TEST_F(SshBoard, ASecondSessionOnTheSameConnectionIsRefused) {
    if (!TmuxWindows::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(Start(1));
    std::string control = "-o ControlPath=" + Quote((client_->Folder() / "control").string());
    TmuxWindows tmux("varnoll-ssh-second");
    tmux.Open(0, "TERM=xterm-256color " + client_->Command("alice", "-o ControlMaster=yes " + control) + "; sleep 30");
    tmux.WaitFor(0, "HBD: [");
    std::string second = Run("timeout 10 " + client_->Command("alice", "-tt -o ControlMaster=no " + control));
    EXPECT_NE(second.find("Session open refused by peer"), std::string::npos) << second;
    EXPECT_NE(second.find(kBusy), std::string::npos) << second;
    EXPECT_EQ(board_.Doors().size(), 1u) << "the first call's door only";
}

TEST_F(SshBoard, ACallerWhoDropsMidFormFreesTheNode) {
    if (!TmuxWindows::Installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(Start(1));
    {
        TmuxWindows tmux("varnoll-ssh-drop");
        tmux.Open(0, "TERM=xterm-256color " + client_->Command("alice"));
        tmux.WaitFor(0, "HBD: [");
        tmux.TypeLine(0, "Jo");
        EXPECT_NE(tmux.WaitFor(0, "Handle: [Jo").find("Handle: [Jo"), std::string::npos) << tmux.Picture(0);
    }  // the terminal is gone, ssh with it
    std::string ended = board_.LineWith("node 1 ");
    EXPECT_NE(ended.find("ssh alice"), std::string::npos) << ended;
    EXPECT_NE(ended.find("error level 99"), std::string::npos) << ended;
    TelnetCaller next;
    EXPECT_TRUE(next.ConnectToForm(board_.Port())) << "the one node is free again: " << next.Screen();
}

TEST_F(SshBoard, ABusyBoardSaysSoOnTheChannelAndHangsUp) {
    ASSERT_TRUE(Start(1));
    TelnetCaller holder;
    ASSERT_TRUE(holder.ConnectToForm(board_.Port()));
    std::string output = Run("timeout 10 " + client_->Command("carol", "-tt"));
    EXPECT_NE(output.find(kBusy), std::string::npos) << output;
    EXPECT_EQ(output.find("status=124"), std::string::npos) << "the board hung up: " << output;
    EXPECT_NE(board_.LineWith("busy 127.0.0.1:"), "");
}

// The sysop's deny list and the calls one address may have hold for SSH as
// for telnet: a denied caller is cut before the key exchange, one call too
// many is told so on its channel, and a caller from elsewhere still gets a door.
TEST_F(SshBoard, TheDenyListAndTheCallsPerAddressHoldForOpenSshCallers) {
    if (!TmuxWindows::Installed()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::path deny = board_.DoorFolder() / "deny.txt";
    std::ofstream(deny) << "127.0.0.66\n127.0.2.0/24\n";
    ASSERT_TRUE(Start(3, {"--deny", deny.string(), "--calls-per-address", "1"}));
    for (const char* denied : {"127.0.0.66", "127.0.2.9"}) {
        std::string output = Run("timeout 10 " + client_->Command("mallory", std::string("-tt -b ") + denied));
        EXPECT_EQ(output.find("status=0"), std::string::npos) << output;
        EXPECT_EQ(output.find("status=124"), std::string::npos) << "cut at once: " << output;
        EXPECT_NE(board_.LineWith(std::string("refused ") + denied + ": on the deny list"), "");
    }
    EXPECT_TRUE(NoDoorStarted());

    TmuxWindows tmux("varnoll-ssh-limits");
    tmux.Open(0, "TERM=xterm-256color " + client_->Command("first", "-b 127.0.0.20") + "; sleep 30");
    ASSERT_NE(tmux.WaitFor(0, "HBD: [").find("HBD: ["), std::string::npos) << tmux.Picture(0);
    std::string again = Run("timeout 10 " + client_->Command("again", "-tt -b 127.0.0.20"));
    EXPECT_NE(again.find("Too many calls from your address at once"), std::string::npos) << again;
    EXPECT_EQ(again.find("status=124"), std::string::npos) << "the board hung up: " << again;
    EXPECT_NE(board_.LineWith("refused 127.0.0.20: already 1 calls from that address"), "");
    tmux.Open(1, "TERM=xterm-256color " + client_->Command("other", "-b 127.0.0.21") + "; sleep 30");
    EXPECT_NE(tmux.WaitFor(1, "HBD: [").find("HBD: ["), std::string::npos) << tmux.Picture(1);
    EXPECT_EQ(board_.Doors().size(), 2u);
}

// A caller written here on libssh's client side, for what OpenSSH never
// does: it offers a public key without trying no password first.
class KeyCaller {
public:
    explicit KeyCaller(uint16_t port) : session_(ssh_new()) {
        unsigned int number = port;
        ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_options_set(session_, SSH_OPTIONS_PORT, &number);
        ssh_options_set(session_, SSH_OPTIONS_USER, "keyholder");
        bool no = false;
        ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
    }
    ~KeyCaller() {
        if (channel_) ssh_channel_free(channel_);
        ssh_disconnect(session_);
        ssh_free(session_);
    }
    // The board's answer to the key, once connected (the host key is the
    // test's own board's, so it is not checked here).
    int LogInWithAKey() {
        if (ssh_connect(session_) != SSH_OK) return SSH_AUTH_ERROR;
        ssh_key key = nullptr;
        if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return SSH_AUTH_ERROR;
        int answer = ssh_userauth_publickey(session_, nullptr, key);
        ssh_key_free(key);
        return answer;
    }
    // A pty, the locale, a shell; then the door's bytes until TEXT came.
    std::string ShellUntil(const char* term, const char* lang, const std::string& text) {
        channel_ = ssh_channel_new(session_);
        if (ssh_channel_open_session(channel_) != SSH_OK || ssh_channel_request_pty_size(channel_, term, 100, 40) != SSH_OK)
            return "no pty";
        ssh_channel_request_env(channel_, "LANG", lang);
        if (ssh_channel_request_shell(channel_) != SSH_OK) return "no shell";
        std::string got;
        char buffer[4096];
        for (int reads = 0; reads < 200 && got.find(text) == std::string::npos; ++reads) {
            int n = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0, 50);
            if (n < 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

private:
    ssh_session session_;
    ssh_channel channel_ = nullptr;
};

TEST_F(SshBoard, APublicKeyLogsInAsAnyLoginAndTheLocaleTellsTheCharacterSet) {
    ASSERT_TRUE(Start(1));
    KeyCaller caller(board_.SshPort());
    ASSERT_EQ(caller.LogInWithAKey(), SSH_AUTH_SUCCESS);
    std::string screen = caller.ShellUntil("linux", "en_GB.UTF-8", "\u00B7\u00B7\u00B7");
    EXPECT_NE(screen.find("\u00B7\u00B7\u00B7"), std::string::npos) << "the fill dots in UTF-8\n" << screen;
    EXPECT_EQ(screen.find("\x1B[6n"), std::string::npos) << "no probe";
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_TRUE(RunningBoard::DoorSetting(doors[0], "PC_COM1").ends_with(",utf8"));
    EXPECT_EQ(NodeFileField(board_.NodeHome(1), 1, "UserName"), "\"keyholder\"");
    EXPECT_EQ(NodeFileField(board_.NodeHome(1), 1, "PageLength"), "40");
}

TEST_F(SshBoard, WithAPasswordFileAPublicKeyIsNotEnough) {
    std::filesystem::path file = board_.DoorFolder().parent_path() / "password";
    std::ofstream(file) << "open sesame\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    ASSERT_TRUE(Start(1, {"--ssh-password", file.string()}));
    KeyCaller caller(board_.SshPort());
    EXPECT_EQ(caller.LogInWithAKey(), SSH_AUTH_DENIED);
}

// Asked for beside the shell: the shell still gets its answer (here, the busy line).
TEST_F(SshBoard, X11ForwardingIsRefusedBesideTheShell) {
    ASSERT_TRUE(Start(1));
    TelnetCaller holder;
    ASSERT_TRUE(holder.ConnectToForm(board_.Port()));
    std::string output = Run("DISPLAY=:99 timeout 10 " + client_->Command("erin", "-tt -X"));
    EXPECT_NE(output.find("X11 forwarding request failed"), std::string::npos) << output;
    EXPECT_NE(output.find(kBusy), std::string::npos) << output;
}

// With --ssh-password the one password logs in, any other is refused; a busy
// board answers the one that got in, so no door has to be run through.
TEST_F(SshBoard, WithAPasswordFileOnlyThatPasswordLogsIn) {
    std::filesystem::path file = board_.DoorFolder().parent_path() / "password";
    std::ofstream(file) << "open sesame\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(Start(1, {"--ssh-password", file.string()}));
    TelnetCaller holder;
    ASSERT_TRUE(holder.ConnectToForm(board_.Port()));
    std::filesystem::path askpass = client_->Folder() / "askpass";
    for (std::string password : {"open sesame", "open sesame ", "Open sesame", ""}) {
        std::ofstream(askpass) << "#!/bin/sh\nprintf '%s\\n' " << Quote(password) << "\n";
        std::filesystem::permissions(askpass, std::filesystem::perms::owner_all);
        std::string output = Run("SSH_ASKPASS=" + Quote(askpass.string()) + " SSH_ASKPASS_REQUIRE=force timeout 20 " +
                                 client_->Command("dave", "-tt -o NumberOfPasswordPrompts=1 -o PubkeyAuthentication=no"));
        bool right = password == "open sesame";
        EXPECT_EQ(output.find(kBusy) != std::string::npos, right) << "'" << password << "': " << output;
        EXPECT_EQ(output.find("Permission denied") != std::string::npos, !right) << "'" << password << "': " << output;
    }
}

TEST(SshBoardArguments, APasswordFileOthersMayReadOrWithoutAPasswordStopsTheStart) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("varnoll-ssh-password-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        std::string contents;
        std::filesystem::perms mode;
        std::string says;
    };
    using std::filesystem::perms;
    const Case cases[] = {
        {"secret\n", perms::owner_read | perms::group_read, "group or others may read it"},
        {"secret\n", perms::owner_read | perms::others_read, "group or others may read it"},
        {"\nsecret\n", perms::owner_read, "is empty"},
    };
    for (const Case& test : cases) {
        std::filesystem::path file = folder / "password";
        std::filesystem::remove(file);
        std::ofstream(file) << test.contents;
        std::filesystem::permissions(file, test.mode);
        std::string output = Shell(VARNOLL_BINARY_DIR "/varnoll-board --door " VARNOLL_SOURCE_DIR "/demo --nodes 1 --home " +
                                   Quote((folder / "home").string()) + " --ssh 127.0.0.1:0" + AllowRootWhenRoot() + " --ssh-password " +
                                   Quote(file.string()) + " 2>&1; echo status=$?");
        std::vector<std::string> lines = Lines(output);
        ASSERT_EQ(lines.size(), 2u) << output;
        EXPECT_NE(lines[0].find(test.says), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "status=1");
    }
    std::filesystem::remove_all(folder);
}

// A host key file is never replaced: one the board cannot use stops it.
TEST(SshBoardArguments, AHostKeyFileThatCannotServeStopsTheStart) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("varnoll-ssh-keys-" + std::to_string(getpid()));
    using std::filesystem::perms;
    struct Case {
        std::string contents;
        perms mode;
        std::string says;
    };
    const Case cases[] = {
        {"not a key\n", perms::owner_read | perms::owner_write, "not a private key libssh reads"},
        {"not a key\n", perms::owner_read | perms::others_read, "others may read it"},
    };
    for (const Case& test : cases) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        std::filesystem::path key = home / "ssh_host_ed25519_key";
        std::ofstream(key) << test.contents;
        std::filesystem::permissions(key, test.mode);
        std::string output = Shell(VARNOLL_BINARY_DIR "/varnoll-board --door " VARNOLL_SOURCE_DIR "/demo --nodes 1 --home " +
                                   Quote(home.string()) + " --ssh 127.0.0.1:0" + AllowRootWhenRoot() + " 2>&1; echo status=$?");
        std::vector<std::string> lines = Lines(output);
        ASSERT_EQ(lines.size(), 2u) << output;
        EXPECT_NE(lines[0].find(test.says), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "status=1");
        EXPECT_EQ(FileBytes(key), test.contents) << "left as it was";
    }
    std::filesystem::remove_all(home);
}

// Connections that say nothing: past the startups they are closed at once,
// the rest at the end of the login time; the board still takes callers.
TEST_F(SshBoard, TwoHundredStalledHandshakesAreHeldToTheStartupsAndTheLoginTime) {
    constexpr int kStartups = 10;
    // All from one address, which may hold them all: the startups are what is tried here.
    ASSERT_TRUE(Start(1, {"--ssh-startups", std::to_string(kStartups), "--ssh-login-time", "3",
                          "--connections-per-address", "1000"}));
    std::vector<int> stalled;
    for (int i = 0; i < 200; ++i) stalled.push_back(ConnectToLoopback(board_.SshPort()));
    int closedAtOnce = 0;
    std::vector<int> held;
    for (int descriptor : stalled) {
        ASSERT_GE(descriptor, 0);
        if (ClosedWithin(descriptor, held.empty() ? 2000 : 50))
            ++closedAtOnce;
        else
            held.push_back(descriptor);
    }
    EXPECT_EQ(closedAtOnce, 200 - kStartups);
    for (int descriptor : held) EXPECT_TRUE(ClosedWithin(descriptor, 5000)) << "dropped at the login time";
    for (int descriptor : stalled) close(descriptor);
    SshClient after(board_.SshPort());
    EXPECT_EQ(Count(after.KnownHosts(), "127.0.0.1"), 2u) << "both keys read after";
}

// CPU time from the scheduler's count: a loop that spins on a listener it
// cannot accept from shows up here.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long runNs = 0;
    stat >> runNs;
    return double(runNs) / 1e9;
}

// More connections than the board has descriptors for: it waits for some to
// go instead of spinning, and takes callers again once they have.
TEST_F(SshBoard, OutOfDescriptorsTheBoardWaitsAndThenTakesCallersAgain) {
    board_.LimitDescriptors(32);
    ASSERT_TRUE(Start(1, {"--ssh-startups", "100", "--ssh-login-time", "60", "--connections-per-address", "100"}));
    std::vector<int> waiting;
    for (int i = 0; i < 48; ++i) waiting.push_back(ConnectToLoopback(board_.SshPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double before = CpuSecondsOf(board_.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double spent = CpuSecondsOf(board_.Pid()) - before;
    EXPECT_LT(spent, 0.3) << "seconds of CPU in one second with the backlog waiting";
    for (int descriptor : waiting) close(descriptor);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SshClient after(board_.SshPort());
    EXPECT_EQ(Count(after.KnownHosts(), "127.0.0.1"), 2u) << "both keys read after";
}

TEST_F(SshBoard, RandomBytesAndAHugeBannerAreCutAndTheBoardCarriesOn) {
    ASSERT_TRUE(Start(1, {"--ssh-login-time", "5"}));
    std::mt19937 random(24);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = char(random());
    std::string banner = "SSH-2.0-" + std::string(100 * 1024, 'x') + "\r\n";
    std::string lines;
    while (lines.size() < 100 * 1024) lines += "a line before the version, as RFC 4253 allows some\r\n";
    for (const std::string* bytes : {&noise, &banner, &lines}) {
        int descriptor = ConnectToLoopback(board_.SshPort());
        ASSERT_GE(descriptor, 0);
        ssize_t ignored = send(descriptor, bytes->data(), bytes->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)ignored;
        EXPECT_TRUE(ClosedWithin(descriptor, 8000)) << bytes->substr(0, 20);
        close(descriptor);
    }
    SshClient after(board_.SshPort());
    EXPECT_EQ(Count(after.KnownHosts(), "127.0.0.1"), 2u) << "both keys read after";
    EXPECT_TRUE(NoDoorStarted());
}

}  // namespace
