#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

// One node as the board sees it at a moment: free, or which caller is on it,
// on what kind of line, from where and since when, and where the sysop can
// watch its door. The status command and the sysop's pages read the board's
// nodes through this.
namespace board {

struct NodeStatus {
    int number = 0;     // 1 and up
    bool busy = false;  // false: the rest is empty
    std::string caller;   // the name the door was given (an SSH login, or the board's default)
    std::string line;     // "telnet", "web" or "ssh"
    std::string address;  // the caller's address as the call log shows it
    std::string terminal; // what the caller told of its terminal: "xterm-256color 80x24"; may be empty
    pid_t pid = -1;       // the door's process
    std::chrono::system_clock::time_point connected{};  // wall time the door started
    std::chrono::steady_clock::time_point started{};    // the same moment on the steady clock
    std::chrono::seconds inCall{0};                     // from started to the snapshot
    std::filesystem::path monitorSocket;  // the door's PC_MONITOR socket; empty when it has none
};

}  // namespace board
