// The built board with one node and a caller on loopback telnet: from the
// connect to the first byte of the door's title (its clear screen), for
// three callers: one that answers the telnet options and the cursor-position
// request, one that refuses the options and does not answer the request (a
// telnet client in a terminal that does not), and one that answers nothing
// (no telnet at all). Each as milliseconds and as a ratio against 150 ms.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "fixtures/LoopbackSocket.h"
#include "fixtures/RunningBoard.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTitleGoalMs = 150;
constexpr const char* kTitleStart = "\x1B[2J";
constexpr uint8_t kIac = 0xFF, kWill = 0xFB, kWont = 0xFC, kDo = 0xFD;

enum class Caller { Answers, RefusesAndIsSilent, Silent };

// The caller's answers to what has come so far: WONT to every DO and DONT
// to every WILL (or nothing), and a CP437 terminal's position after the probe.
std::string Answers(Caller caller, const std::string& wire, size_t& answered) {
    std::string out;
    if (caller == Caller::Silent) return out;
    for (; answered + 2 < wire.size(); ++answered) {
        if (uint8_t(wire[answered]) != kIac) continue;
        uint8_t verb = uint8_t(wire[answered + 1]);
        if (verb == kDo) out += {char(kIac), char(kWont), wire[answered + 2]};
        if (verb == kWill) out += {char(kIac), char(0xFE), wire[answered + 2]};
    }
    if (caller == Caller::Answers && wire.find("\x1B[6n") != std::string::npos && wire.find("\x1B[1;3R") == std::string::npos)
        out += "\x1B[1;3R";
    return out;
}

// Milliseconds from the connect to the title's first byte; negative when it never came.
double ConnectToTitle(uint16_t port, Caller caller) {
    Clock::time_point start = Clock::now();
    int descriptor = ConnectToLoopback(port);
    if (descriptor < 0) return -1;
    std::string wire;
    size_t answered = 0;
    bool probeAnswered = false;
    while (wire.find(kTitleStart) == std::string::npos) {
        pollfd watched{descriptor, POLLIN, 0};
        if (poll(&watched, 1, 5000) <= 0) break;
        char buffer[4096];
        ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        wire.append(buffer, size_t(got));
        std::string reply = Answers(caller, wire, answered);
        if (reply.find("\x1B[1;3R") != std::string::npos) {
            if (probeAnswered) reply.erase(reply.find("\x1B[1;3R"));
            probeAnswered = true;
        }
        if (!reply.empty()) send(descriptor, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    close(descriptor);
    return wire.find(kTitleStart) == std::string::npos ? -1 : ms;
}

void ConnectToTitleThroughTheBoard(benchmark::State& state) {
    Caller caller = Caller(state.range(0));
    RunningBoard board;
    if (!board.Start(1)) {
        state.SkipWithError("the board did not start");
        return;
    }
    double worst = 0, total = 0;
    int calls = 0;
    for (auto _ : state) {
        double ms = ConnectToTitle(board.Port(), caller);
        if (ms < 0) {
            state.SkipWithError("no title came");
            return;
        }
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
        total += ms;
        ++calls;
        board.LineWith("node 1 ");  // the node is free again before the next call
    }
    state.counters["title_ms_mean"] = total / calls;
    state.counters["title_ms_worst"] = worst;
    state.counters["ratio_to_goal"] = worst / kTitleGoalMs;
}

BENCHMARK(ConnectToTitleThroughTheBoard)
    ->ArgName("caller")
    ->Arg(int(Caller::Answers))
    ->Arg(int(Caller::RefusesAndIsSilent))
    ->Arg(int(Caller::Silent))
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
