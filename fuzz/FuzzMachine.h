#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One stand-in PC for a whole fuzzing run: the virtual clock, no console, a
// temporary folder as drive C: and the current directory. Powering on per input
// would spend the run on start-up; each target resets what it feeds instead.
namespace fuzz {

void PowerOnOnce();
// Writes a file under drive C:, replacing what a previous input left.
void WriteDriveFile(const std::string& name, std::string_view contents);
// Runs a step that may end the program (a halt or a run-time error unwinds as
// the DOS termination); the fuzzed input decides whether it does.
template <typename Step>
void RunToTermination(Step step);

std::string_view AsText(const uint8_t* bytes, size_t size);

}  // namespace fuzz

#include "pc/dos/Dos.h"
#include "support/runtime/Termination.h"

template <typename Step>
void fuzz::RunToTermination(Step step) {
    try {
        step();
    } catch (const pc::dos::ProgramTerminated&) {
    }
    support::runtime::ResetTermination();
}
