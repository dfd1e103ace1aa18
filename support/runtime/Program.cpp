/*
 * Wraps a program's unit initialisations and main procedure into one body that the PC layer runs.
 * Both entry points use the same body, so they differ only in where settings and arguments come
 * from.
 */
#include "support/runtime/Program.h"

#include "pc/Run.h"
#include "support/console/Console.h"
#include "support/runtime/Heap.h"
#include "support/runtime/InOut.h"
#include "support/runtime/Termination.h"
#include "support/runtime/TextFile.h"
#include "support/runtime/Vectors.h"

namespace support::runtime {
namespace {

pc::Program Body(const std::vector<UnitInitialisation>& units, MainProcedure main) {
    // Captured by value, so the body does not depend on the caller's list staying alive.
    return [units, main] {
        ResetRunTime();
        console::ResetConsole();
        // Units run in list order, after the resets and before main, so main finds them all
        // initialised.
        for (UnitInitialisation unit : units) unit();
        main();
        Halt(0);
    };
}

}  // namespace

// ResetHeap reads the loaded program's image, so this belongs inside the running body, not before
// it. The start vectors are saved before any unit can change them.
void ResetRunTime() {
    ResetTermination();
    ResetInOut();
    ResetHeap();
    ResetTextFiles();
    SaveStartVectors();
}

int RunProgram(int argc, char** argv, const std::vector<UnitInitialisation>& units, MainProcedure main) {
    return pc::Run(argc, argv, Body(units, main));
}

int RunProgramWithSettings(const pc::Settings& settings, const std::string& programPath,
                           const std::vector<std::string>& arguments, const std::vector<UnitInitialisation>& units,
                           MainProcedure main) {
    return pc::RunWithSettings(settings, programPath, arguments, Body(units, main));
}

}  // namespace support::runtime
