// The built door on a node that runs its doors through a FOSSIL (CommType 3,
// PC_FOSSIL=on), with Debian's own telnet client as the caller, in tmux: the
// caller reads the form on the client's screen, types the answers, and the
// application lands in the log.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DemoCopy.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

class FossilTelnetCaller : public testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        if (Shell("command -v telnet").empty()) GTEST_SKIP() << "telnet is not installed";
        binary_ = VARNOLL_BINARY_DIR "/varnoll";
        std::string nodefile = VARNOLL_BINARY_DIR "/tools/nodefile";
        if (!std::filesystem::exists(binary_) || !std::filesystem::exists(nodefile))
            GTEST_SKIP() << "the door and nodefile are not built in " VARNOLL_BINARY_DIR;
        socket_ = "varnoll-fossil-" + std::to_string(getpid());
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-fossil-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = std::filesystem::path(pattern) / "DEMO";
        CopyDemoDoor(directory_);
        std::string write = nodefile + " write --node 0 --dir " + Quote(directory_.string()) +
                            " UserName='Joe Caller' MinutesLeft=60 AnsiGraphics=1 LocalLogin=0 ComPort=1 CommType=3";
        ASSERT_EQ(std::system(write.c_str()), 0);
    }
    void TearDown() override {
        if (door_ > 0) {
            kill(door_, SIGKILL);
            waitpid(door_, nullptr, 0);
        }
        if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    std::string Tmux(const std::string& arguments) const { return "tmux -u -L " + socket_ + " -f /dev/null " + arguments; }
    std::string Capture() const { return Shell(Tmux("capture-pane -p")); }
    bool WaitForCaller(const std::string& text) const {
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (Capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    // The door listening where the system picks: the port its notice on standard error gives.
    uint16_t StartDoor() {
        std::filesystem::path errors = directory_ / "STDERR.TXT";
        door_ = fork();
        if (door_ == 0) {
            if (chdir(directory_.c_str()) != 0) _exit(126);
            std::freopen(errors.c_str(), "w", stderr);
            setenv("PC_CONSOLE", "none", 1);
            setenv("PC_FOSSIL", "on", 1);
            setenv("PC_COM1", "telnet:listen:0", 1);
            execl(binary_.c_str(), binary_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return WaitForListeningPort([&] { return FileBytes(errors); });
    }
    int DoorStatus() {
        int status = 0;
        waitpid(door_, &status, 0);
        door_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string binary_, socket_;
    std::filesystem::path directory_;
    pid_t door_ = -1;
};

TEST_F(FossilTelnetCaller, ARealTelnetCallerAppliesThroughTheFossil) {
    uint16_t port = StartDoor();
    ASSERT_NE(port, 0) << "the door says where it listens";
    std::string caller = "telnet 127.0.0.1 " + std::to_string(port) + "; echo CALLER-DONE; sleep 60";
    Shell(Tmux("new-session -d -x 80 -y 30 " + Quote("sh -c " + Quote(caller))));
    ASSERT_TRUE(WaitForCaller("Handle:")) << Capture();
    ASSERT_TRUE(WaitForCaller("Realname:")) << Capture();
    for (const std::string& answer : kFormAnswers) {
        Shell(Tmux("send-keys -l " + Quote(answer)));
        Shell(Tmux("send-keys Enter"));
    }
    EXPECT_EQ(DoorStatus(), 0);
    EXPECT_TRUE(WaitForCaller("Connection closed by foreign host.")) << Capture();
    std::vector<std::string> log = Lines(FileBytes(directory_ / "APPLY.LOG"));
    ASSERT_GT(log.size(), 24u);
    EXPECT_EQ(log[24], "Handle   : Joe Caller");
    EXPECT_NE(FileBytes(directory_ / "APPLY.LOG").find("Joseph Caller"), std::string::npos);
}

}  // namespace
