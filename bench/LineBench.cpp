// The door on a telnet line, run in a child process as a real run is (host
// clock, no console, the line a loopback TCP call handed over as telnet:fd),
// with the benchmark as its caller. Each result is a ratio against its goal:
//   idle CPU per second of wall time against 0.02%, the median key-to-echo
//   against 0.5 ms, a burst of 200 keys that echo nothing (Ctrl-A, a caller's
//   DEL, the three-byte Left sequence) against 50 ms, a 1 MB ANSI file on an
//   unpaced line against 10 MB/s, and the same file on a line paced at 115200
//   baud: how far from 11,520 characters per second, against 2%.
//   The file once more through the FOSSIL driver: unpaced against 0.9 of the
//   UART path measured in the same run, paced as the UART path is.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchDoor.h"
#include "bench/ProcessCpu.h"

namespace {

using bench::CpuSecondsOf;
using Clock = std::chrono::steady_clock;

constexpr double kIdleCpuGoal = 0.0002;
constexpr double kEchoGoalMs = 0.5;
constexpr double kBurstGoalMs = 50.0;
constexpr double kUnpacedGoalBytesPerSecond = 10 << 20;
constexpr double kPacedGoalCharactersPerSecond = 11520.0;
constexpr double kFossilShareOfUartGoal = 0.9;
constexpr double kIdleWindowSeconds = 3.0;
constexpr int kEchoRounds = 200;
constexpr int kBurstKeys = 200;
constexpr char kCtrlA = 0x01;
constexpr char kDelete = 0x7F;  // a caller's Backspace
constexpr size_t kFileBytes = 1 << 20;
constexpr double kPacedTolerance = 0.02;  // of kPacedGoalCharactersPerSecond, either way
// At 11,520 characters a second the whole megabyte would take 91 seconds; the
// rate is measured over the first five seconds' worth.
constexpr size_t kPacedWindowBytes = 5 * 11520;
constexpr char kEndOfFile = 0x1A;

const std::filesystem::path kArtFolder = VARNOLL_SOURCE_DIR "/../shared/ansi";

std::string ArtFile() {
    std::string art;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(kArtFolder, missing)) {
        if (entry.path().extension() != ".ans") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string one((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        art += one.substr(0, one.find(kEndOfFile));
    }
    if (art.empty()) return art;
    std::string whole;
    while (whole.size() < kFileBytes) whole += art;
    whole.resize(kFileBytes);
    return whole;
}

// One call: a loopback TCP connection whose server end the door inherits.
class Call {
public:
    Call(bench::DoorTask task, const std::string& lineOptions, bench::PortDriver driver = bench::PortDriver::Uart) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        caller_ = socket(AF_INET, SOCK_STREAM, 0);
        connect(caller_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int one = 1;
        setsockopt(caller_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int door = accept(listener, nullptr, nullptr);
        close(listener);
        child_ = fork();
        if (child_ == 0) {
            close(caller_);
            _exit(bench::RunBenchDoor(task, "telnet:fd:" + std::to_string(door) + lineOptions, driver));
        }
        close(door);
    }
    ~Call() {
        close(caller_);
        int status = 0;
        waitpid(child_, &status, 0);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    pid_t Child() const { return child_; }
    void Send(char byte) const { (void)!write(caller_, &byte, 1); }
    void Send(const std::string& bytes) const { (void)!write(caller_, bytes.data(), bytes.size()); }
    // Reads until `text` has arrived (after what was read before); false when
    // the line ends first.
    bool ReadUntil(const std::string& text) {
        while (true) {
            size_t found = received_.find(text, searchFrom_);
            if (found != std::string::npos) {
                searchFrom_ = found + text.size();
                return true;
            }
            // What was searched need not be searched again, so a megabyte read
            // in small pieces costs the caller no more than reading it.
            searchFrom_ = std::max(searchFrom_, received_.size() - std::min(received_.size(), text.size() - 1));
            if (!ReadSome()) return false;
        }
    }
    // Reads until at least `bytes` have arrived in all.
    bool ReadAtLeast(size_t bytes) {
        while (received_.size() < bytes)
            if (!ReadSome()) return false;
        return true;
    }
    size_t Received() const { return received_.size(); }

private:
    bool ReadSome() {
        char buffer[65536];
        ssize_t got = read(caller_, buffer, sizeof buffer);
        if (got <= 0) return false;
        received_.append(buffer, size_t(got));
        return true;
    }

    int caller_ = -1;
    pid_t child_ = -1;
    std::string received_;
    size_t searchFrom_ = 0;
};

void IdleDoorCpu(benchmark::State& state) {
    for (auto _ : state) {
        Call call(bench::DoorTask::EchoKeys, "");
        if (!call.ReadUntil(bench::kReadyMark)) {
            state.SkipWithError("the door did not start");
            return;
        }
        double cpuBefore = CpuSecondsOf(call.Child());
        Clock::time_point start = Clock::now();
        usleep(useconds_t(kIdleWindowSeconds * 1e6));
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        double share = (CpuSecondsOf(call.Child()) - cpuBefore) / wall;
        state.counters["cpu_share"] = share;
        state.counters["ratio_to_goal"] = share / kIdleCpuGoal;
        call.Send(bench::kQuitKey);
    }
}

void KeyToEcho(benchmark::State& state) {
    for (auto _ : state) {
        Call call(bench::DoorTask::EchoKeys, "");
        if (!call.ReadUntil(bench::kReadyMark)) {
            state.SkipWithError("the door did not start");
            return;
        }
        std::vector<double> ms;
        for (int round = 0; round < kEchoRounds; ++round) {
            char key = char('a' + round % 26);
            Clock::time_point sent = Clock::now();
            call.Send(key);
            if (!call.ReadUntil(std::string(1, key))) {
                state.SkipWithError("the echo did not come");
                return;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            usleep(2000);  // a typist, not a paste: the door is idle again before each key
        }
        std::sort(ms.begin(), ms.end());
        double median = ms[ms.size() / 2];
        state.counters["median_ms"] = median;
        state.counters["worst_ms"] = ms.back();
        state.counters["ratio_to_goal"] = median / kEchoGoalMs;
        call.Send(bench::kQuitKey);
    }
}

// Keys the door takes without a word back (control keys an empty field
// ignores), pasted in one write; the door answers the end key once it has
// taken every one before it.
void ControlKeyBurst(benchmark::State& state, const std::string& key) {
    for (auto _ : state) {
        Call call(bench::DoorTask::TakeKeys, "");
        if (!call.ReadUntil(bench::kReadyMark)) {
            state.SkipWithError("the door did not start");
            return;
        }
        Clock::time_point sent = Clock::now();
        std::string burst;
        for (int i = 0; i < kBurstKeys; ++i) burst += key;
        call.Send(burst + bench::kEndKey);
        if (!call.ReadUntil(bench::kDoneMark)) {
            state.SkipWithError("the door did not answer");
            return;
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        state.counters["burst_ms"] = ms;
        state.counters["ratio_to_goal"] = ms / kBurstGoalMs;
        call.Send(bench::kQuitKey);
    }
}

struct FileRun {
    bool ok = false;
    double bytesPerSecond = 0;
    double doorCpuShare = 0;
};

// One call showing the file; window: the bytes to time, 0 for the whole file.
FileRun ShowFileOnce(const std::string& lineOptions, size_t window, bench::PortDriver driver) {
    FileRun run;
    Call call(bench::DoorTask::ShowFile, lineOptions, driver);
    if (!call.ReadUntil(bench::kReadyMark)) return run;
    size_t before = call.Received();
    double cpuBefore = CpuSecondsOf(call.Child());
    Clock::time_point start = Clock::now();
    call.Send(bench::kGoKey);
    bool whole = window == 0 ? call.ReadUntil(bench::kDoneMark) : call.ReadAtLeast(before + window);
    if (!whole) return run;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = true;
    run.bytesPerSecond = double(call.Received() - before) / seconds;
    run.doorCpuShare = (CpuSecondsOf(call.Child()) - cpuBefore) / seconds;
    call.Send(bench::kQuitKey);
    return run;
}

bool PrepareArt(benchmark::State& state) {
    std::string art = ArtFile();
    if (art.empty()) {
        state.SkipWithError("no ANSI art in ../shared/ansi");
        return false;
    }
    bench::SetBenchFile(art);
    return true;
}

void ShownFile(benchmark::State& state, const std::string& lineOptions, size_t window, double goal, bool pacedGoal,
               bench::PortDriver driver = bench::PortDriver::Uart) {
    if (!PrepareArt(state)) return;
    for (auto _ : state) {
        FileRun run = ShowFileOnce(lineOptions, window, driver);
        if (!run.ok) {
            state.SkipWithError("the door did not show the file");
            return;
        }
        state.counters["door_cpu_share"] = run.doorCpuShare;
        state.counters["bytes_per_second"] = run.bytesPerSecond;
        if (!pacedGoal) {
            state.counters["ratio_to_goal"] = run.bytesPerSecond / goal;
            continue;
        }
        double off = std::abs(run.bytesPerSecond / goal - 1.0);
        state.counters["off_goal_percent"] = 100.0 * off;
        state.counters["ratio_to_goal"] = off / kPacedTolerance;
    }
}

void FileUnpaced(benchmark::State& state) {
    ShownFile(state, "", 0, kUnpacedGoalBytesPerSecond, false);
}

void FilePaced115200(benchmark::State& state) {
    ShownFile(state, ",baud=115200,pace", kPacedWindowBytes, kPacedGoalCharactersPerSecond, true);
}

// The same unpaced file through both drivers in one iteration, so a busy
// machine slows both alike.
void FossilFileUnpaced(benchmark::State& state) {
    if (!PrepareArt(state)) return;
    for (auto _ : state) {
        FileRun uart = ShowFileOnce("", 0, bench::PortDriver::Uart);
        FileRun fossil = ShowFileOnce("", 0, bench::PortDriver::Fossil);
        if (!uart.ok || !fossil.ok) {
            state.SkipWithError("the door did not show the file");
            return;
        }
        double share = fossil.bytesPerSecond / uart.bytesPerSecond;
        state.counters["bytes_per_second"] = fossil.bytesPerSecond;
        state.counters["uart_bytes_per_second"] = uart.bytesPerSecond;
        state.counters["fossil_to_uart"] = share;
        state.counters["ratio_to_goal"] = share / kFossilShareOfUartGoal;
    }
}

void FossilFilePaced115200(benchmark::State& state) {
    ShownFile(state, ",baud=115200,pace", kPacedWindowBytes, kPacedGoalCharactersPerSecond, true,
              bench::PortDriver::Fossil);
}

}  // namespace

BENCHMARK(IdleDoorCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ControlKeyBurst, CtrlA, std::string(1, kCtrlA))->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ControlKeyBurst, Backspace, std::string(1, kDelete))->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ControlKeyBurst, Left, std::string("\x1B[D"))->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FileUnpaced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FilePaced115200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FossilFileUnpaced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FossilFilePaced115200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
