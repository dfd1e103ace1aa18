#include "pc/dos/Dos.h"

#include <array>

#include "pc/clock/Clock.h"
#include "pc/dos/Directories.h"
#include "pc/dos/Exec.h"
#include "pc/dos/Files.h"
#include "pc/dos/MemoryChain.h"
#include "pc/dos/Names.h"
#include "pc/dos/ParseFileName.h"
#include "pc/machine/Memory.h"
#include "pc/trace/Trace.h"

namespace pc::dos {
namespace {

struct KernelState {
    std::array<Function, 256> functions;
    uint16_t lastError = 0;
    uint8_t major = 3, minor = 30;
};

KernelState& Kernel() {
    static KernelState* kernel = new KernelState;
    return *kernel;
}

void Dispatch(Registers& registers) {
    registers.SetCarry(false);
    const Function& function = Kernel().functions[registers.ah()];
    if (!function) {
        Fail(registers, kInvalidFunction);
        return;
    }
    if (!trace::Tracing(trace::kDosCalls)) {
        function(registers);
        return;
    }
    Registers before = registers;
    function(registers);
    trace::TraceDosCall(before, registers);
}

void GetDate(Registers& registers) {
    clock::DateTime now = clock::LocalNow();
    registers.cx = uint16_t(now.year);
    registers.SetDh(uint8_t(now.month));
    registers.SetDl(uint8_t(now.day));
    registers.SetAl(uint8_t(now.dayOfWeek));
}

void GetTime(Registers& registers) {
    clock::DateTime now = clock::LocalNow();
    registers.SetCh(uint8_t(now.hour));
    registers.SetCl(uint8_t(now.minute));
    registers.SetDh(uint8_t(now.second));
    registers.SetDl(uint8_t(now.hundredths));
}

void GetVersion(Registers& registers) {
    registers.SetAl(Kernel().major);
    registers.SetAh(Kernel().minor);
    registers.bx = 0;
    registers.cx = 0;
}

void SetVector(Registers& registers) { SetIntVec(registers.al(), FarPtr{registers.ds, registers.dx}); }

void GetVector(Registers& registers) {
    FarPtr vector = GetIntVec(registers.al());
    registers.es = vector.segment;
    registers.bx = vector.offset;
}

void Terminate(Registers& registers) { throw ProgramTerminated{registers.al()}; }

void TerminateZero(Registers&) { throw ProgramTerminated{0}; }

// 59h: AX the last error, BH its class, BL the suggested action, CH the locus.
void ExtendedError(Registers& registers) {
    uint16_t error = Kernel().lastError;
    struct Class {
        uint8_t errorClass, action, locus;
    };
    Class described{13, 4, 1};  // unknown, abort, unknown
    if (error == kFileNotFound || error == kPathNotFound) described = {8, 3, 2};
    if (error == kAccessDenied) described = {3, 3, 2};
    if (error == kSharingViolation || error == kLockViolation) described = {10, 2, 2};
    if (error == kTooManyOpenFiles || error == kInsufficientMemory) described = {1, 4, uint8_t(error == kInsufficientMemory ? 5 : 1)};
    if (error == kMemoryBlocksDestroyed) described = {4, 5, 5};
    registers.ax = error;
    registers.SetBh(described.errorClass);
    registers.SetBl(described.action);
    registers.SetCh(described.locus);
}

}  // namespace

void RegisterFunction(uint8_t function, Function handler) { Kernel().functions[function] = std::move(handler); }

void Succeed(Registers& registers) { registers.SetCarry(false); }

void Fail(Registers& registers, uint16_t error) {
    Kernel().lastError = error;
    registers.ax = error;
    registers.SetCarry(true);
}

void Fail(Registers& registers, uint16_t error, uint16_t extendedError) {
    Fail(registers, error);
    Kernel().lastError = extendedError;
}

uint16_t LastError() { return Kernel().lastError; }

std::string ReadAsciiz(FarPtr address, size_t limit) {
    std::string text;
    for (size_t i = 0; i < limit; ++i) {
        uint8_t byte = memory::RawByte((address + uint16_t(i)).Linear());
        if (byte == 0) break;
        text.push_back(char(byte));
    }
    return text;
}

void InstallDos(const DosOptions& options) {
    KernelState& kernel = Kernel();
    kernel = KernelState{};
    kernel.major = options.major;
    kernel.minor = options.minor;
    RegisterFunction(0x00, TerminateZero);
    RegisterFunction(0x25, SetVector);
    RegisterFunction(0x2A, GetDate);
    RegisterFunction(0x2C, GetTime);
    RegisterFunction(0x30, GetVersion);
    RegisterFunction(0x35, GetVector);
    RegisterFunction(0x4C, Terminate);
    RegisterFunction(0x59, ExtendedError);
    InstallDrives(options.drives);
    InstallFiles(options.faultWrite);
    InstallDirectories();
    InstallMemoryChain();
    InstallExec();
    InstallParseFileName();
    SetIntVec(kDosVector, AddNativeHandler(Dispatch));
}

}  // namespace pc::dos
