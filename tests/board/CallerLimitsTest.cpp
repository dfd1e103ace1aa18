// build/varnoll-board against hostile callers, as real processes on loopback:
// floods of half-sent requests and idle telnet connections under a service's
// descriptor limit, descriptors running out under it, one address holding
// more than its share, silent callers, the sysop's deny list.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessCpu.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/WebSocketCaller.h"

namespace {

using Clock = std::chrono::steady_clock;

// A busy loop takes a whole core; an idle board, even one refusing a flood, next to nothing.
constexpr double kMostCpuShare = 0.05;
constexpr auto kFormWithin = std::chrono::seconds(2);

// A connection from `from` to the board's loopback port, or -1.
int Dial(uint16_t port, const std::string& from) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in caller{}, board{};
    caller.sin_family = board.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &caller.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &board.sin_addr);
    board.sin_port = htons(port);
    if (bind(socket, reinterpret_cast<sockaddr*>(&caller), sizeof caller) == 0 &&
        connect(socket, reinterpret_cast<sockaddr*>(&board), sizeof board) == 0)
        return socket;
    close(socket);
    return -1;
}

// True when the other end closes within the time; what it sent before is kept.
bool ClosedWithin(int socket, std::chrono::milliseconds limit, std::string* sent = nullptr) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd wait{socket, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, left) <= 0) return false;
        char buffer[4096];
        ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return true;
        if (sent) sent->append(buffer, size_t(got));
    }
}

// Connections held open by the test; closed when it ends.
struct Crowd {
    std::vector<int> sockets;
    ~Crowd() {
        for (int socket : sockets) close(socket);
    }
    // Those the board has not closed yet.
    size_t StillOpen() const {
        size_t open = 0;
        for (int socket : sockets) {
            char byte;
            ssize_t got = recv(socket, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            open += got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return open;
    }
};

// The test process holds thousands of sockets at once.
bool RaiseOwnDescriptorLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted) return false;
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

// Log lines until none has come for a moment.
void ReadLogUntilQuiet(RunningBoard& board) {
    while (!board.NextLine(500).empty()) {
    }
}

class CallerLimits : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    RunningBoard board_;
};

// At a service's usual limit of 1,024 descriptors, 200 idle telnet connections
// and 2,000 half-sent requests from one address hold neither the board nor
// callers from elsewhere: the flood keeps only what one address may hold, and
// a telnet and a browser caller each see the form at once.
TEST_F(CallerLimits, AFloodFromOneAddressStarvesNoOtherCaller) {
    constexpr int kIdleTelnet = 200, kHalfSent = 2000;
    if (!RaiseOwnDescriptorLimit(kIdleTelnet + kHalfSent + 256)) GTEST_SKIP() << "the test cannot hold the flood";
    board_.LimitDescriptors(1024);
    ASSERT_TRUE(board_.Start(4, {"--web", "127.0.0.1:0"}));

    Crowd telnet, web;
    for (int i = 0; i < kIdleTelnet; ++i)
        if (int socket = Dial(board_.Port(), "127.0.0.1"); socket >= 0) telnet.sockets.push_back(socket);
    const std::string half = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Ag";
    for (int i = 0; i < kHalfSent; ++i)
        if (int socket = Dial(board_.WebPort(), "127.0.0.1"); socket >= 0) {
            (void)!send(socket, half.data(), half.size(), MSG_NOSIGNAL);
            web.sockets.push_back(socket);
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(telnet.StillOpen() + web.StillOpen(), 16u) << "one address holds no more than its connections";

    const double cpuBefore = bench::CpuSecondsOf(board_.Pid());
    const Clock::time_point before = Clock::now();
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port(), "127.0.0.2")) << caller.Screen();
    EXPECT_LT(Clock::now() - before, kFormWithin);
    const Clock::time_point webBefore = Clock::now();
    WebSocketCaller browser;
    ASSERT_TRUE(browser.Connect(board_.WebPort(), "", "127.0.0.2")) << browser.Failure();
    ASSERT_TRUE(browser.WaitFor("Handle: "));
    EXPECT_LT(Clock::now() - webBefore, kFormWithin);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
    EXPECT_LT(bench::CpuSecondsOf(board_.Pid()) - cpuBefore, kMostCpuShare * seconds);

    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(web.StillOpen(), 0u) << "a request not come whole within the request time is dropped";
    ReadLogUntilQuiet(board_);
    EXPECT_EQ(LinesWith(board_.LinesSoFar(), "refused 127.0.0.1: already 16 connections").size(), 1u)
        << "one line for the flood, not one per connection";
}

