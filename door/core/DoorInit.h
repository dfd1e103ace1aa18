#pragma once
#include <cstdint>
#include <string_view>

// Turning the program into a door: the exit procedure, the command line (one
// pass before the host files are read, one after, so -A and -L win over the
// caller's record), the host files, local or remote mode and the port.
namespace door {

// Error levels the door leaves with, beside the port's status on a failed open.
inline constexpr uint8_t kLevelNormal = 0;
inline constexpr uint8_t kLevelBadArgument = 1;  // also the sysop's key back to the BBS
inline constexpr uint8_t kLevelBadNode = 2;

// Once, before any other kit operation.
void DoorInit();

// The home directory from PCEXPRESS: "\" appended, at most 79 characters.
void TakeHomeDir();

// Reports on the local console alone, then ends with the code as error level.
[[noreturn]] void AbortDoor(uint8_t code);
[[noreturn]] void PortFailure(uint8_t code, std::string_view message);

}  // namespace door
