#include "board/sysop/NodeRoute.h"

#include <charconv>

namespace board::sysop {

std::optional<std::string> MonitorOfNodePath(std::string_view path, const std::vector<NodeStatus>& nodes) {
    if (!path.starts_with(kNodePathPrefix)) return std::nullopt;
    std::string_view digits = path.substr(kNodePathPrefix.size());
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.starts_with('0')) return std::nullopt;
    for (const NodeStatus& node : nodes)
        if (node.number == number && node.busy && !node.monitorSocket.empty()) return node.monitorSocket.string();
    return std::nullopt;
}

}  // namespace board::sysop
