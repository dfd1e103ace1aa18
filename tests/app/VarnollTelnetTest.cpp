// The built door with a real caller: build/varnoll listens on a loopback telnet
// port in a copy of the demo folder whose node files say remote on COM1, this
// test connects as the caller, reads the door's bytes into libvterm and
// answers the form.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ApplicationLog.h"
#include "app/ApplicationScreens.h"
#include "door/core/HostRecords.h"
#include "fixtures/DemoCopy.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/VtermScreen.h"

namespace {

const std::vector<std::string> kAnswers{
    "Joe Caller", "Joseph Caller", "1 Main Street", "1234", "555-0100", "a member", "to apply",
    "Ann, Bob",   "12",            "34",            "The Board", "tt", "dd", "mm", "rr", "zz", "h\xFFh",
};

// The form's labels as the caller's terminal gets them, in the form's order
// (a row's blanks before a label left out).
const std::vector<std::string> kFormLabels{
    "Handle: ", "Realname: ", "Address: ", "Zipcode: ", "Homephone: ", "What Are You Applying For:",
    "Why Do You Wanna Become a Member?: ", "Name Some References: ", "Years Modeming: ", "Age: ",
    "Name Some Boards You Visit: ", "THG: ", "D0D: ", "DOM: ", "RLX: ", "RZR: ", "HBD: ",
};

// The node's driver: the kit's UART driver, or the FOSSIL driver over the PC's FOSSIL.
enum class Driver { Uart, Fossil };

class DoorOverTelnet : public testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        binary_ = VARNOLL_BINARY_DIR "/varnoll";
        nodefile_ = VARNOLL_BINARY_DIR "/tools/nodefile";
        if (!std::filesystem::exists(binary_)) GTEST_SKIP() << "the door is not built at " << binary_;
        if (!std::filesystem::exists(nodefile_)) GTEST_SKIP() << "the node-file tool is not built at " << nodefile_;
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-telnet-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = std::filesystem::path(pattern) / "DEMO";
        CopyDemoDoor(directory_);
        std::string write = nodefile_ + " write --node 0 --dir '" + directory_.string() +
                            "' UserName='Joe Caller' MinutesLeft=60 AnsiGraphics=1 LocalLogin=0 ComPort=1 CommType=" +
                            std::string(GetParam() == Driver::Fossil ? "3" : "0");
        ASSERT_EQ(std::system(write.c_str()), 0);
        doorFileBefore_ = FileBytes(directory_ / "PCEDOOR.DA0");
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    // The door listening on a port the system picks; its standard error in STDERR.TXT.
    void StartDoor(const std::string& options = "") {
        child_ = fork();
        if (child_ != 0) return;
        if (chdir(directory_.c_str()) != 0) _exit(126);
        setenv("PC_CONSOLE", "none", 1);
        std::freopen((directory_ / "STDERR.TXT").c_str(), "w", stderr);
        setenv("PC_FOSSIL", GetParam() == Driver::Fossil ? "on" : "off", 1);
        setenv("PC_COM1", ("telnet:listen:0" + options).c_str(), 1);
        for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
        execl(binary_.c_str(), binary_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Where the door listens, as its notice on standard error says.
    uint16_t ListeningPort() const {
        return WaitForListeningPort([this] { return FileBytes(directory_ / "STDERR.TXT"); });
    }
    // The door listening, and the caller on its line once TEXT has come.
    bool CallTheDoor(TelnetCaller& caller, const std::string& text) {
        StartDoor();
        port_ = ListeningPort();
        return caller.Connect(port_) && caller.WaitFor(text);
    }
    int ExitStatus() {
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int16_t MinutesLeftWrittenBack() const {
        door::DoorInfo info;
        std::string bytes = FileBytes(directory_ / "PCEDOOR.DA0");
        if (bytes.size() < door::DoorInfo::kSize) return -1;
        std::copy(bytes.begin(), bytes.begin() + door::DoorInfo::kSize, info.Bytes().begin());
        return info.Get(door::doorinfo::kMinutesLeft);
    }

    std::string binary_, nodefile_;
    std::vector<std::pair<std::string, std::string>> environment_;  // more settings for the door
    std::filesystem::path directory_;
    std::string doorFileBefore_;
    pid_t child_ = -1;
    uint16_t port_ = 0;  // where the door listened
};

// The door binds its port only once it is up, with its signals in place.
bool PortTaken(uint16_t port) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool taken = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    close(probe);
    return taken;
}

// ASCII as it is, the fill dot as its CP437 byte, anything else as "?".
std::string RowText(const VtermScreen& screen, int row) {
    constexpr char32_t kMiddleDot = U'\u00B7';
    std::string text;
    for (int column = 1; column <= screen.Columns(); ++column) {
        char32_t glyph = screen.Cell(column, row).glyph;
        text += glyph < 0x80 ? char(glyph) : glyph == kMiddleDot ? char(app::kFillCharacter) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The texts of a recording's input events run together, as JSON writes them.
std::string InputEvents(const std::string& recording) {
    std::string keys;
    for (const std::string& event : Lines(recording)) {
        size_t text = event.find(", \"i\", \"");
        if (text != std::string::npos) keys += event.substr(text + 8, event.size() - text - 10);
    }
    return keys;
}

// What `asciinema cat` writes for a recording, and its exit status. It reads
// keys from a terminal of its own, so it runs in a tmux pane, its output going
// to a file; the pane signals when it is done.
struct Replay {
    int status = -1;
    std::string output;
};
Replay AsciinemaCat(const std::filesystem::path& recording) {
    std::filesystem::path output = recording.string() + ".out", status = recording.string() + ".status";
    std::string tmux = "tmux -u -L varnoll-cat-" + std::to_string(getpid()) + " -f /dev/null ";
    Shell(tmux + "new-session -d -x 80 -y 25 " +
          Quote("asciinema cat " + Quote(recording.string()) + " >" + Quote(output.string()) + " 2>&1; echo $? >" +
                Quote(status.string()) + "; tmux wait-for -S replayed"));
    Shell(tmux + "wait-for replayed 2>/dev/null");
    Shell(tmux + "kill-server 2>/dev/null");
    std::string code = FileBytes(status);
    return {code.empty() ? -1 : std::stoi(code), FileBytes(output)};
}

TEST_P(DoorOverTelnet, ACallerSeesTheFormAnswersItAndTheApplicationLands) {
    TelnetCaller caller;
    ASSERT_TRUE(CallTheDoor(caller, "  HBD: ")) << caller.Screen();
    caller.WaitForQuiet();

    VtermScreen terminal;
    terminal.FeedCp437(caller.Screen(), VtermScreen::Wrap::Immediate);
    EXPECT_EQ(RowText(terminal, 10), "        the apply for the Varnoll Demo Board");
    const std::string dots(28, char(app::kFillCharacter));
    EXPECT_EQ(RowText(terminal, 12), "Handle: [" + dots + "] Realname: [" + std::string(29, char(app::kFillCharacter)) + "]");
    EXPECT_EQ(RowText(terminal, 17), "Years Modeming: [" + std::string(2, char(app::kFillCharacter)) + "]  Age: [" +
                                         std::string(2, char(app::kFillCharacter)) + "]");
    EXPECT_EQ(terminal.Cell(1, 12).foreground, 1) << "the prompts in light blue";
    EXPECT_TRUE(terminal.Cell(1, 12).bright);
    EXPECT_EQ(terminal.CursorRow(), 12) << "the cursor waits in the first field";
    EXPECT_EQ(terminal.CursorColumn(), 10);

    for (const std::string& answer : kAnswers) caller.Type(answer + "\r");
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(ExitStatus(), 0);

    std::vector<std::string> lines = Lines(FileBytes(directory_ / "APPLY.LOG"));
    ASSERT_EQ(lines.size(), app::kLogSpacerLines + app::kLogEntryLines);
    EXPECT_EQ(lines[24], "Handle   : Joe Caller");
    EXPECT_EQ(lines[53], "HBD  : h\xFFh") << "FFh from the caller reaches the log as one byte";
    EXPECT_NE(caller.Wire().find("h\xFF\xFFh"), std::string::npos) << "its echo comes back doubled";
    EXPECT_NE(caller.Screen().find("the varnoll workshop"), std::string::npos) << "the closing banner";
    int16_t minutes = MinutesLeftWrittenBack();
    EXPECT_TRUE(minutes == 60 || minutes == 59) << minutes;
}

TEST_P(DoorOverTelnet, ACallerWhoHangsUpEndsTheDoorWithNinetyNine) {
    TelnetCaller caller;
    ASSERT_TRUE(CallTheDoor(caller, "Handle: "));
    caller.Type("Jo");
    ASSERT_TRUE(caller.WaitFor("Jo"));
    caller.HangUp();
    EXPECT_EQ(ExitStatus(), 99);
    EXPECT_EQ(FileBytes(directory_ / "STDERR.TXT"), "pc: COM1 listens on 127.0.0.1:" + std::to_string(port_) +
                                                         "\nNo carrier..., Exiting with error level 99.\r\n")
        << "a headless door tells its sysop too";
    EXPECT_EQ(FileBytes(directory_ / "APPLY.LOG"), " \r\n \r\n");
    EXPECT_EQ(FileBytes(directory_ / "PCEDOOR.DA0").size(), doorFileBefore_.size()) << "written back whole";
    int16_t minutes = MinutesLeftWrittenBack();
    EXPECT_TRUE(minutes == 60 || minutes == 59) << minutes;
}

// A node file naming COM9, where the kit has no port: a headless door has no
// screen for its sysop, so the two lines of the failure go to standard error.
TEST_P(DoorOverTelnet, APortThatCannotOpenIsReportedOnStandardErrorWithItsLevel) {
    std::string write = nodefile_ + " write --node 0 --dir " + Quote(directory_.string()) + " ComPort=9";
    ASSERT_EQ(std::system(write.c_str()), 0);
    TelnetCaller caller;
    ASSERT_TRUE(CallTheDoor(caller, ""));
    EXPECT_TRUE(caller.WaitForHangUp());
    // The comm layer's status for no UART (8906) or no FOSSIL port (2950), as one byte.
    bool fossil = GetParam() == Driver::Fossil;
    EXPECT_EQ(ExitStatus(), fossil ? 134 : 202);
    EXPECT_EQ(FileBytes(directory_ / "STDERR.TXT"),
              "pc: COM1 listens on 127.0.0.1:" + std::to_string(port_) + "\n" +
                  "varnoll: PCEDOOR.DA0 names ComPort 9: the door knows COM1 to COM8.\r\n" +
                  (fossil ? "Failed to open port...\r\nError code: 134\r\n" : "Failed to open port...\r\nError code: 202\r\n"));
}

// The sysop replays a recorded call with Debian's asciinema, in a real terminal.
TEST_P(DoorOverTelnet, ARecordedCallReplaysInAsciinemaWithTheCallersKeys) {
    if (Shell("command -v asciinema").empty() || Shell("command -v tmux").empty())
        GTEST_SKIP() << "asciinema or tmux is not installed";
    environment_ = {{"PC_RECORD", (directory_ / "node%n.cast").string()}, {"PC_RECORD_KEYS", "on"}, {"PC_NODE", "7"}};
    TelnetCaller caller;
    ASSERT_TRUE(CallTheDoor(caller, "Handle: "));
    for (const std::string& answer : kAnswers) caller.Type(answer + "\r");
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(ExitStatus(), 0);

    std::string recording = FileBytes(directory_ / "node7.cast");
    std::vector<std::string> events = Lines(recording);
    ASSERT_GT(events.size(), 2u);
    EXPECT_TRUE(events[0].starts_with("{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": ")) << events[0];
    std::string keys = InputEvents(recording);
    EXPECT_NE(keys.find("Joseph Caller\\u000d1 Main Street\\u000d"), std::string::npos) << "the caller's keys: " << keys;
    EXPECT_EQ(recording.find("\xff\xff"), std::string::npos) << "no telnet escapes in the recording";

    Replay replay = AsciinemaCat(directory_ / "node7.cast");
    EXPECT_EQ(replay.status, 0) << replay.output;
    for (const std::string& label : kFormLabels)
        EXPECT_NE(replay.output.find(label), std::string::npos) << "the form's " << label << "\n" << replay.output;
    for (size_t field = 0; field + 1 < kAnswers.size(); ++field)
        EXPECT_NE(replay.output.find(kAnswers[field]), std::string::npos) << kAnswers[field] << "\n" << replay.output;
    EXPECT_NE(replay.output.find("h\u00A0h"), std::string::npos) << "CP437 FFh as UTF-8's no-break space";

    std::string tmux = "tmux -u -L varnoll-cast-" + std::to_string(getpid()) + " -f /dev/null ";
    Shell(tmux + "new-session -d -x 80 -y 25 " +
          Quote("asciinema cat " + Quote((directory_ / "node7.cast").string()) + "; sleep 30"));
    std::string picture;
    for (int attempt = 0; attempt < 200 && picture.find("the varnoll workshop") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        picture = Shell(tmux + "capture-pane -p");
    }
    Shell(tmux + "kill-server 2>/dev/null");
    EXPECT_NE(picture.find("Thanks for applying"), std::string::npos) << picture;
    EXPECT_NE(picture.find("-= the varnoll workshop =-"), std::string::npos) << "drawn where the caller saw it\n" << picture;
}

// A door killed outright in the middle of a recorded call: what was recorded
// stays, as whole events asciinema reads. The recorder writes an event out
// once one of the other kind begins, so when the caller sees its second key
// echoed, the form and both keys have reached the file.
TEST_P(DoorOverTelnet, ADoorKilledInARecordedCallKeepsTheRecordingSoFar) {
    if (Shell("command -v asciinema").empty() || Shell("command -v tmux").empty())
        GTEST_SKIP() << "asciinema or tmux is not installed";
    environment_ = {{"PC_RECORD", (directory_ / "call.cast").string()}, {"PC_RECORD_KEYS", "on"}};
    TelnetCaller caller;
    ASSERT_TRUE(CallTheDoor(caller, "  HBD: "));
    caller.Type("Jo");
    ASSERT_TRUE(caller.WaitFor("Jo"));
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(std::exchange(child_, -1), &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_EQ(InputEvents(FileBytes(directory_ / "call.cast")), "Jo");
    Replay replay = AsciinemaCat(directory_ / "call.cast");
    EXPECT_EQ(replay.status, 0) << replay.output;
    for (const std::string& label : kFormLabels)
        EXPECT_NE(replay.output.find(label), std::string::npos) << "the form's " << label << "\n" << replay.output;
}

// The board's stop, or a sysop's kill: the call ends as the sysop's hang-up
// ends it, with the node files written back and the caller let go.
TEST_P(DoorOverTelnet, AStopSignalEndsTheCallAsTheSysopsHangUpDoes) {
    auto writtenAt = std::filesystem::last_write_time(directory_ / "PCEDOOR.DA0");
    TelnetCaller caller;
    ASSERT_TRUE(CallTheDoor(caller, "Handle: "));
    caller.Type("Jo");
    ASSERT_TRUE(caller.WaitFor("Jo"));
    kill(child_, SIGTERM);
    EXPECT_TRUE(caller.WaitForHangUp()) << "the door dropped DTR";
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_GT(std::filesystem::last_write_time(directory_ / "PCEDOOR.DA0"), writtenAt) << "written back";
    EXPECT_EQ(FileBytes(directory_ / "PCEDOOR.DA0").size(), doorFileBefore_.size());
    int16_t minutes = MinutesLeftWrittenBack();
    EXPECT_TRUE(minutes == 60 || minutes == 59) << minutes;
    EXPECT_EQ(FileBytes(directory_ / "APPLY.LOG"), " \r\n \r\n") << "no half application";
}

// A door still waiting for its caller when it is told to stop.
TEST_P(DoorOverTelnet, AStopSignalBeforeAnyoneCalledEndsTheWait) {
    StartDoor();
    uint16_t port = ListeningPort();
    ASSERT_NE(port, 0) << "the door says where it listens";
    ASSERT_TRUE(PortTaken(port)) << "the door listens there";
    kill(child_, SIGTERM);
    EXPECT_EQ(ExitStatus(), 99) << "no carrier";
}

// Debian's telnet in tmux, a UTF-8 terminal that answers a cursor-position
// request: utf8=auto finds UTF-8, and tmux draws the form as the PC does,
// glyphs and rows, the probe gone from the screen and from the keys.
TEST_P(DoorOverTelnet, DebianTelnetInATmuxTerminalIsFoundToSpeakUtf8AndSeesTheForm) {
    if (Shell("command -v tmux").empty() || !std::filesystem::exists("/usr/bin/telnet"))
        GTEST_SKIP() << "tmux or /usr/bin/telnet is not installed";
    StartDoor(",utf8=auto");
    uint16_t port = ListeningPort();
    ASSERT_NE(port, 0) << "the door says where it listens";
    std::string tmux = "tmux -u -L varnoll-telnet-" + std::to_string(getpid()) + " -f /dev/null ";
    std::string telnet = "/usr/bin/telnet 127.0.0.1 " + std::to_string(port) + "; sleep 60";
    Shell(tmux + "new-session -d -x 80 -y 25 " + Quote("sh -c " + Quote(telnet)));
    auto screen = [&] { return Lines(Shell(tmux + "capture-pane -p")); };
    auto waitFor = [&](const std::string& text) {
        for (int attempt = 0; attempt < 400; ++attempt) {
            std::vector<std::string> rows = screen();
            for (const std::string& row : rows)
                if (row.find(text) != std::string::npos) return rows;
            usleep(25'000);
        }
        return screen();
    };
    const std::string dot = "\u00B7";  // the fill character, CP437 FAh, as tmux draws it in UTF-8
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int k = 0; k < times; ++k) out += text;
        return out;
    };
    std::vector<std::string> rows = waitFor("  HBD: ");
    ASSERT_GE(rows.size(), 17u);
    EXPECT_EQ(rows[9], "        the apply for the Varnoll Demo Board");
    EXPECT_EQ(rows[11], "Handle: [" + repeated(dot, 28) + "] Realname: [" + repeated(dot, 29) + "]");
    EXPECT_EQ(rows[16].substr(0, 17), "Years Modeming: [");
    Shell(tmux + "send-keys 'Joe'");
    rows = waitFor("[Joe");
    EXPECT_EQ(rows[11].substr(0, 12), "Handle: [Joe") << "the keys arrive, the probe's answer does not";
    kill(child_, SIGTERM);
    EXPECT_EQ(ExitStatus(), 0);
    Shell(tmux + "kill-server 2>/dev/null");
}

INSTANTIATE_TEST_SUITE_P(Drivers, DoorOverTelnet, testing::Values(Driver::Uart, Driver::Fossil),
                         [](const testing::TestParamInfo<Driver>& driver) {
                             return driver.param == Driver::Uart ? "Uart" : "Fossil";
                         });

}  // namespace