// Descriptors can still run out (a lower limit, the system's table full):
// the listeners then wait idle, say so once, and the caller who waited gets
// the door as soon as descriptors come back.
TEST_F(CallerLimits, ABoardOutOfDescriptorsWaitsIdleAndTakesTheWaitingCallers) {
    ASSERT_TRUE(board_.Start(2, {"--web", "127.0.0.1:0"}));
    rlimit normal{};
    ASSERT_EQ(prlimit(board_.Pid(), RLIMIT_NOFILE, nullptr, &normal), 0);
    // Past the standard streams no new descriptor fits, whatever gaps the board's table has.
    rlimit full{3, normal.rlim_max};
    ASSERT_EQ(prlimit(board_.Pid(), RLIMIT_NOFILE, &full, nullptr), 0);

    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(board_.Port(), "127.0.0.2")) << "the kernel queues the call";
    std::future<bool> browser = std::async(std::launch::async, [port = board_.WebPort()] {
        WebSocketCaller web;
        return web.Connect(port, "", "127.0.0.3") && web.WaitFor("Handle: ");
    });
    const double cpuBefore = bench::CpuSecondsOf(board_.Pid());
    const Clock::time_point before = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
    EXPECT_LT(bench::CpuSecondsOf(board_.Pid()) - cpuBefore, kMostCpuShare * seconds) << "no busy loop";

    ASSERT_EQ(prlimit(board_.Pid(), RLIMIT_NOFILE, &normal, nullptr), 0);
    EXPECT_TRUE(caller.WaitFor("Handle: ")) << caller.Screen();
    EXPECT_TRUE(browser.get()) << "the browser caller who waited gets the door too";
    ReadLogUntilQuiet(board_);
    const std::vector<std::string>& log = board_.LinesSoFar();
    EXPECT_EQ(LinesWith(log, "cannot accept telnet callers: Too many open files").size(), 1u);
    EXPECT_EQ(LinesWith(log, "cannot accept web callers: Too many open files").size(), 1u);
    EXPECT_EQ(LinesWith(log, "accepting telnet callers again").size(), 1u);
    EXPECT_EQ(LinesWith(log, "not started").size(), 0u);
}

// Two calls at once from one address; a third from it is told why and let
// go, while another address still gets a node.
TEST_F(CallerLimits, OneAddressHasTwoCallsAtOnceAndAThirdIsToldWhy) {
    ASSERT_TRUE(board_.Start(4));
    TelnetCaller first, second, third, elsewhere;
    ASSERT_TRUE(first.ConnectToForm(board_.Port()));
    ASSERT_TRUE(second.ConnectToForm(board_.Port()));
    ASSERT_TRUE(third.Connect(board_.Port()));
    EXPECT_TRUE(third.WaitForHangUp());
    EXPECT_EQ(third.Screen(), "Too many calls from your address at once, please call back later.\r\n");
    EXPECT_NE(board_.LineWith("refused 127.0.0.1: already 2 calls from that address"), "");
    EXPECT_TRUE(elsewhere.ConnectToForm(board_.Port(), "127.0.0.2")) << elsewhere.Screen();
    first.HangUp();
    EXPECT_NE(board_.LineWith("node 1 127.0.0.1:"), "");
    TelnetCaller again;
    EXPECT_TRUE(again.ConnectToForm(board_.Port())) << "a call's end gives the address its place back";
}

// Four connections that send nothing would hold a four-node board until the
// door's inactivity limit; a caller who has sent nothing at all, not even the
// answers every telnet client gives, is let go when the silent-call time is
// up, and one who answered keeps the call.
TEST_F(CallerLimits, ACallerWhoSendsNothingAtAllIsLetGo) {
    ASSERT_TRUE(board_.Start(2, {"--silent-call", "2"}));
    TelnetCaller talker;
    ASSERT_TRUE(talker.ConnectToForm(board_.Port()));
    int silent = Dial(board_.Port(), "127.0.0.2");
    ASSERT_GE(silent, 0);
    std::string sent;
    EXPECT_TRUE(ClosedWithin(silent, std::chrono::seconds(10), &sent)) << "the silent caller is hung up on";
    close(silent);
    EXPECT_NE(sent.find("Handle: "), std::string::npos) << "the door had shown its form";
    EXPECT_NE(board_.LineWith("node 2 127.0.0.2:"), "");
    EXPECT_EQ(LinesWith(board_.LinesSoFar(), "let go: nothing came in 2 s").size(), 1u);
    talker.Type("Jo");
    EXPECT_TRUE(talker.WaitFor("Jo")) << "the caller who answered is still in the door";
}

// Refused at accept with one line in the log; the list read again on SIGHUP,
// and a list that does not read leaves the one in use.
TEST_F(CallerLimits, TheDenyListRefusesAtAcceptAndIsReadAgainOnHangUp) {
    const std::filesystem::path deny = board_.DoorFolder() / "deny.txt";
    std::ofstream(deny) << "# flooders\n127.0.0.2\n10.0.0.0/8\n";
    ASSERT_TRUE(board_.Start(2, {"--deny", deny.string()}));
    int denied = Dial(board_.Port(), "127.0.0.2");
    std::string sent;
    EXPECT_TRUE(ClosedWithin(denied, std::chrono::seconds(5), &sent));
    close(denied);
    EXPECT_EQ(sent, "") << "a denied caller is told nothing";
    EXPECT_NE(board_.LineWith("refused 127.0.0.2: on the deny list"), "");
    {
        TelnetCaller allowed;
        EXPECT_TRUE(allowed.ConnectToForm(board_.Port(), "127.0.0.3"));
    }

    std::ofstream(deny) << "127.0.0.3/32\n";
    board_.Signal(SIGHUP);
    EXPECT_NE(board_.LineWith("deny list re-read"), "");
    TelnetCaller now;
    EXPECT_TRUE(now.ConnectToForm(board_.Port(), "127.0.0.2")) << now.Screen();
    int refused = Dial(board_.Port(), "127.0.0.3");
    EXPECT_TRUE(ClosedWithin(refused, std::chrono::seconds(5)));
    close(refused);

    std::ofstream(deny) << "127.0.0.300\n";
    board_.Signal(SIGHUP);
    EXPECT_NE(board_.LineWith("deny list kept as it was").find("line 1: 127.0.0.300"), std::string::npos);
    int stillRefused = Dial(board_.Port(), "127.0.0.3");
    EXPECT_TRUE(ClosedWithin(stillRefused, std::chrono::seconds(5)));
    close(stillRefused);
}

}  // namespace
