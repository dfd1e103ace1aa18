// varnoll-board as a sysop runs it: the built board, loopback telnet callers.
//   256 callers connecting at once, each to its own node: from the first
//   connect until every one sees the form, and the slowest caller's own wait;
//   then all 256 idle, each door waiting for the first answer: every door's
//   CPU per second of wall time (the mean and the busiest), as a ratio against
//   the idle goal of 0.02% of a core, and the board's own CPU against 1%; each
//   door's resident memory (the mean and the largest, against 32 MiB) and the
//   memory of all of them together, resident and proportional (shared pages
//   counted once);
//   256 applications at once, all 256 callers connecting together, from the
//   first connect to the last hang-up: the wall time, the CPU all doors and
//   the board used for it, and the log walked after: every application in it
//   once and whole, none torn by another;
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
#include "fixtures/DoorCrowd.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/LoopbackSocket.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

using bench::CpuSecondsOf;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 256;
constexpr double kIdleDoorGoal = 0.0002;
constexpr double kBoardGoal = 0.01;
constexpr double kDoorMemoryGoalBytes = 32 << 20;
// An idle door wakes about once a second: over a short window one more or one
// fewer wake-up would be a large share of what a door is measured to use.
constexpr double kIdleWindowSeconds = 10.0;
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

// A line's kB figure from a /proc file ("VmRSS:   1234 kB"), in bytes; 0 for a process gone.
double KilobytesIn(const std::string& file, const std::string& key) {
    std::ifstream lines(file);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024;
    return 0;
}

double ResidentBytesOf(pid_t pid) { return KilobytesIn("/proc/" + std::to_string(pid) + "/status", "VmRSS:"); }
// Each shared page divided among the processes that map it.
double ProportionalBytesOf(pid_t pid) {
    return KilobytesIn("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs call(caller, i) for every caller at once, each on a thread of its own,
// as callers who each wait for their own screen; true when every one succeeded.
template <typename Call>
bool AllAtOnce(std::vector<std::unique_ptr<TelnetCaller>>& callers, Call call) {
    std::vector<char> succeeded(callers.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < callers.size(); ++i)
        threads.emplace_back([&, i] { succeeded[i] = call(*callers[i], i); });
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
    // Every caller connected at once and looking at the form; how long each waited.
    bool Fill(std::vector<double>& waited) {
        if (!Start()) return false;
        uint16_t port = board.Port();
        waited.assign(callers.size(), 0);
        return AllAtOnce(callers, [&](TelnetCaller& caller, size_t i) {
            Clock::time_point start = Clock::now();
            bool there = caller.ConnectToForm(port);
            waited[i] = Seconds(start);
            return there;
        });
    }
};

struct Spread {
    double mean = 0, most = 0, total = 0;
};

template <typename Measure>
Spread SpreadOf(const std::vector<pid_t>& processes, Measure measure) {
    Spread spread;
    for (size_t i = 0; i < processes.size(); ++i) {
        double value = measure(i);
        spread.total += value;
        spread.most = std::max(spread.most, value);
    }
    spread.mean = processes.empty() ? 0 : spread.total / double(processes.size());
    return spread;
}

void IdleNodes(benchmark::State& state) {
    for (auto _ : state) {
        FullBoard full;
        std::vector<double> waited;
        Clock::time_point connecting = Clock::now();
        if (!full.Fill(waited)) {
            state.SkipWithError("the board did not take every caller");
            return;
        }
        double allAtForm = Seconds(connecting);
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
        Spread cpu = SpreadOf(doors, [&](size_t i) { return (CpuSecondsOf(doors[i]) - before[i]) / wall; });
        double boardShare = (CpuSecondsOf(full.board.Pid()) - boardBefore) / wall;
        Spread resident = SpreadOf(doors, [&](size_t i) { return ResidentBytesOf(doors[i]); });
        Spread proportional = SpreadOf(doors, [&](size_t i) { return ProportionalBytesOf(doors[i]); });
        constexpr double kMiB = 1 << 20;
        state.counters["doors"] = double(doors.size());
        state.counters["all_at_form_seconds"] = allAtForm;
        state.counters["slowest_caller_to_form_seconds"] = *std::max_element(waited.begin(), waited.end());
        state.counters["door_cpu_share_mean"] = cpu.mean;
        state.counters["door_cpu_share_busiest"] = cpu.most;
        state.counters["ratio_to_goal"] = cpu.most / kIdleDoorGoal;
        state.counters["board_cpu_share"] = boardShare;
        state.counters["board_ratio_to_goal"] = boardShare / kBoardGoal;
        state.counters["door_rss_mib_mean"] = resident.mean / kMiB;
        state.counters["door_rss_mib_largest"] = resident.most / kMiB;
        state.counters["rss_ratio_to_goal"] = resident.most / kDoorMemoryGoalBytes;
        state.counters["doors_rss_mib_total"] = resident.total / kMiB;
        state.counters["doors_pss_mib_total"] = proportional.total / kMiB;
        state.counters["board_rss_mib"] = ResidentBytesOf(full.board.Pid()) / kMiB;
    }
}

// A caller connects, answers the form as it comes and is let go.
bool Apply(TelnetCaller& caller, uint16_t port, const FormAnswers& answers) {
    if (!caller.ConnectToForm(port)) return false;
    for (const std::string& answer : answers) caller.Type(answer + "\r");
    return caller.WaitForHangUp();
}

void Applications(benchmark::State& state) {
    for (auto _ : state) {
        FullBoard full;
        if (!full.Start()) {
            state.SkipWithError("the board did not start");
            return;
        }
        uint16_t port = full.board.Port();
        Clock::time_point start = Clock::now();
        // Answers that differ for every caller, so each application can be told apart in the log.
        auto apply = [port](TelnetCaller& caller, size_t i) { return Apply(caller, port, CrowdAnswers(int(i) + 1)); };
        if (!AllAtOnce(full.callers, apply)) {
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
        std::vector<std::string> entries;
        for (int caller = 1; caller <= kNodes; ++caller)
            entries.push_back(ExpectedEntryText(CrowdAnswers(caller), "the Varnoll Demo Board"));
        LogWalk walk = WalkLog(FileBytes(full.board.DoorFolder() / "APPLY.LOG"), "", entries);
        auto once = std::count(walk.times.begin(), walk.times.end(), 1);
        state.counters["wall_seconds"] = wall;
        state.counters["doors_cpu_seconds"] = cpu.children;
        state.counters["board_cpu_seconds"] = cpu.own;
        state.counters["applications_whole_once"] = double(once);
        state.counters["spacers"] = double(walk.spacers);
        if (!walk.fault.empty() || once != kNodes || walk.spacers != size_t(kNodes))
            state.SkipWithError(("the log does not hold every application once and whole: " + walk.fault).c_str());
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

BENCHMARK(IdleNodes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Applications)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, AnswersProbe, StartingCaller{false, true})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, RefusesOptionsAnswersProbe, StartingCaller{true, true})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, RefusesOptionsSilentTerminal, StartingCaller{true, false})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CallerStart, SaysNothing, StartingCaller{false, false})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
