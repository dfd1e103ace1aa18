#pragma once
#include <cstdint>
#include <functional>
#include <span>

#include "pc/dos/HostProgram.h"
#include "pc/dos/Names.h"

// Handles and open files: the system file table (host descriptors and the CON
// and NUL devices; AUX and PRN behave as NUL) and each process's handle table in
// its PSP (pointer at 34h, size at 32h). Functions 3Ch-3Fh, 40h-42h, 44h (00h,
// 0Ah), 45h, 46h, 5Ah, 5Bh, 68h, with sharing enforced across processes.
namespace pc::dos {

inline constexpr size_t kSystemFileTableSize = 40;
inline constexpr uint8_t kClosedHandle = 0xFF;

// PSP fields of the handle table.
inline constexpr uint16_t kPspHandleTable = 0x18;
inline constexpr uint16_t kPspHandleCount = 0x32;
inline constexpr uint16_t kPspHandlePointer = 0x34;
inline constexpr uint16_t kDefaultHandleCount = 20;

// The CON device's two directions; by default the host's standard input and
// output. The local console points them at the PC's keyboard and screen.
using ConsoleRead = std::function<size_t(std::span<uint8_t> into)>;
using ConsoleWrite = std::function<void(std::span<const uint8_t> from)>;
void SetConsoleDevice(ConsoleRead read, ConsoleWrite write);
// Without a console nobody sees CON: programs loaded from now on find their
// standard error (handle 2) on the host's.
void SendStandardErrorToHost();

// stopDeadAtWrite: the host file write at which the process dies (PC_FAULT_WRITE); 0 never.
void InstallFiles(unsigned stopDeadAtWrite);
// Closes every host file and gives up its sharing claim (power-off).
void ReleaseFiles();
// What a handle of the current process stands for, for a child's standard stream;
// a closed handle is NUL.
ChildStream ChildStreamOf(uint16_t handle);
// Fills a new PSP's handle table with the standard handles 0-4 (CON, CON, CON
// or the host's standard error, AUX, PRN).
void InitialiseHandleTable(uint16_t psp);

}  // namespace pc::dos
