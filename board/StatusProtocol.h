#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/NodeStatus.h"

// What `varnoll-board status` and the board say on the board's control
// socket. The client sends one line, "status". The board answers with its
// version line, a "node" line for each busy node (number, caller, line kind,
// address, seconds in the call, the field, the monitor socket, separated by
// tabs), "nodes" and how many the board has, then "end", and closes. A
// request it does not take gets "error" and why; a client of another user
// gets "refused" and why. Text fields are escaped (EscapeText), so no field
// holds a tab, a line end or a control byte.
namespace board {

inline constexpr std::string_view kStatusRequest = "status";
inline constexpr std::string_view kStatusVersion = "varnoll-board status 1";
// The longest request line the board reads, its line end included.
inline constexpr size_t kLongestRequest = 64;

// Where the control socket lives: a folder of its own in the board's home.
std::filesystem::path ControlFolder(const std::filesystem::path& home);
std::filesystem::path ControlSocketPath(const std::filesystem::path& home);

// Backslash as "\\", control bytes (C0, DEL, and C1 written as UTF-8) and
// bytes that are not UTF-8 as "\xNN"; UTF-8 text otherwise as it is.
std::string EscapeText(std::string_view text);
std::string UnescapeText(std::string_view text);

struct BoardStatus {
    int nodes = 0;                  // the board's node count
    std::vector<NodeStatus> busy;   // in node order; caller, line, address, inCall, field, monitorSocket
};

std::string EncodeStatus(const std::vector<NodeStatus>& nodes);
// Either the status, or the board's refusal or why the answer is not one.
struct StatusAnswer {
    std::optional<BoardStatus> status;
    std::string error;
};
StatusAnswer DecodeStatus(std::string_view answer);
// One line the board sends instead of the status.
std::string EncodeRefusal(std::string_view kind, std::string_view why);

}  // namespace board
