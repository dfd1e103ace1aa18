// The sysop's DOS shell on the stand-in PC: the door swapped out to EMS, XMS
// or a swap file around a child, as the kit runs it (the command interpreter
// with the shell's PROMPT in the environment). The child is a stand-in that
// only looks at memory, so the time is the swap's. Counters give what the
// child gets against the goals: the resident part against 1408 bytes plus
// the environment passed, the largest free block against 600 KB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Exec.h"
#include "pc/dos/HostProgram.h"
#include "pc/dos/Loader.h"
#include "pc/drivers/ems/Ems.h"
#include "pc/drivers/xms/Xms.h"
#include "pc/machine/Memory.h"
#include "shell/EnvTable.h"
#include "shell/ExecProgram.h"
#include "support/runtime/Program.h"

namespace {

constexpr double kResidentGoalBytes = 1408;
constexpr double kFreeGoalBytes = 600 * 1024;
constexpr unsigned kMediumKb = 1024;
enum Medium { kEms, kXms, kDisk };

void SwapAroundAChild(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) state.SkipWithError("no temporary drive");
    std::filesystem::path drive = pattern;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(drive);
    pc::Settings settings;
    settings.clock.kind = pc::clock::Kind::Virtual;
    settings.dos.drives['C'] = drive.string();
    settings.emsKb = state.range(0) == kEms ? kMediumKb : 0;
    settings.xmsKb = state.range(0) == kXms ? kMediumKb : 0;
    pc::PowerOn(settings);
    pc::dos::LoadProgram("C:\\VARNOLL.EXE", {});
    support::runtime::ResetRunTime();
    shell::ResetShell();
    shell::PutEnv("PROMPT=Type \"EXIT\" to return to BRAViO Version 2.67$_$p$g");

    uint16_t psp = pc::dos::CurrentPsp();
    double resident = 0, free = 0;
    pc::dos::SetHostProgramRunner([&](const pc::dos::HostProgram&) {
        resident = pc::PeekWord({uint16_t(psp - 1), 3}) * 16.0;
        free = pc::dos::LastChildMemory().paragraphs * 16.0;
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
    });
    for (auto _ : state) {
        uint16_t result = shell::ExecProgram("", "", shell::kSwapAnywhere, shell::kAlwaysSwap, shell::PassEnvironment::Yes);
        if (result != 0) state.SkipWithError("the shell did not run");
    }
    size_t environmentParagraphs = (shell::EnvTableBlock()->size() + 15) / 16;
    state.counters["resident_bytes"] = resident;
    state.counters["resident_vs_goal"] = resident / (kResidentGoalBytes + double(environmentParagraphs * 16));
    state.counters["free_for_child_kb"] = free / 1024;
    state.counters["free_vs_goal"] = free / kFreeGoalBytes;
    pc::PowerOff();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(drive);
}

BENCHMARK(SwapAroundAChild)->ArgName("medium_ems0_xms1_disk2")->Arg(kEms)->Arg(kXms)->Arg(kDisk)->Unit(benchmark::kMillisecond);

}  // namespace
