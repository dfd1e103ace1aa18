#pragma once
#include <cstdint>

// The code that runs from the resident part while the door's memory is gone:
// it shrinks the own block, frees the others, runs the child, grows the block
// back and swaps the image in. It reads nothing but the resident part.
namespace shell {

// Places the resident code, the medium's swap-in code and a bare interrupt
// return at their entries inside the resident part of `psp`.
void InstallResidentCode(uint16_t psp);

}  // namespace shell
