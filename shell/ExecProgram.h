#pragma once
#include <cstdint>
#include <string>

// Running a program or the command interpreter as a child, with the door
// swapped out of memory when the child needs the room.
namespace shell {

enum class PassEnvironment { No, Yes };

// Results.
inline constexpr uint16_t kExecNoMedium = 0x0101;
inline constexpr uint16_t kExecCannotSwap = 0x0102;
inline constexpr uint16_t kExecNotFound = 0x0200;
inline constexpr uint16_t kExecNoInterpreter = 0x0207;
inline constexpr uint16_t kExecRefused = 0x0300;
inline constexpr uint16_t kExecNoEnvironmentMemory = 0x0400;
inline constexpr uint16_t kExecBlockMissing = 0x0501;
inline constexpr uint16_t kExecSwapOutFailed = 0x0502;
inline constexpr uint16_t kExecBadRedirection = 0x0600;

// Swap methods: EMS, XMS and a disk file allowed, with the network check.
inline constexpr uint16_t kSwapAnywhere = 0x0207;
inline constexpr uint16_t kAlwaysSwap = 0xFFFF;

// An empty program runs the command interpreter with the parameters.
uint16_t ExecProgram(std::string program, std::string parameters, uint16_t swapMethods, uint16_t paragraphsNeeded,
                     PassEnvironment passEnvironment);

// Back to the start: no environment copy, no interpreter looked up, the
// shell's code in place.
void ResetShell();

}  // namespace shell
