// varnoll-board as a sysop runs it: the built board, loopback telnet callers.
//   64 idle callers on 64 nodes, each door waiting for the first answer: every
//   door's CPU per second of wall time (the mean and the busiest), as a ratio
//   against the idle goal of 0.02% of a core, and the board's own CPU meanwhile;
//   the largest door's resident memory against 32 MiB;
//   64 applications at once, all 64 callers connecting together, from the first
//   connect to the last hang-up: the wall time, and the CPU all doors and the
//   board used for it;
//   a caller's start, from its connect to the door's first screen byte (the
//   clear before the title), against 150 ms on the worst call: for a telnet
//   client that refuses the options it is offered or answers none of them,
//   in a terminal that answers the charset probe's cursor-position request or
//   does not (answering neither, it is a caller who says nothing at all).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessCpu.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/LoopbackSocket.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/TelnetCaller.h"

namespace {

using bench::CpuSecondsOf;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 64;
constexpr double kIdleDoorGoal = 0.0002;
constexpr double kDoorMemoryGoalBytes = 32 << 20;
constexpr double kIdleWindowSeconds = 3.0;
constexpr double kSettleSeconds = 0.5;
constexpr double kCallerStartGoalMs = 150.0;
constexpr int kStartingCalls = 5;
// The first screen bytes a door sends a caller: the clear before its title.
constexpr const char* kDoorsOpeningClear = "\x1b[2J";

// From /proc/PID/stat: the process's own CPU (utime + stime) and that of its
// children it has waited for (cutime + cstime): a board's ended doors.
struct ProcessCpu {
    double own = 0, children = 0;
};

ProcessCpu CpuOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    constexpr size_t kUtime = 11, kStime = 12, kCutime = 13, kCstime = 14;  // fields 14-17, from field 3
    if (values.size() <= kCstime) return {};
    double tick = double(sysconf(_SC_CLK_TCK));
    return {(std::stod(values[kUtime]) + std::stod(values[kStime])) / tick,
            (std::stod(values[kCutime]) + std::stod(values[kCstime])) / tick};
}

// Resident memory from /proc/PID/status (VmRSS, in kB); 0 for a process gone.
double ResidentBytesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    return 0;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs call(caller) for every caller at once, each on a thread of its own, as
// callers who each wait for their own screen; true when every one succeeded.
template <typename Call>
bool AllAtOnce(std::vector<std::unique_ptr<TelnetCaller>>& callers, Call call) {
    std::vector<char> succeeded(callers.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < callers.size(); ++i)
        threads.emplace_back([&, i] { succeeded[i] = call(*callers[i]); });
    for (std::thread& thread : threads) thread.join();
    return std::all_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok != 0; });
}

struct FullBoard {
    RunningBoard board;
    std::vector<std::unique_ptr<TelnetCaller>> callers;

    bool Start() {
        // Every caller comes from loopback, which the board would otherwise hold to two calls.
        const std::string most = std::to_string(kNodes);
        if (!board.Start(kNodes, {"--calls-per-address", most, "--connections-per-address", most})) return false;
        for (int i = 0; i < kNodes; ++i) callers.push_back(std::make_unique<TelnetCaller>());
        return true;
    }
    // Every caller connected at once and looking at the form.
    bool Fill() {
        if (!Start()) return false;
        uint16_t port = board.Port();
        return AllAtOnce(callers, [port](TelnetCaller& caller) { return caller.ConnectToForm(port); });
    }
};

void SixtyFourIdleNodes(benchmark::State& state) {
    for (auto _ : state) {
        FullBoard full;
        if (!full.Fill()) {
            state.SkipWithError("the board did not take 64 callers");
            return;
        }
        // The whole form drawn, then a moment for the last bytes to leave.
        for (auto& caller : full.callers)
            if (!caller->WaitFor("HBD: ")) {
                state.SkipWithError("a form was not drawn");
                return;
            }
        usleep(useconds_t(kSettleSeconds * 1e6));
        std::vector<pid_t> doors = full.board.Doors();
        std::vector<double> before;
        for (pid_t door : doors) before.push_back(CpuSecondsOf(door));
        double boardBefore = CpuSecondsOf(full.board.Pid());
        Clock::time_point start = Clock::now();
        usleep(useconds_t(kIdleWindowSeconds * 1e6));
        double wall = Seconds(start);
        double total = 0, busiest = 0, largest = 0;
        for (size_t i = 0; i < doors.size(); ++i) {
            double share = (CpuSecondsOf(doors[i]) - before[i]) / wall;
            total += share;
            busiest = std::max(busiest, share);
            largest = std::max(largest, ResidentBytesOf(doors[i]));
        }
        state.counters["doors"] = double(doors.size());
        state.counters["door_cpu_share_mean"] = total / double(doors.size());
        state.counters["door_cpu_share_busiest"] = busiest;
        state.counters["board_cpu_share"] = (CpuSecondsOf(full.board.Pid()) - boardBefore) / wall;
        state.counters["ratio_to_goal"] = busiest / kIdleDoorGoal;
        state.counters["door_rss_mib_largest"] = largest / (1 << 20);
        state.counters["rss_ratio_to_goal"] = largest / kDoorMemoryGoalBytes;
    }
}

