#include "support/runtime/Termination.h"

#include <cstdio>
#include <string>

#include "pc/dos/Dos.h"
#include "pc/machine/Machine.h"
#include "support/runtime/TextFile.h"

namespace support::runtime {
namespace {

constexpr uint16_t kTerminate = 0x4C00;

struct TerminationState {
    ExitProcedure exitProc = nullptr;
    uint8_t exitCode = 0;
    std::optional<CodePosition> errorPosition;
    bool ending = false;  // the exit chain is running
} termination;

std::string BaseName(const char* path) {
    std::string name = path;
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void RunExitChain() {
    while (ExitProcedure procedure = termination.exitProc) {
        termination.exitProc = nullptr;
        try {
            procedure();
        } catch (const pc::dos::ProgramTerminated&) {
            // a halt inside an exit procedure: on with the rest of the chain
        }
    }
}

void ReportPendingError() {
    if (!termination.errorPosition) return;
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %u at %04X:%04X.\r\n", unsigned(termination.exitCode),
                  unsigned(termination.errorPosition->segment), unsigned(termination.errorPosition->offset));
    Write(Output(), line, IoCheck::Deferred);
    IoResult();
}

[[noreturn]] void End() {
    if (termination.ending) throw pc::dos::ProgramTerminated{termination.exitCode};
    termination.ending = true;
    RunExitChain();
    ReportPendingError();
    pc::Registers registers;
    registers.ax = uint16_t(kTerminate | termination.exitCode);
    pc::Intr(pc::dos::kDosVector, registers);
    throw pc::dos::ProgramTerminated{termination.exitCode};
}

}  // namespace

CodePosition PositionOf(const std::source_location& where) {
    uint32_t hash = 2166136261u;
    for (char c : BaseName(where.file_name())) hash = (hash ^ uint8_t(c)) * 16777619u;
    return {uint16_t(hash ^ (hash >> 16)), uint16_t(where.line())};
}

ExitProcedure ExitProc() { return termination.exitProc; }
void SetExitProc(ExitProcedure procedure) { termination.exitProc = procedure; }
uint8_t ExitCode() { return termination.exitCode; }
void SetExitCode(uint8_t code) { termination.exitCode = code; }
std::optional<CodePosition> ErrorPosition() { return termination.errorPosition; }

void ClearRunTimeError() {
    termination.exitCode = 0;
    termination.errorPosition.reset();
}

void Halt(uint8_t code) {
    termination.exitCode = code;
    End();
}

void RunError(uint8_t code, std::source_location where) {
    termination.exitCode = code;
    termination.errorPosition = PositionOf(where);
    End();
}

void ResetTermination() { termination = TerminationState{}; }

}  // namespace support::runtime
