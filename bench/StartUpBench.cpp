// The built door's start as a board makes it for each call (a fresh process,
// its caller on a socket), against the goals: exec to the title's first byte
// within 70 ms (the kit's calibration counts one whole tick of it), and the
// door's own CPU until the form's first field at most 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/ProcessCpu.h"
#include "fixtures/RealDoor.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTitleGoalMs = 70.0;
constexpr double kCpuUntilFormGoalMs = 10.0;
constexpr int kFirstByteTimeoutMs = 5000;
constexpr char kFirstField[] = "Handle: ";

void StartToTitleAndForm(benchmark::State& state) {
    if (!RealDoor::Built()) {
        state.SkipWithError("build/varnoll is not built");
        return;
    }
    DoorFolder folder(1);
    double titleMs = 0, cpuMs = 0;
    for (auto _ : state) {
        Clock::time_point exec = Clock::now();
        RealDoor door(folder, 0);
        if (!door.ReadSome(kFirstByteTimeoutMs)) {
            state.SkipWithError("the door sent nothing");
            return;
        }
        titleMs = std::chrono::duration<double, std::milli>(Clock::now() - exec).count();
        if (!door.WaitFor(kFirstField)) {
            state.SkipWithError("the form did not come");
            return;
        }
        cpuMs = bench::CpuSecondsOf(door.Pid()) * 1e3;
    }
    state.counters["title_ms"] = titleMs;
    state.counters["title_ratio_to_goal"] = titleMs / kTitleGoalMs;
    state.counters["cpu_until_form_ms"] = cpuMs;
    state.counters["cpu_ratio_to_goal"] = cpuMs / kCpuUntilFormGoalMs;
}

}  // namespace

BENCHMARK(StartToTitleAndForm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
