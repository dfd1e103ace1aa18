// The built door idle in its form, waiting for the caller's first key, side
// by side with DOSBox (cycles=auto) idle in a DOS program that polls COM1 and
// the keyboard, both over the same window. Against the goals: at most 2
// wake-ups a second (the door's context switches: each sleep it wakes from
// is one), at most 0.02 % of a core, and at least 150 times less CPU than
// DOSBox in the same run. DOSBox runs only when it is installed, headless on
// SDL's dummy drivers, with a home of its own.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/ProcessCpu.h"
#include "fixtures/RealDoor.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWakeUpsPerSecondGoal = 2.0;
constexpr double kCpuShareGoal = 0.0002;
constexpr double kLeadOverDosboxGoal = 150.0;
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kWindow = std::chrono::seconds(5);
constexpr int kQuietMs = 300;
constexpr char kDosbox[] = "/usr/bin/dosbox";

// A DOS program that waits for a key as a door does, without giving up its
// time slice: COM1's line status, its receiver when a byte waits, the BIOS
// keyboard; Esc ends it.
//   0000 BA FD 03   mov dx,3FDh        0011 32 E4      xor ah,ah
//   0003 EC         in al,dx           0013 CD 16      int 16h
//   0004 A8 01      test al,1          0015 3C 1B      cmp al,1Bh
//   0006 74 03      jz 000Bh           0017 75 E7      jnz 0000h
//   0008 B2 F8      mov dl,0F8h        0019 CD 20      int 20h
//   000A EC         in al,dx
//   000B B4 01      mov ah,1
//   000D CD 16      int 16h
//   000F 74 EF      jz 0000h
constexpr unsigned char kPollProgram[] = {0xBA, 0xFD, 0x03, 0xEC, 0xA8, 0x01, 0x74, 0x03, 0xB2,
                                          0xF8, 0xEC, 0xB4, 0x01, 0xCD, 0x16, 0x74, 0xEF, 0x32,
                                          0xE4, 0xCD, 0x16, 0x3C, 0x1B, 0x75, 0xE7, 0xCD, 0x20};

// CPU time of every thread of a process, from the scheduler's own counts.
double CpuSecondsOfAllThreads(pid_t pid) {
    double seconds = 0;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long runNs = 0;
        stat >> runNs;
        seconds += double(runNs) / 1e9;
    }
    return seconds;
}

// Context switches the process made: sleeps it gave up the processor for, and
// times it was put aside.
double ContextSwitchesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double switches = 0;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            switches += std::stod(line.substr(line.find(':') + 1));
    return switches;
}

// DOSBox running the polling program, in a folder (and a home) of its own.
class Dosbox {
public:
    Dosbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-dosbox-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::filesystem::create_directory(folder_ / "home");
        std::filesystem::create_directory(folder_ / "c");
        std::ofstream(folder_ / "c" / "POLL.COM", std::ios::binary)
            .write(reinterpret_cast<const char*>(kPollProgram), sizeof kPollProgram);
        std::ofstream(folder_ / "dosbox.conf")
            << "[sdl]\nfullscreen=false\n[cpu]\ncycles=auto\n[mixer]\nnosound=true\n[serial]\nserial1=dummy\n"
            << "[autoexec]\nmount c \"" << (folder_ / "c").string() << "\"\nc:\nPOLL.COM\n";
        child_ = fork();
        if (child_ == 0) {
            setenv("HOME", (folder_ / "home").c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::string conf = (folder_ / "dosbox.conf").string();
            execl(kDosbox, kDosbox, "-conf", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Dosbox() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    Dosbox(const Dosbox&) = delete;
    Dosbox& operator=(const Dosbox&) = delete;

    pid_t Pid() const { return child_; }
    bool Running() const { return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0; }

private:
    std::filesystem::path folder_;
    pid_t child_ = -1;
};

void IdleDoorBesideDosbox(benchmark::State& state) {
    if (!RealDoor::Built()) {
        state.SkipWithError("build/varnoll is not built");
        return;
    }
    bool withDosbox = access(kDosbox, X_OK) == 0;
    DoorFolder folder(1);
    for (auto _ : state) {
        RealDoor door(folder, 0);
        if (!door.WaitFor("Handle: ")) {
            state.SkipWithError("the form did not come");
            return;
        }
        while (door.ReadSome(kQuietMs)) {
        }
        std::optional<Dosbox> dosbox;
        if (withDosbox) dosbox.emplace();
        std::this_thread::sleep_for(kSettle);  // DOSBox's own start-up is not its idle
        if (dosbox && !dosbox->Running()) {
            state.SkipWithError("DOSBox did not keep running");
            return;
        }
        double doorCpu = bench::CpuSecondsOf(door.Pid()), doorSwitches = ContextSwitchesOf(door.Pid());
        double dosboxCpu = dosbox ? CpuSecondsOfAllThreads(dosbox->Pid()) : 0;
        Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(kWindow);
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        double doorShare = (bench::CpuSecondsOf(door.Pid()) - doorCpu) / wall;
        double wakeUps = (ContextSwitchesOf(door.Pid()) - doorSwitches) / wall;
        state.counters["wake_ups_per_s"] = wakeUps;
        state.counters["wake_ups_ratio_to_goal"] = wakeUps / kWakeUpsPerSecondGoal;
        state.counters["cpu_share"] = doorShare;
        state.counters["cpu_ratio_to_goal"] = doorShare / kCpuShareGoal;
        if (!dosbox) continue;
        double dosboxShare = (CpuSecondsOfAllThreads(dosbox->Pid()) - dosboxCpu) / wall;
        double lead = doorShare > 0 ? dosboxShare / doorShare : dosboxShare / 1e-9;
        state.counters["dosbox_cpu_share"] = dosboxShare;
        state.counters["lead_over_dosbox"] = lead;
        state.counters["lead_ratio_to_goal"] = kLeadOverDosboxGoal / lead;  // at most 1: the goal is met
    }
    if (!withDosbox) state.SetLabel("dosbox is not installed: no side-by-side figure");
}

}  // namespace

BENCHMARK(IdleDoorBesideDosbox)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
