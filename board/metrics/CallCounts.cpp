#include "board/metrics/CallCounts.h"

#include <sys/wait.h>

namespace board {
namespace {

// The error level the door ended with, or "signal" for a door killed.
std::string Level(int status) {
    if (WIFSIGNALED(status)) return "signal";
    return std::to_string(WEXITSTATUS(status));
}

const char* ReasonName(Refusal why) {
    switch (why) {
        case Refusal::DenyList: return "deny_list";
        case Refusal::ConnectionsPerAddress: return "connections_per_address";
        case Refusal::WebConnections: return "web_connections";
        case Refusal::CallsPerAddress: return "calls_per_address";
    }
    return "other";
}

void ByLine(MetricsText& text, const std::map<std::string, uint64_t>& counts) {
    for (const auto& [line, count] : counts) text.Sample({{"line", line}}, count);
}

}  // namespace

void CallCounts::CallEnded(const EndedCall& call) {
    std::string line(call.line);
    ++calls_[{line, Level(call.status)}];
    cpuSeconds_ += call.cpuSeconds;
    if (!call.bytesKnown) return;
    toCallers_[line] += call.bytesToCaller;
    fromCallers_[line] += call.bytesFromCaller;
}

void CallCounts::Busy(std::string_view line) { ++busy_[std::string(line)]; }

void CallCounts::Resumed(std::string_view line) { ++resumed_[std::string(line)]; }

void CallCounts::Refused(Refusal why) { ++refused_[why]; }

void CallCounts::WriteTo(MetricsText& text) const {
    using Type = MetricsText::Type;
    text.Family("varnoll_calls_total", Type::Counter,
                "Calls ended, by line kind and the door's error level (signal: the door was killed).");
    for (const auto& [key, count] : calls_) text.Sample({{"line", key.first}, {"level", key.second}}, count);
    text.Family("varnoll_busy_refusals_total", Type::Counter, "Callers told every node is busy, by line kind.");
    ByLine(text, busy_);
    text.Family("varnoll_calls_resumed_total", Type::Counter,
                "Calls whose caller's connection dropped and came back within the grace, by line kind.");
    ByLine(text, resumed_);
    text.Family("varnoll_refusals_total", Type::Counter,
                "Connections and calls refused before a node was given, by reason.");
    for (const auto& [why, count] : refused_) text.Sample({{"reason", ReasonName(why)}}, count);
    text.Family("varnoll_caller_bytes_sent_total", Type::Counter,
                "Bytes the callers acknowledged, from the kernel's count on a telnet caller's socket when the call "
                "ends; web calls are not counted.");
    ByLine(text, toCallers_);
    text.Family("varnoll_caller_bytes_received_total", Type::Counter,
                "Bytes received from the callers, from the kernel's count on a telnet caller's socket when the call "
                "ends; web calls are not counted.");
    ByLine(text, fromCallers_);
    text.Family("varnoll_door_cpu_seconds_total", Type::Counter,
                "User and system CPU time of the doors that have ended, from their rusage.");
    text.Sample({}, cpuSeconds_);
}

}  // namespace board