// A caller connects, answers the form as it comes and is let go.
bool Apply(TelnetCaller& caller, uint16_t port) {
    if (!caller.ConnectToForm(port)) return false;
    for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
    return caller.WaitForHangUp();
}

void SixtyFourApplications(benchmark::State& state) {
    for (auto _ : state) {
        FullBoard full;
        if (!full.Start()) {
            state.SkipWithError("the board did not start");
            return;
        }
        uint16_t port = full.board.Port();
        Clock::time_point start = Clock::now();
        if (!AllAtOnce(full.callers, [port](TelnetCaller& caller) { return Apply(caller, port); })) {
            state.SkipWithError("a caller did not apply and was not let go");
            return;
        }
        double wall = Seconds(start);
        // Every door reaped: its CPU is now the board's children's.
        for (int ended = 0; ended < kNodes; ++ended)
            if (full.board.LineWith("node ").empty()) {
                state.SkipWithError("the board did not log every call");
                return;
            }
        ProcessCpu cpu = CpuOf(full.board.Pid());
        state.counters["wall_seconds"] = wall;
        state.counters["doors_cpu_seconds"] = cpu.children;
        state.counters["board_cpu_seconds"] = cpu.own;
    }
}

// A starting caller's side of the telnet line.
struct StartingCaller {
    bool refusesOptions;  // WONT to each DO, DONT to each WILL; else no answer at all
    bool answersProbe;    // a CP437 terminal's position after the cursor-position request
};

// What the caller answers to the board's bytes from `from` on.
std::string AnswersTo(const StartingCaller& caller, const std::string& wire, size_t from) {
    constexpr uint8_t kIac = 0xFF, kWill = 0xFB, kDo = 0xFD, kWont = 0xFC, kDont = 0xFE;
    std::string out;
    for (size_t at = from; caller.refusesOptions && at + 2 < wire.size(); ++at) {
        if (uint8_t(wire[at]) != kIac) continue;
        uint8_t verb = uint8_t(wire[at + 1]);
        if (verb == kDo || verb == kWill) out += {char(kIac), char(verb == kDo ? kWont : kDont), wire[at + 2]};
        if (verb == kIac || verb == kDo || verb == kWill) at += verb == kIac ? 1 : 2;
    }
    if (caller.answersProbe)
        for (size_t at = from; (at = wire.find("\x1b[6n", at)) != std::string::npos; at += 4) out += "\x1b[1;3R";
    return out;
}

// Milliseconds from the connect to the door's opening clear; negative when it never came.
double ConnectToOpening(uint16_t port, const StartingCaller& caller) {
    Clock::time_point start = Clock::now();
    int descriptor = ConnectToLoopback(port);
    if (descriptor < 0) return -1;
    std::string wire;
    while (wire.find(kDoorsOpeningClear) == std::string::npos) {
        pollfd watched{descriptor, POLLIN, 0};
        char buffer[4096];
        ssize_t got = poll(&watched, 1, 5000) > 0 ? recv(descriptor, buffer, sizeof buffer, 0) : 0;
        if (got <= 0) break;
        // An IAC at the end of what came is answered with the bytes after it.
        size_t from = wire.size() >= 2 ? wire.size() - 2 : 0;
        wire.append(buffer, size_t(got));
        std::string reply = AnswersTo(caller, wire, from);
        if (!reply.empty()) send(descriptor, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    double ms = Seconds(start) * 1e3;
    close(descriptor);
    return wire.find(kDoorsOpeningClear) == std::string::npos ? -1 : ms;
}

// Calls one after another on a board that is already up, each on a node of its
// own, so that every one is a door's start as a caller meets it.
void CallerStart(benchmark::State& state, StartingCaller caller) {
    for (auto _ : state) {
        RunningBoard board;
        // Each call's door may still be ending when the next connects from the same address.
        const std::string most = std::to_string(kStartingCalls);
        if (!board.Start(kStartingCalls, {"--calls-per-address", most, "--connections-per-address", most})) {
            state.SkipWithError("the board did not start");
            return;
        }
        std::vector<double> ms;
        for (int call = 0; call < kStartingCalls; ++call) {
            ms.push_back(ConnectToOpening(board.Port(), caller));
            if (ms.back() < 0) {
                state.SkipWithError("the door's screen did not come");
                return;
            }
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
        state.counters["ratio_to_goal"] = ms.back() / kCallerStartGoalMs;
    }
}

}  // namespace

BENCHMARK(SixtyFourIdleNodes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SixtyFourApplications)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, AnswersProbe, StartingCaller{false, true})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, RefusesOptionsAnswersProbe, StartingCaller{true, true})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, RefusesOptionsSilentTerminal, StartingCaller{true, false})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, SaysNothing, StartingCaller{false, false})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
