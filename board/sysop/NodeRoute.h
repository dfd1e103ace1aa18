#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/NodeStatus.h"

// Which door's monitor a request for /node/N watches: node N's, while a
// caller is on it and its door has a monitor socket. None for any other path.
namespace board::sysop {

inline constexpr std::string_view kNodePathPrefix = "/node/";

std::optional<std::string> MonitorOfNodePath(std::string_view path, const std::vector<NodeStatus>& nodes);

}  // namespace board::sysop
