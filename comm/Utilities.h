#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/FarPtr.h"

// Small helpers of the communications layer: hexadecimal text, range tests and
// allocation on the run-time heap that reports failure instead of ending the
// program.
namespace comm {

std::string HexWord(uint16_t value);  // four upper-case digits
bool InRange(uint16_t value, uint16_t low, uint16_t high);

// Makes the run-time heap answer a request it cannot meet with none rather
// than a run-time error.
void InstallHeapHook();
// On failure the reference is none and the result false.
bool TryAlloc(pc::FarPtr& block, uint16_t size);
// Frees a block that is set and sets the reference to none.
void FreeIfSet(pc::FarPtr& block, uint16_t size);

}  // namespace comm
