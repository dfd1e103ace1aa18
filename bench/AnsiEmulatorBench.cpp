// The local ANSI emulator against libvterm on the same stream: the five ANSI art
// files, repeated to a few megabytes, fed in the door's 255-byte texts. The run
// ends with the emulator's speed as a ratio of libvterm's, and the write path's
// per character against the file display's 10 MB/s, which it is a part of.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "fixtures/Cp437.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/VtermScreen.h"
#include "host/Wiring.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Loader.h"
#include "support/ansi/AnsiEmulator.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/runtime/Heap.h"

namespace {

constexpr size_t kStreamBytes = 4 << 20;
constexpr size_t kTextLength = 255;  // the longest text the door writes at once
constexpr char kEndOfFile = 0x1A;    // the art ends here; its SAUCE record follows
constexpr double kWritePathGoalBytesPerSecond = 10e6;

const std::filesystem::path kArtFolder = VARNOLL_SOURCE_DIR "/../shared/ansi";

struct Stream {
    std::vector<std::string> cp437;  // the texts as the emulator gets them
    std::vector<std::string> utf8;   // the same texts as the terminal gets them
    size_t bytes = 0;
};

std::string ReadArt(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string art((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return art.substr(0, art.find(kEndOfFile));
}

const Stream& TheStream() {
    static const Stream stream = [] {
        Stream built;
        std::string art;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(kArtFolder, missing)) {
            if (entry.path().extension() == ".ans") art += ReadArt(entry.path());
        }
        if (art.empty()) return built;
        std::string whole;
        while (whole.size() < kStreamBytes) whole += art;
        for (size_t at = 0; at < whole.size(); at += kTextLength) {
            built.cp437.push_back(whole.substr(at, kTextLength));
            built.utf8.push_back(cp437::ToUtf8ForTerminal(built.cp437.back()));
        }
        built.bytes = whole.size();
        return built;
    }();
    return stream;
}

bool HaveStream(benchmark::State& state) {
    if (!TheStream().cp437.empty()) return true;
    state.SkipWithError(("no ANSI art in " + kArtFolder.string()).c_str());
    return false;
}

void LocalAnsiEmulator(benchmark::State& state) {
    if (!HaveStream(state)) return;
    for (auto _ : state) {
        for (const std::string& text : TheStream().cp437) support::ansi::AnsiEmulatorWrite(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheStream().bytes));
}
BENCHMARK(LocalAnsiEmulator)->Unit(benchmark::kMillisecond);

void Libvterm(benchmark::State& state) {
    if (!HaveStream(state)) return;
    VtermScreen terminal;
    for (auto _ : state) {
        for (const std::string& text : TheStream().utf8) terminal.Feed(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheStream().bytes));
}
BENCHMARK(Libvterm)->Unit(benchmark::kMillisecond);

// The whole write path, one character per DoorWrite, as the file display
// sends a file: carrier check, expansion tests, the emulator and the port, here
// a recording fake driver whose buffer is emptied as it fills.
void DoorWritePerCharacter(benchmark::State& state) {
    if (!HaveStream(state)) return;
    FakePortDriver driver;
    door::ResetKitState();
    comm::OpenPortAsIs(door::Kit().port, 0, 5000, 5000);
    door::Options().Local = false;
    door::Options().Ansi = true;
    for (auto _ : state) {
        for (const std::string& text : TheStream().cp437) {
            for (char character : text) door::DoorWrite(std::string_view(&character, 1));
            driver.sent.clear();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheStream().bytes));
    comm::ClosePort(door::Kit().port);
    door::ResetDoorOptions();
}
BENCHMARK(DoorWritePerCharacter)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's source bytes per second for the closing ratio: the
// median when repetitions were asked for (--benchmark_repetitions=N).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end()) continue;
            const std::string& name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median) medians_.insert(name);
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name)))
                bytesPerSecond[name] = rate->second;
        }
    }
    std::map<std::string, double> bytesPerSecond;

private:
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    host::AttachToPc();
    host::AttachedSettings().console = host::ConsoleKind::None;
    pc::Settings settings;
    settings.clock.kind = pc::clock::Kind::Virtual;
    std::string fault = pc::PowerOn(settings);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        return 1;
    }
    // A loaded program owns the run-time heap the port's buffers come from.
    pc::dos::LoadProgram("C:\\BENCH.EXE", {});
    support::runtime::ResetHeap();
    support::console::ResetConsole();
    support::ansi::ResetLocalVideo();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    pc::PowerOff();

    auto writePath = reporter.bytesPerSecond.find("DoorWritePerCharacter");
    if (writePath != reporter.bytesPerSecond.end())
        std::printf("\nwrite path per character / 10 MB/s goal: %.2f (%.2f MB/s)\n",
                    writePath->second / kWritePathGoalBytesPerSecond, writePath->second / 1e6);
    auto ours = reporter.bytesPerSecond.find("LocalAnsiEmulator");
    auto theirs = reporter.bytesPerSecond.find("Libvterm");
    if (ours == reporter.bytesPerSecond.end() || theirs == reporter.bytesPerSecond.end()) return 0;
    std::printf("\nlocal ANSI emulator / libvterm: %.2f (%.1f MB/s against %.1f MB/s; goal at least 1.00)\n",
                ours->second / theirs->second, ours->second / 1e6, theirs->second / 1e6);
    return 0;
}
