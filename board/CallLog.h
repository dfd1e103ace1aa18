#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

// The board's log on standard output: one line per call when it ends, one for
// each caller turned away, and the board's own start and stop. Written to the
// journal, each line begins with its priority.
namespace board {

using WallClock = std::chrono::system_clock;

struct CallRecord {
    WallClock::time_point start;
    int node = 0;
    std::string address;
    std::string caller;  // who and what terminal, as far as told: "ssh alice, xterm-256color 80x24"
    std::string ending;  // "error level 0", "killed by signal 9"
    std::chrono::seconds duration{0};
};

// The journal's priorities the board's lines have.
enum class Priority { Warning = 4, Notice = 5, Info = 6 };

class CallLog {
public:
    explicit CallLog(std::FILE* to = stdout);
    void CallEnded(const CallRecord& call);
    void Busy(WallClock::time_point when, const std::string& address);
    // The board's own lines: starting, stopping, a fault it carries on after.
    void Board(const std::string& text, Priority priority = Priority::Info);
    // Every call's record (a busy caller's with node 0 and "busy" as its
    // ending) is handed on as it is logged, as well.
    void KeepCalls(std::function<void(const CallRecord&)> keeper) { keeper_ = std::move(keeper); }

private:
    void Line(WallClock::time_point when, const std::string& text, Priority priority);
    std::FILE* to_;
    bool journal_;
    std::function<void(const CallRecord&)> keeper_;
};

// "2026-12-22 07:30:01" in local time.
std::string TimeStamp(WallClock::time_point when);
// "0:02:05".
std::string DurationText(std::chrono::seconds duration);

}  // namespace board
