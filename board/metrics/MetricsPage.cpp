#include "board/metrics/MetricsPage.h"

#include <filesystem>

namespace board {

int OpenDescriptors() {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error) return -1;
    int open = 0;
    for (auto entry = begin(entries); entry != end(entries); entry.increment(error)) ++open;
    // The listing's own descriptor is among them while it is read.
    return open - 1;
}

std::string MetricsPage(const CallCounts& counts, NodeGauges nodes) {
    using Type = MetricsText::Type;
    MetricsText text;
    counts.WriteTo(text);
    text.Family("varnoll_nodes_busy", Type::Gauge, "Nodes with a door running.");
    text.Sample({}, uint64_t(nodes.busy));
    text.Family("varnoll_nodes_free", Type::Gauge, "Nodes free for the next caller.");
    text.Sample({}, uint64_t(nodes.free));
    if (int open = OpenDescriptors(); open >= 0) {
        text.Family("varnoll_board_open_descriptors", Type::Gauge, "Descriptors the board process holds open.");
        text.Sample({}, uint64_t(open));
    }
    return text.Text();
}

}  // namespace board
