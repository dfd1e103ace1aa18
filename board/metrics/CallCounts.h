#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "board/metrics/MetricsText.h"

// What the board counts of its calls for the sysop's dashboard: every
// listener and the node table report here as calls end and as callers are
// turned away; the metrics page reads it. Line kinds are the names the
// page shows ("telnet", "web").
namespace board {

enum class Refusal { DenyList, ConnectionsPerAddress, WebConnections, CallsPerAddress };

struct EndedCall {
    std::string_view line;
    int status = 0;           // the door's wait status
    double cpuSeconds = 0;    // the door's user and system time, from its rusage
    bool bytesKnown = false;  // the board sees a TCP caller's counts, not those of a relayed web call
    uint64_t bytesToCaller = 0;
    uint64_t bytesFromCaller = 0;
};

class CallCounts {
public:
    void CallEnded(const EndedCall& call);
    void Busy(std::string_view line);
    // A dropped call taken up again by its caller.
    void Resumed(std::string_view line);
    void Refused(Refusal why);
    void WriteTo(MetricsText& text) const;

private:
    std::map<std::pair<std::string, std::string>, uint64_t> calls_;  // by line and error level
    std::map<std::string, uint64_t> busy_;
    std::map<std::string, uint64_t> resumed_;
    std::map<std::string, uint64_t> toCallers_;
    std::map<std::string, uint64_t> fromCallers_;
    std::map<Refusal, uint64_t> refused_;
    double cpuSeconds_ = 0;
};

}  // namespace board
