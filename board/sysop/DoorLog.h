#pragma once
#include <filesystem>
#include <string>

// Where the door writes its applications, as the board sees it: line 6 of
// the door folder's VARNOLL.CFG, a DOS name taken in the door folder (drive
// C: and the current directory of every door the board runs), each part
// matched without regard to case as DOS matches it.
namespace board::sysop {

struct DoorLogPath {
    std::filesystem::path path;  // empty when it cannot be told
    std::string error;           // one line for the sysop's page
};

DoorLogPath FindDoorLog(const std::filesystem::path& doorFolder);

}  // namespace board::sysop
