#include "board/CallLog.h"

#include <ctime>

#include "board/ServiceManager.h"

namespace board {

std::string TimeStamp(WallClock::time_point when) {
    std::time_t seconds = WallClock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string DurationText(std::chrono::seconds duration) {
    long total = long(duration.count());
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

CallLog::CallLog(std::FILE* to) : to_(to), journal_(IsJournalStream(fileno(to))) {}

void CallLog::CallEnded(const CallRecord& call) {
    std::string caller = call.caller.empty() ? "" : call.caller + ", ";
    Line(call.start, "node " + std::to_string(call.node) + " " + call.address + " " + caller + call.ending +
                         " after " + DurationText(call.duration),
         Priority::Info);
    if (keeper_) keeper_(call);
}

void CallLog::Busy(WallClock::time_point when, const std::string& address) {
    Line(when, "busy " + address + " told every node is busy", Priority::Notice);
    if (keeper_) keeper_(CallRecord{when, 0, address, "", "busy", std::chrono::seconds(0)});
}

void CallLog::Board(const std::string& text, Priority priority) { Line(WallClock::now(), "board " + text, priority); }

void CallLog::Line(WallClock::time_point when, const std::string& text, Priority priority) {
    if (journal_) std::fprintf(to_, "<%d>", int(priority));
    std::fprintf(to_, "%s %s\n", TimeStamp(when).c_str(), text.c_str());
    // A pipe or file would otherwise hold the lines back until the board ends.
    std::fflush(to_);
}

}  // namespace board
