// The kit's calibrated pause on the host clock: DelayMs(200) after the
// start-up calibration, on a fresh stand-in PC in a child process as a door
// runs it. Its wall time against the goal of 200 ms within 5 %, and the CPU
// it costs the host against 5 ms.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>

#include "comm/CommLayer.h"
#include "comm/Timers.h"
#include "host/Wiring.h"
#include "host/config/Settings.h"
#include "pc/Run.h"
#include "pc/clock/Clock.h"
#include "pc/config/Settings.h"
#include "support/runtime/Program.h"

namespace {

constexpr uint16_t kPauseMs = 200;
constexpr double kWallToleranceShare = 0.05;
constexpr double kCpuGoalMs = 5.0;

struct PauseResult {
    double wallMs = 0, cpuMs = 0;
    uint16_t loopsPerMs = 0;
};

double Ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int resultPipe = -1;

// Runs on the stand-in PC, after the comm layer's start-up calibrated the loop.
void TimeOnePause() {
    PauseResult result;
    double wall = Ms(CLOCK_MONOTONIC), cpu = Ms(CLOCK_PROCESS_CPUTIME_ID);
    comm::DelayMs(kPauseMs);
    result.wallMs = Ms(CLOCK_MONOTONIC) - wall;
    result.cpuMs = Ms(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    result.loopsPerMs = comm::LoopsPerMs();
    (void)!write(resultPipe, &result, sizeof result);
}

bool PauseInChild(PauseResult& result) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        resultPipe = pipeEnds[1];
        pc::Settings settings;
        settings.clock.kind = pc::clock::Kind::Host;
        host::AttachedSettings().console = host::ConsoleKind::None;
        _exit(support::runtime::RunProgramWithSettings(settings, "C:\\PAUSE.EXE", {}, {comm::StartCommLayer},
                                                       TimeOnePause));
    }
    close(pipeEnds[1]);
    bool got = read(pipeEnds[0], &result, sizeof result) == ssize_t(sizeof result);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return got;
}

void DelayMs200(benchmark::State& state) {
    PauseResult result;
    for (auto _ : state) {
        if (!PauseInChild(result)) {
            state.SkipWithError("the pause did not run");
            return;
        }
    }
    state.counters["wall_ms"] = result.wallMs;
    state.counters["wall_off_goal_share"] = std::abs(result.wallMs - kPauseMs) / kPauseMs;
    state.counters["wall_ratio_to_tolerance"] = std::abs(result.wallMs - kPauseMs) / kPauseMs / kWallToleranceShare;
    state.counters["cpu_ms"] = result.cpuMs;
    state.counters["cpu_ratio_to_goal"] = result.cpuMs / kCpuGoalMs;
    state.counters["loops_per_ms"] = result.loopsPerMs;
}

}  // namespace

BENCHMARK(DelayMs200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
