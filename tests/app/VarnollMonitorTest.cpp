// The sysop's view of a headless door: build/varnoll serves a telnet caller
// with PC_MONITOR set, build/varnoll-attach runs in tmux and shows the door's
// screen, its keys reach the door as local keys, Ctrl-] leaves the door
// running, and a viewer that never reads holds nothing up.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationScreens.h"
#include "fixtures/DemoCopy.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/VtermScreen.h"
#include "host/terminal/Cp437.h"

namespace {

// The local screen holds the two status rows above the caller's picture.
constexpr int kStatusRows = 2;

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int ConnectTo(const std::string& path) {
    int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = SocketAddress(path);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// 1-based row of the caller's terminal, as UTF-8 the way tmux captures it.
std::string CallerRow(const VtermScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= screen.Columns(); ++column) {
        char32_t glyph = screen.Cell(column, row).glyph;
        text += host::Cp437ToUtf8(host::UnicodeToCp437(glyph).value_or('?'));
    }
    return TrimRight(text);
}

class MonitoredDoor : public testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        binary_ = VARNOLL_BINARY_DIR "/varnoll";
        attach_ = VARNOLL_BINARY_DIR "/varnoll-attach";
        nodefile_ = VARNOLL_BINARY_DIR "/tools/nodefile";
        for (const std::string& built : {binary_, attach_, nodefile_})
            if (!std::filesystem::exists(built)) GTEST_SKIP() << built << " is not built";
        tmux_ = "varnoll-monitor-" + std::to_string(getpid());
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-monitor-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = std::filesystem::path(pattern) / "DEMO";
        monitor_ = (std::filesystem::path(pattern) / "door.sock").string();
        CopyDemoDoor(directory_);
        std::string write = nodefile_ + " write --node 0 --dir " + Quote(directory_.string()) +
                            " UserName='Joe Caller' MinutesLeft=60 SecurityLevel=20 AnsiGraphics=1 LocalLogin=0" +
                            " ComPort=1 CommType=0";
        ASSERT_EQ(std::system(write.c_str()), 0);
    }

    void TearDown() override {
        if (door_ > 0) {
            kill(door_, SIGKILL);
            waitpid(door_, nullptr, 0);
        }
        if (!tmux_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    std::string Tmux(const std::string& arguments) const { return "tmux -u -L " + tmux_ + " -f /dev/null " + arguments; }

    // The door listening where the system picks; its own standard error goes to
    // the returned file's name, one for each door.
    std::string RunDoor(pid_t& child) const {
        std::string errors = (directory_ / ("STDERR-" + std::to_string(++doors_) + ".TXT")).string();
        child = fork();
        if (child != 0) return errors;
        if (chdir(directory_.c_str()) != 0) _exit(126);
        std::freopen(errors.c_str(), "w", stderr);
        setenv("PC_CONSOLE", "none", 1);
        setenv("PC_MONITOR", monitor_.c_str(), 1);
        setenv("PC_COM1", "telnet:listen:0", 1);
        execl(binary_.c_str(), binary_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    // The headless door, and the caller on its line, where the door says it listens, with the form up.
    void CallTheDoor(TelnetCaller& caller) {
        std::string errors = RunDoor(door_);
        ASSERT_TRUE(caller.Connect(WaitForListeningPort([&] { return FileBytes(errors); })));
        ASSERT_TRUE(caller.WaitFor("  HBD: ")) << caller.Screen();
        caller.WaitForQuiet();
    }

    int ExitStatus(pid_t& child) const {
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Attach(const std::string& window) const {
        OpenWindow(window, "env TERM=screen " + Quote(attach_) + " " + Quote(monitor_));
    }

    void OpenWindow(const std::string& window, const std::string& program) const {
        std::string command = tmuxStarted_ ? "new-window -d -n " + window : "new-session -d -x 80 -y 25 -n " + window;
        Shell(Tmux(command + " " + Quote("sh -c " + Quote(program + "; echo EXIT=$?; sleep 60"))));
        tmuxStarted_ = true;
    }

    std::string Capture(const std::string& window) const { return Shell(Tmux("capture-pane -p -t :" + window)); }

    template <class Done>
    static bool WaitUntil(Done done) {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    std::string WaitFor(const std::string& window, const std::string& text) const {
        std::string picture;
        WaitUntil([&] { return (picture = Capture(window)).find(text) != std::string::npos; });
        return picture;
    }

    // The node file's field as build/tools/nodefile shows it.
    std::string NodeField(const std::string& name) const {
        for (const std::string& line : Lines(Shell(nodefile_ + " show --node 0 --dir " + Quote(directory_.string()))))
            if (line.rfind("  " + name + "=", 0) == 0) return line.substr(name.size() + 3);
        return "";
    }

    std::string binary_, attach_, nodefile_, tmux_, monitor_;
    std::filesystem::path directory_;
    pid_t door_ = -1;
    mutable bool tmuxStarted_ = false;
    mutable int doors_ = 0;  // doors started, for their standard error's file
};

// A socket file left by a door that died is taken over, owner only.
void LeaveStaleSocket(const std::string& path) {
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = SocketAddress(path);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
}

TEST_F(MonitoredDoor, TheSysopWatchesTypesDetachesAndTheCallerFinishes) {
    LeaveStaleSocket(monitor_);
    TelnetCaller caller;
    ASSERT_NO_FATAL_FAILURE(CallTheDoor(caller));

    struct stat status {};
    ASSERT_EQ(stat(monitor_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // One viewer connects and never reads a byte, through everything below.
    int deaf = ConnectTo(monitor_);
    ASSERT_GE(deaf, 0);

    Attach("first");
    std::string picture = WaitFor("first", "HBD: [");
    VtermScreen terminal;
    terminal.FeedCp437(caller.Screen(), VtermScreen::Wrap::Immediate);
    std::vector<std::string> rows = Lines(picture);
    ASSERT_GE(rows.size(), size_t(kStatusRows + 20)) << picture;
    EXPECT_NE(rows[1].find("[BRAViO v2.67] door kit"), std::string::npos) << "the status bar\n" << picture;
    for (int row = 1; row <= 20; ++row)
        EXPECT_EQ(TrimRight(rows[size_t(kStatusRows + row - 1)]), CallerRow(terminal, row)) << "row " << row;

    // The sysop types into the caller's first field; the caller sees it too.
    Shell(Tmux("send-keys -t :first -l Sy"));
    ASSERT_TRUE(caller.WaitFor("Sy")) << caller.Screen();
    EXPECT_NE(WaitFor("first", "Handle: [Sy").find("Handle: [Sy"), std::string::npos);

    // A local hot key: F10 hides the status rows.
    Shell(Tmux("send-keys -t :first F10"));
    ASSERT_TRUE(WaitUntil([&] { return Capture("first").find("[BRAViO v2.67] door kit") == std::string::npos; })) << Capture("first");

    Attach("second");
    EXPECT_NE(WaitFor("second", "Handle: [Sy").find("Handle: [Sy"), std::string::npos) << Capture("second");
    EXPECT_EQ(Capture("second"), Capture("first"));

    Shell(Tmux("send-keys -t :first C-]"));
    EXPECT_NE(WaitFor("first", "EXIT=0").find("detached;"), std::string::npos) << Capture("first");

    // A second door cannot take the live socket.
    pid_t rival = -1;
    std::string rivalErrors = RunDoor(rival);
    EXPECT_EQ(ExitStatus(rival), 125);
    EXPECT_EQ(Shell("cat " + Quote(rivalErrors)), "pc: PC_MONITOR: " + monitor_ + ": another door is listening there\n");

    caller.Type("\b\bJoe Caller\r");
    for (size_t i = 1; i < kFormAnswers.size(); ++i) caller.Type(kFormAnswers[i] + "\r");
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(ExitStatus(door_), 0);
    EXPECT_NE(WaitFor("second", "EXIT=0").find("the door has ended"), std::string::npos) << Capture("second");
    EXPECT_FALSE(std::filesystem::exists(monitor_)) << "the socket goes with the door";
    close(deaf);
}

// The sysop's Shift and Alt keys through the viewer act as on the door's own
// keyboard: Shift+PgUp raises the caller's level without a byte to the
// caller, Alt-C opens a chat on both screens, Alt-H hangs up.
TEST_F(MonitoredDoor, TheSysopsShiftAndAltKeysActThroughTheViewer) {
    std::ofstream(directory_ / "CHATSTAR.ASC", std::ios::binary) << "Chat with the sysop begins\r\n";
    TelnetCaller caller;
    ASSERT_NO_FATAL_FAILURE(CallTheDoor(caller));
    Attach("viewer");
    WaitFor("viewer", "HBD: [");
    size_t before = caller.Screen().size();

    // Each key once the one before has shown: the key wait drops what was typed ahead.
    Shell(Tmux("send-keys -t :viewer F2"));
    ASSERT_NE(WaitFor("viewer", " LvL [ 20]").find(" LvL [ 20]"), std::string::npos) << Capture("viewer");
    Shell(Tmux("send-keys -t :viewer S-PPage"));
    ASSERT_NE(WaitFor("viewer", " LvL [ 25]").find(" LvL [ 25]"), std::string::npos) << Capture("viewer");
    caller.WaitForQuiet();
    EXPECT_EQ(caller.Screen().size(), before) << "nothing of the hot keys reached the caller";

    Shell(Tmux("send-keys -t :viewer M-c"));
    ASSERT_TRUE(caller.WaitFor("Chat with the sysop begins\r\n")) << caller.Screen();
    EXPECT_NE(WaitFor("viewer", "Chat with the sysop begins").find("Chat with the sysop begins"), std::string::npos)
        << Capture("viewer");
    Shell(Tmux("send-keys -t :viewer -l hi"));
    ASSERT_TRUE(caller.WaitFor("hi")) << caller.Screen();
    // The chat writes on at the cursor: "hi" starts the row under the banner.
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::string> rows = Lines(Capture("viewer"));
        for (size_t row = 0; row + 1 < rows.size(); ++row)
            if (rows[row].find("Chat with the sysop begins") != std::string::npos)
                return rows[row + 1].rfind("hi", 0) == 0;
        return false;
    })) << Capture("viewer");

    Shell(Tmux("send-keys -t :viewer M-h"));
    EXPECT_TRUE(caller.WaitForHangUp()) << "the door dropped DTR";
    EXPECT_EQ(ExitStatus(door_), 0);
    EXPECT_NE(WaitFor("viewer", "EXIT=0").find("the door has ended"), std::string::npos) << Capture("viewer");
    EXPECT_EQ(NodeField("SecurityLevel"), "25") << "the raised level written back";
}

// What lstat says of a path, down to its inode and modification time.
std::string PathState(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return "nothing";
    return "inode " + std::to_string(status.st_ino) + ", mode " + std::to_string(status.st_mode) + ", size " +
           std::to_string(status.st_size) + ", modified " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

// Only a socket is the monitor's to replace: anything else at the path stops
// the door at start with one line, and stays as it was.
TEST_F(MonitoredDoor, AFileThatIsNoSocketStopsTheDoorAndStaysAsItWas) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a text file", [](const std::string& path) { std::ofstream(path) << "the sysop's notes\n"; }},
        {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        row.make(monitor_);
        std::string before = PathState(monitor_);
        pid_t door = -1;
        std::string errors = RunDoor(door);
        EXPECT_EQ(ExitStatus(door), 125);
        EXPECT_EQ(Shell("cat " + Quote(errors)),
                  "pc: PC_MONITOR: " + monitor_ + ": a file that is not a socket is there\n");
        EXPECT_EQ(PathState(monitor_), before);
        if (std::filesystem::is_regular_file(monitor_)) {
            EXPECT_EQ(FileBytes(monitor_), "the sysop's notes\n");
        }
        std::filesystem::remove(monitor_);
    }
}

// The door draws on its own terminal and the viewer shows the same picture;
// the viewer's keys reach the door as the console's would.
TEST_F(MonitoredDoor, ADoorWithItsOwnConsoleIsWatchedToo) {
    // Its standard error is its window: the notice is on the window's own screen, under the PC's picture.
    OpenWindow("door", "cd " + Quote(directory_.string()) + " && env TERM=screen PC_CONSOLE=terminal PC_MONITOR=" +
                           Quote(monitor_) + " PC_COM1=telnet:listen:0 " + Quote(binary_));
    TelnetCaller caller;
    uint16_t port = WaitForListeningPort([&] { return Shell(Tmux("capture-pane -a -p -t :door") + " 2>/dev/null"); });
    ASSERT_TRUE(caller.Connect(port)) << "port " << port;
    ASSERT_TRUE(caller.WaitFor("  HBD: ")) << caller.Screen();
    WaitFor("door", "HBD: [");
    Attach("viewer");
    WaitFor("viewer", "HBD: [");
    EXPECT_EQ(Capture("viewer"), Capture("door"));

    Shell(Tmux("send-keys -t :viewer -l Sy"));
    ASSERT_TRUE(caller.WaitFor("Sy")) << caller.Screen();
    WaitFor("door", "Handle: [Sy");
    ASSERT_TRUE(WaitUntil([&] { return Capture("viewer") == Capture("door"); })) << Capture("viewer") << Capture("door");
    caller.HangUp();
    EXPECT_NE(WaitFor("door", "EXIT=").find("EXIT=99"), std::string::npos) << Capture("door");
    EXPECT_NE(WaitFor("viewer", "EXIT=").find("the door has ended"), std::string::npos) << Capture("viewer");
}

}  // namespace
