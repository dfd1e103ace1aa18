// Sixty-four built doors finishing at once into one log, round after round:
// half the rounds into a log nobody has made yet, half into one that exists.
// Each round's counters say how many applications were lost, torn or doubled
// and how many spacer lines are missing; all of them are 0 when the log holds.
#include <benchmark/benchmark.h>

#include "fixtures/DoorCrowd.h"

namespace {

constexpr int kDoors = 64;
constexpr int kRounds = 10;

void SixtyFourDoorsIntoOneLog(benchmark::State& state) {
    DoorFolder folder(kDoors);
    double lost = 0, doubled = 0, faults = 0, missingSpacers = 0, abnormalEnds = 0;
    int round = 0;
    for (auto _ : state) {
        CrowdRound result = RunCrowdRound(folder, kDoors, round++ % 2 ? "kept\r\n" : "");
        for (int times : result.walk.times) {
            lost += times == 0 ? 1 : 0;
            doubled += times > 1 ? 1 : 0;
        }
        faults += result.walk.fault.empty() ? 0 : 1;
        missingSpacers += double(kDoors) - double(result.walk.spacers);
        abnormalEnds += double(kDoors - result.endedNormally);
    }
    state.counters["rounds"] = round;
    state.counters["lost"] = lost;
    state.counters["doubled"] = doubled;
    state.counters["rounds_not_whole"] = faults;
    state.counters["spacers_missing"] = missingSpacers;
    state.counters["doors_not_level_0"] = abnormalEnds;
}

}  // namespace

BENCHMARK(SixtyFourDoorsIntoOneLog)->Iterations(kRounds)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
