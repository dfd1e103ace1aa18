#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The node files the door reads, written for each call by the node-file tool
// built beside the board (the board itself knows no door record).
namespace board {

struct NodeCaller {
    int node = 0;        // 1 to 999; the node-file tool puts it in the record's byte
    int fileDigit = 0;   // the door's -N digit: PCEDOOR.DAn and EXPRESS.CFn
    std::string user;
    int minutes = 0;
    int level = 0;
    int pageLength = 0;  // the caller's screen rows; 0: the node-file tool's default
};

// A caller's name the door information record can hold: 1 to 30 printable
// ASCII characters, not all blanks.
bool UsableUserName(std::string_view name);

// A folder of the board's own for its user alone (0700), as is any folder
// above it the board makes; a folder the sysop made above it keeps its mode.
// An empty string, or one line saying what went wrong.
std::string MakePrivateHome(const std::filesystem::path& home);

// The previous call's files go first, so nothing of that caller carries
// over. An empty string, or one line saying what went wrong.
std::string WriteNodeFiles(const std::filesystem::path& tool, const std::filesystem::path& home,
                           const NodeCaller& caller);

}  // namespace board
