#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// One door process per call, with the caller's socket handed over.
namespace board {

struct DoorLaunch {
    std::filesystem::path program;
    std::filesystem::path folder;        // the door runs here
    std::vector<std::string> arguments;  // after the program's name
    std::vector<std::string> settings;   // NAME=value, over the board's own environment
    int callDescriptor = -1;             // the one descriptor the door inherits besides 0-2
    int nullDevice = -1;                 // /dev/null, opened once, so a door's start needs no descriptor
};

// The door's process id, or -1. The door gets its own process group, so a
// Ctrl-C at the board's terminal reaches the board alone, which then ends
// every door itself; standard input and output are /dev/null (the board's
// output is its log), standard error is the board's.
pid_t StartDoor(const DoorLaunch& launch);

}  // namespace board
