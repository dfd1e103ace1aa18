#pragma once
#include <string>
#include <vector>

// A program's entry on the stand-in PC: power-on and loading (pc::Run), the
// run-time's reset, the unit initialisations in the order given, main, Halt(0).
// Returns the process's exit status.
namespace pc {
struct Settings;  // pc/config/Settings.h
}

namespace support::runtime {

using UnitInitialisation = void (*)();
using MainProcedure = void (*)();

int RunProgram(int argc, char** argv, const std::vector<UnitInitialisation>& units, MainProcedure main);
int RunProgramWithSettings(const pc::Settings& settings, const std::string& programPath,
                           const std::vector<std::string>& arguments, const std::vector<UnitInitialisation>& units,
                           MainProcedure main);

// Every run-time module back to its start: exit chain, I/O result, FileOpenMode,
// heap, standard output.
void ResetRunTime();

}  // namespace support::runtime
