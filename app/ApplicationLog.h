#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/Application.h"

// The application log: plain DOS text that several nodes append to. Every
// append opens the log letting others read but not write, so one node's lines
// land whole between another's; a node that finds the log held waits a moment
// and tries again, a bounded number of times.
namespace app {

inline constexpr int kLogOpenAttempts = 200;
inline constexpr unsigned kLogRetryPauseMs = 10;
inline constexpr size_t kLogEntryLines = 59;
inline constexpr size_t kLogSpacerLines = 2;

// Creates an empty log when there is none; one that exists is left as it is.
void PrepareLog(std::string_view name);
// The lines, each ended by CR LF, as the log holds them.
std::string LogBlock(std::span<const std::string> lines);
// The lines at the end of the log, after its last byte (a Ctrl-Z in the log is
// kept, not cut off), as one whole block that is on the disk when this returns;
// a block that cannot be written whole leaves the log as it was and is a
// run-time error.
void AppendToLog(std::string_view name, std::span<const std::string> lines);

// The 59 lines of one application, for the group the caller applies to.
std::vector<std::string> LogEntry(const Application& application, std::string_view groupName);

}  // namespace app
