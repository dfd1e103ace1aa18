#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/DoorLine.h"

// The door started in place of the launcher, so the board's signals and the
// caller's descriptors reach it as they are and its error level is the
// launcher's exit status.
namespace launcher {

// "" when the descriptor is an open socket, else what it is not.
std::string CheckInheritedSocket(int descriptor);

// The door's folder made the current directory: "" or what went wrong.
std::string EnterDoorFolder(const std::filesystem::path& folder);

// Whether COM n has a line in the settings the door will read (asked in the
// door's folder, where its pc.ini is). A fault in them is the door's to report.
bool ComPortMapped(int port);

// "" when the program can be run, else why not.
std::string CheckProgram(const std::filesystem::path& program);

// Runs the program with the settings added to the environment; returns only
// when it cannot, with what went wrong.
std::string ExecDoor(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const std::vector<Setting>& settings);

}  // namespace launcher
