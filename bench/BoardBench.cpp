// varnoll-board at its full size, as a sysop runs it: the built board with 64
// nodes, 64 loopback telnet callers. Two results:
//   64 idle callers, each door waiting for the first answer: every door's CPU
//   per second of wall time (the mean and the busiest), as a ratio against 1%
//   of a core, and the board's own CPU meanwhile;
//   64 applications at once, from the first connect to the last hang-up: the
//   wall time, and the CPU all doors and the board used for it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ProcessCpu.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/TelnetCaller.h"

namespace {

using bench::CpuSecondsOf;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 64;
constexpr double kIdleDoorGoal = 0.01;
constexpr double kIdleWindowSeconds = 3.0;
constexpr double kSettleSeconds = 0.5;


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

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct FullBoard {
    RunningBoard board;
    std::vector<std::unique_ptr<TelnetCaller>> callers;

    // Every caller connected and looking at the form.
    bool Fill() {
        // Every caller comes from loopback, which the board would otherwise hold to two calls.
        const std::string most = std::to_string(kNodes);
        if (!board.Start(kNodes, {"--calls-per-address", most, "--connections-per-address", most})) return false;
        for (int i = 0; i < kNodes; ++i) {
            callers.push_back(std::make_unique<TelnetCaller>());
            if (!callers.back()->ConnectToForm(board.Port())) return false;
        }
        return true;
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
        double total = 0, busiest = 0;
        for (size_t i = 0; i < doors.size(); ++i) {
            double share = (CpuSecondsOf(doors[i]) - before[i]) / wall;
            total += share;
            busiest = std::max(busiest, share);
        }
        state.counters["doors"] = double(doors.size());
        state.counters["door_cpu_share_mean"] = total / double(doors.size());
        state.counters["door_cpu_share_busiest"] = busiest;
        state.counters["board_cpu_share"] = (CpuSecondsOf(full.board.Pid()) - boardBefore) / wall;
        state.counters["ratio_to_goal"] = busiest / kIdleDoorGoal;
    }
}

void SixtyFourApplications(benchmark::State& state) {
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        FullBoard full;
        if (!full.Fill()) {
            state.SkipWithError("the board did not take 64 callers");
            return;
        }
        for (const std::string& answer : kFormAnswers)
            for (auto& caller : full.callers) caller->Type(answer + "\r");
        for (auto& caller : full.callers)
            if (!caller->WaitForHangUp()) {
                state.SkipWithError("a caller was not let go");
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

}  // namespace

BENCHMARK(SixtyFourIdleNodes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SixtyFourApplications)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
