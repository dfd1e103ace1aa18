// The built door with a real caller: build/varnoll listens on a loopback telnet
// port in a copy of the demo folder whose node files say remote on COM1, this
// test connects as the caller, reads the door's bytes into libvterm and
// answers the form.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationLog.h"
#include "app/ApplicationScreens.h"
#include "door/core/HostRecords.h"
#include "fixtures/Shell.h"
#include "fixtures/VtermScreen.h"

namespace {

constexpr uint8_t kIac = 0xFF, kSb = 0xFA, kSe = 0xF0, kWill = 0xFB, kDont = 0xFE;
constexpr int kReadTimeoutMs = 10'000;
constexpr int kQuietMs = 300;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

uint16_t FreeLoopbackPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// The caller's end of the call: the telnet commands taken out of what the door
// sends (a doubled IAC is one FFh of data), the rest kept as the screen's bytes.
class TelnetCaller {
public:
    bool Connect(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int attempt = 0; attempt < 400; ++attempt) {
            socket_ = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
            close(socket_);
            socket_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    ~TelnetCaller() { HangUp(); }
    void HangUp() {
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
    }
    // Data bytes; an FFh goes out doubled, as telnet requires.
    void Type(const std::string& bytes) const {
        std::string wire;
        for (char c : bytes) {
            wire += c;
            if (uint8_t(c) == kIac) wire += c;
        }
        (void)!write(socket_, wire.data(), wire.size());
    }
    // Until `text` is on the screen's byte stream (after what the last wait
    // found); false when the door hangs up or goes quiet first.
    bool WaitFor(const std::string& text) {
        for (;;) {
            size_t at = screen_.find(text, searchFrom_);
            if (at != std::string::npos) {
                searchFrom_ = at + text.size();
                return true;
            }
            if (!ReadSome()) return false;
        }
    }
    // Until the door has sent nothing for a moment: it waits for a key.
    void WaitForQuiet() {
        while (ReadSome(kQuietMs)) {
        }
    }
    // Until the door closes the connection.
    void WaitForHangUp() {
        while (ReadSome()) {
        }
    }
    const std::string& Screen() const { return screen_; }
    const std::string& Wire() const { return wire_; }

private:
    bool ReadSome(int timeoutMs = kReadTimeoutMs) {
        pollfd wait{socket_, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        ssize_t got = read(socket_, buffer, sizeof buffer);
        if (got <= 0) return false;
        wire_.append(buffer, size_t(got));
        for (ssize_t i = 0; i < got; ++i) Parse(uint8_t(buffer[i]));
        return true;
    }
    void Parse(uint8_t byte) {
        switch (state_) {
            case State::Data:
                if (byte == kIac) state_ = State::Command;
                else screen_ += char(byte);
                return;
            case State::Command:
                if (byte == kIac) {
                    screen_ += char(byte);
                    state_ = State::Data;
                } else if (byte == kSb) {
                    state_ = State::Subnegotiation;
                } else {
                    state_ = byte >= kWill && byte <= kDont ? State::Option : State::Data;
                }
                return;
            case State::Option: state_ = State::Data; return;
            case State::Subnegotiation: if (byte == kIac) state_ = State::SubnegotiationIac; return;
            case State::SubnegotiationIac: state_ = byte == kSe ? State::Data : State::Subnegotiation; return;
        }
    }

    enum class State { Data, Command, Option, Subnegotiation, SubnegotiationIac };
    int socket_ = -1;
    State state_ = State::Data;
    std::string wire_;
    std::string screen_;
    size_t searchFrom_ = 0;
};

const std::vector<std::string> kAnswers{
    "Joe Caller", "Joseph Caller", "1 Main Street", "1234", "555-0100", "a member", "to apply",
    "Ann, Bob",   "12",            "34",            "The Board", "tt", "dd", "mm", "rr", "zz", "h\xFFh",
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
        std::filesystem::copy(VARNOLL_SOURCE_DIR "/demo", directory_);
        std::filesystem::remove(directory_ / "APPLY.LOG");
        std::string write = nodefile_ + " write --node 0 --dir '" + directory_.string() +
                            "' UserName='Joe Caller' MinutesLeft=60 AnsiGraphics=1 LocalLogin=0 ComPort=1 CommType=" +
                            std::string(GetParam() == Driver::Fossil ? "3" : "0");
        ASSERT_EQ(std::system(write.c_str()), 0);
        doorFileBefore_ = ReadAll(directory_ / "PCEDOOR.DA0");
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    void StartDoor(uint16_t port) {
        child_ = fork();
        if (child_ != 0) return;
        if (chdir(directory_.c_str()) != 0) _exit(126);
        setenv("PC_CONSOLE", "none", 1);
        setenv("PC_FOSSIL", GetParam() == Driver::Fossil ? "on" : "off", 1);
        setenv("PC_COM1", ("telnet:listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
        execl(binary_.c_str(), binary_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int ExitStatus() {
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int16_t MinutesLeftWrittenBack() const {
        door::DoorInfo info;
        std::string bytes = ReadAll(directory_ / "PCEDOOR.DA0");
        if (bytes.size() < door::DoorInfo::kSize) return -1;
        std::copy(bytes.begin(), bytes.begin() + door::DoorInfo::kSize, info.Bytes().begin());
        return info.Get(door::doorinfo::kMinutesLeft);
    }

    std::string binary_, nodefile_;
    std::filesystem::path directory_;
    std::string doorFileBefore_;
    pid_t child_ = -1;
};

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

TEST_P(DoorOverTelnet, ACallerSeesTheFormAnswersItAndTheApplicationLands) {
    uint16_t port = FreeLoopbackPort();
    StartDoor(port);
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(port));
    ASSERT_TRUE(caller.WaitFor("  HBD: ")) << caller.Screen();
    caller.WaitForQuiet();

    VtermScreen terminal;
    terminal.Feed(caller.Screen());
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
    caller.WaitForHangUp();
    EXPECT_EQ(ExitStatus(), 0);

    std::vector<std::string> lines = Lines(ReadAll(directory_ / "APPLY.LOG"));
    ASSERT_EQ(lines.size(), app::kLogSpacerLines + app::kLogEntryLines);
    EXPECT_EQ(lines[24], "Handle   : Joe Caller");
    EXPECT_EQ(lines[53], "HBD  : h\xFFh") << "FFh from the caller reaches the log as one byte";
    EXPECT_NE(caller.Wire().find("h\xFF\xFFh"), std::string::npos) << "its echo comes back doubled";
    EXPECT_NE(caller.Screen().find("the varnoll workshop"), std::string::npos) << "the closing banner";
    int16_t minutes = MinutesLeftWrittenBack();
    EXPECT_TRUE(minutes == 60 || minutes == 59) << minutes;
}

TEST_P(DoorOverTelnet, ACallerWhoHangsUpEndsTheDoorWithNinetyNine) {
    uint16_t port = FreeLoopbackPort();
    StartDoor(port);
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(port));
    ASSERT_TRUE(caller.WaitFor("Handle: "));
    caller.Type("Jo");
    ASSERT_TRUE(caller.WaitFor("Jo"));
    caller.HangUp();
    EXPECT_EQ(ExitStatus(), 99);
    EXPECT_EQ(ReadAll(directory_ / "APPLY.LOG"), " \r\n \r\n");
    EXPECT_EQ(ReadAll(directory_ / "PCEDOOR.DA0").size(), doorFileBefore_.size()) << "written back whole";
    int16_t minutes = MinutesLeftWrittenBack();
    EXPECT_TRUE(minutes == 60 || minutes == 59) << minutes;
}

INSTANTIATE_TEST_SUITE_P(Drivers, DoorOverTelnet, testing::Values(Driver::Uart, Driver::Fossil),
                         [](const testing::TestParamInfo<Driver>& driver) {
                             return driver.param == Driver::Uart ? "Uart" : "Fossil";
                         });

}  // namespace
