#pragma once
#include <string>

#include "board/metrics/CallCounts.h"

// The whole page a scrape gets: the call counts, then what holds at this
// moment (nodes busy and free, the board's own open descriptors).
namespace board {

struct NodeGauges {
    int busy = 0;
    int free = 0;
};

std::string MetricsPage(const CallCounts& counts, NodeGauges nodes);
// The descriptors this process holds open, from /proc/self/fd; -1 when unreadable.
int OpenDescriptors();

}  // namespace board
