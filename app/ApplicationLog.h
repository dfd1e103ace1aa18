#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/Application.h"

// The application log: plain DOS text that several nodes append to. Every
// block (the two spacer lines, an application) goes to the end of the log whole,
// as one write that is on the disk before the door goes on, or not at all. A
// node that finds the log held tries again quickly, then, telling the caller,
// for up to kLogPatienceSeconds more; an application the log still cannot take
// goes whole into a file of its own beside the log, DDHHMMSS.APn (the day and
// time, node n), and the sysop is told.
namespace app {

inline constexpr int kLogOpenAttempts = 200;
inline constexpr unsigned kLogRetryPauseMs = 10;
inline constexpr unsigned kLogPatienceSeconds = 60;
inline constexpr unsigned kLogWaitPauseMs = 250;
inline constexpr size_t kLogEntryLines = 59;
inline constexpr size_t kLogSpacerLines = 2;

// Creates an empty log when there is none; one that exists is left as it is. A
// log that cannot be made is reported by the appends that follow.
void PrepareLog(std::string_view name);
// The lines, each ended by CR LF, as the log holds them.
std::string LogBlock(std::span<const std::string> lines);
// The lines at the end of the log, after its last byte (a Ctrl-Z in the log is
// kept): 0, or the DOS error (or I/O result) of the last attempt.
uint16_t AppendToLog(std::string_view name, std::span<const std::string> lines);

enum class SavedIn { Log, OwnFile, Nowhere };
struct SavedApplication {
    SavedIn where = SavedIn::Log;
    std::string ownFile;    // with SavedIn::OwnFile, its DOS name
    uint16_t logError = 0;  // why the log did not take it
};
// An application's lines into the log, or else into a file of its own;
// `waiting` is called once when the log keeps being held by other nodes.
SavedApplication SaveApplication(std::string_view logName, std::span<const std::string> lines, uint8_t node,
                                 const std::function<void()>& waiting);

// A line on the sysop's screen and on standard error, where a board keeps what
// its doors report; `detail` follows on standard error alone.
void TellTheSysop(std::string_view notice, std::string_view detail = {});

// The 59 lines of one application, for the group the caller applies to.
std::vector<std::string> LogEntry(const Application& application, std::string_view groupName);

}  // namespace app
