// The built door on a serial line: socat makes a pseudo-terminal pair, the
// door takes one end as its serial device (PC_COM1=serial:...), and this test
// is the caller's terminal on the other end. A pty has no modem lines: the
// carrier reads as up for as long as the other end is open, and the door's
// DTR reaches no one, so the call ends when the caller closes its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DemoCopy.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/Shell.h"

namespace {

constexpr int kReadTimeoutMs = 10'000;

enum class Driver { Uart, Fossil };

pid_t Spawn(const std::vector<std::string>& command, const std::filesystem::path& directory,
            const std::vector<std::pair<std::string, std::string>>& environment) {
    pid_t child = fork();
    if (child != 0) return child;
    if (chdir(directory.c_str()) != 0) _exit(126);
    int quiet = open("/dev/null", O_WRONLY);  // the door's console lines are not the test's
    dup2(quiet, 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
}

int StatusOf(pid_t& child) {
    int status = 0;
    waitpid(child, &status, 0);
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SerialCaller : public testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (Shell("command -v socat").empty()) GTEST_SKIP() << "socat is not installed";
        binary_ = VARNOLL_BINARY_DIR "/varnoll";
        std::string nodefile = VARNOLL_BINARY_DIR "/tools/nodefile";
        if (!std::filesystem::exists(binary_) || !std::filesystem::exists(nodefile))
            GTEST_SKIP() << "the door and nodefile are not built in " VARNOLL_BINARY_DIR;
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-serial-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root_ = pattern;
        directory_ = root_ / "DEMO";
        CopyDemoDoor(directory_);
        std::string write = nodefile + " write --node 0 --dir " + Quote(directory_.string()) +
                            " UserName='Joe Caller' MinutesLeft=60 AnsiGraphics=1 LocalLogin=0 ComPort=1 CommType=" +
                            (GetParam() == Driver::Fossil ? "3" : "0");
        ASSERT_EQ(std::system(write.c_str()), 0);

        doorEnd_ = root_ / "door";
        callerEnd_ = root_ / "caller";
        socat_ = Spawn({"socat", "pty,raw,echo=0,link=" + doorEnd_.string(), "pty,raw,echo=0,link=" + callerEnd_.string()},
                       root_, {});
        for (int attempt = 0; attempt < 200 && !(std::filesystem::exists(doorEnd_) && std::filesystem::exists(callerEnd_));
             ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(callerEnd_)) << "socat made no pty pair";
        terminal_ = open(callerEnd_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // the door must not hold it open
        ASSERT_GE(terminal_, 0);
        door_ = Spawn({binary_}, directory_,
                      {{"PC_CONSOLE", "none"},
                       {"PC_FOSSIL", GetParam() == Driver::Fossil ? "on" : "off"},
                       {"PC_COM1", "serial:" + doorEnd_.string() + ",baud=38400"}});
    }
    void TearDown() override {
        HangUp();
        for (pid_t* child : {&door_, &socat_}) {
            if (*child <= 0) continue;
            kill(*child, SIGKILL);
            waitpid(*child, nullptr, 0);
        }
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    // The caller's terminal: what the door sent, and typing.
    bool WaitFor(const std::string& text) {
        for (;;) {
            size_t at = screen_.find(text, searchFrom_);
            if (at != std::string::npos) {
                searchFrom_ = at + text.size();
                return true;
            }
            pollfd wait{terminal_, POLLIN, 0};
            if (poll(&wait, 1, kReadTimeoutMs) <= 0) return false;
            char buffer[4096];
            ssize_t got = read(terminal_, buffer, sizeof buffer);
            if (got <= 0) return false;
            screen_.append(buffer, size_t(got));
        }
    }
    void Type(const std::string& text) const { (void)!write(terminal_, text.data(), text.size()); }
    void HangUp() {
        if (terminal_ >= 0) close(terminal_);
        terminal_ = -1;
    }

    std::string binary_;
    std::filesystem::path root_, directory_, doorEnd_, callerEnd_;
    pid_t socat_ = -1, door_ = -1;
    int terminal_ = -1;
    std::string screen_;
    size_t searchFrom_ = 0;
};

TEST_P(SerialCaller, ACallerOnASerialLineApplies) {
    ASSERT_TRUE(WaitFor("  HBD: ")) << screen_;
    for (const std::string& answer : kFormAnswers) Type(answer + "\r");
    ASSERT_TRUE(WaitFor("the varnoll workshop")) << "the closing banner";
    EXPECT_EQ(StatusOf(door_), 0);
    std::string log = FileBytes(directory_ / "APPLY.LOG");
    EXPECT_NE(log.find("Handle   : Joe Caller"), std::string::npos) << log;
    EXPECT_NE(log.find("Joseph Caller"), std::string::npos);
}

TEST_P(SerialCaller, ACallerWhoHangsUpEndsTheDoorWithNinetyNine) {
    ASSERT_TRUE(WaitFor("Handle: "));
    Type("Jo");
    ASSERT_TRUE(WaitFor("Jo"));
    // The caller's terminal goes and the cable with it: socat does not end by
    // itself when one pty is closed, so it is ended, which closes the door's
    // end. With no modem lines the door sees that as the end of its stream.
    HangUp();
    kill(socat_, SIGTERM);
    StatusOf(socat_);
    EXPECT_EQ(StatusOf(door_), 99);
    EXPECT_EQ(FileBytes(directory_ / "APPLY.LOG"), " \r\n \r\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, SerialCaller, testing::Values(Driver::Uart, Driver::Fossil),
                         [](const testing::TestParamInfo<Driver>& driver) {
                             return driver.param == Driver::Uart ? "Uart" : "Fossil";
                         });

}  // namespace
