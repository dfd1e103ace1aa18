#pragma once
#include <boost/beast/http/status.hpp>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/NodeStatus.h"
#include "board/sysop/RecentCalls.h"

// What the sysop's page asks of the board, answered as JSON (and the
// applications' export as CSV or JSON): the nodes, the recent calls, the
// applications with their marks, one application whole, a mark saved.
namespace board::sysop {

struct Answer {
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": text} with the status.
Answer ErrorAnswer(boost::beast::http::status status, const std::string& text);

// Each node: number, busy, caller, line, address and whole minutes in the call.
Answer NodesAnswer(const std::vector<NodeStatus>& nodes);
Answer CallsAnswer(const RecentCalls& calls);

// The door's log and the applications' own files beside it, read afresh for
// each answer, never changed.
Answer ApplicationsAnswer(const std::filesystem::path& doorFolder);
Answer ApplicationAnswer(const std::filesystem::path& doorFolder, std::string_view number);
// The body: {"key": ..., "mark": ..., "note": ...}.
Answer MarkAnswer(const std::filesystem::path& doorFolder, const std::string& body);
enum class ExportFormat { Csv, Json };
Answer ExportAnswer(const std::filesystem::path& doorFolder, ExportFormat format);

}  // namespace board::sysop
