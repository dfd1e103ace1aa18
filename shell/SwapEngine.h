#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/FarPtr.h"
#include "shell/Redirection.h"
#include "shell/SwapControl.h"

// Swap-out, exec and swap-in: everything the door owns in memory but a small
// resident part goes to EMS, XMS or a swap file, the memory is given to the
// child, and afterwards the door is put back at the same addresses.
namespace shell {

struct SwapRequest {
    uint16_t flags = 0;
    std::string program;     // the full DOS path
    std::string parameters;  // the command tail
    pc::FarPtr environment;  // a block to pass on the heap, or null
    uint16_t environmentLength = 0;
    Redirection redirection;
};

// Fills the control record and opens a medium for the image: the method, or
// -1 when no medium could be had, -2 when swapping is impossible.
int PrepareSwap(uint16_t flags, const std::string& name, SwapControl& control);
// Runs the child, swapped when the control record holds a medium, or with the
// door left in memory when its method is NotSwapping. The result is
// ExecProgram's.
uint16_t RunSwapped(SwapControl& control, const SwapRequest& request);

}  // namespace shell
