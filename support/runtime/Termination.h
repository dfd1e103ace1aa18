#pragma once
#include <cstdint>
#include <optional>
#include <source_location>

// How a program ends: the exit chain, Halt, and run-time errors with their code
// position. Ending always runs the chain, last installed first; an exit procedure
// that wants the one it replaced to run puts it back with SetExitProc before it
// returns. A Halt (or a run-time error) inside an exit procedure ends only that
// procedure, and the chain goes on. When a run-time error is still pending after
// the chain, "Runtime error NNN at SSSS:OOOO." goes to standard output; then DOS
// function 4Ch ends the program with the exit code.
namespace support::runtime {

// Where a run-time error happened: a segment number per source file (from its
// name, so it stays the same from build to build) and the line as the offset.
struct CodePosition {
    uint16_t segment = 0;
    uint16_t offset = 0;
    auto operator<=>(const CodePosition&) const = default;
};
CodePosition PositionOf(const std::source_location& where);

using ExitProcedure = void (*)();
ExitProcedure ExitProc();
void SetExitProc(ExitProcedure procedure);

uint8_t ExitCode();
void SetExitCode(uint8_t code);
// The pending run-time error's position; none when no run-time error is pending.
std::optional<CodePosition> ErrorPosition();
// Forgets a pending run-time error: exit code 0, no position.
void ClearRunTimeError();

[[noreturn]] void Halt(uint8_t code);
[[noreturn]] void RunError(uint8_t code, std::source_location where = std::source_location::current());

void ResetTermination();

}  // namespace support::runtime
