#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pc/machine/Machine.h"

// int 21h: the DOS kernel of the stand-in PC. Each area (files, directories,
// memory, processes) registers the functions it serves; the dispatcher answers
// the rest with error 1.
namespace pc::dos {

inline constexpr uint8_t kDosVector = 0x21;

// DOS error codes, as AX holds them with carry set.
enum Error : uint16_t {
    kInvalidFunction = 0x01,
    kFileNotFound = 0x02,
    kPathNotFound = 0x03,
    kTooManyOpenFiles = 0x04,
    kAccessDenied = 0x05,
    kInvalidHandle = 0x06,
    kMemoryBlocksDestroyed = 0x07,
    kInsufficientMemory = 0x08,
    kInvalidBlock = 0x09,
    kBadEnvironment = 0x0A,
    kBadFormat = 0x0B,
    kInvalidAccessCode = 0x0C,
    kInvalidDrive = 0x0F,
    kNoMoreFiles = 0x12,
    kSharingViolation = 0x20,
    kLockViolation = 0x21,
    kFileExists = 0x50,
};

// The program ended through function 4Ch (or 00h); pc::Run catches it. This is
// the only exception the system throws: the unwinding of a halt.
struct ProgramTerminated {
    uint8_t code;
};

using Function = NativeHandler;
// Serves int 21h with AH = function.
void RegisterFunction(uint8_t function, Function handler);

// Result helpers for handlers.
void Succeed(Registers& registers);
void Fail(Registers& registers, uint16_t error);
// A failure whose extended error (59h) differs from AX, as a refused share gives 5 and 20h.
void Fail(Registers& registers, uint16_t error, uint16_t extendedError);

struct DosOptions {
    std::map<char, std::string> drives;  // letter -> host directory
    uint8_t major = 3, minor = 30;       // the version 30h reports
    unsigned faultWrite = 0;             // the host file write the PC dies at, as by kill -9; 0 never
};

// Puts the kernel in place: vector 21h and the functions every area registers.
void InstallDos(const DosOptions& options);

// The last error code a failing function set (what 59h would report).
uint16_t LastError();

// A string at DS:DX (or any far pointer) up to its zero byte, at most limit bytes.
std::string ReadAsciiz(FarPtr address, size_t limit = 128);

}  // namespace pc::dos
