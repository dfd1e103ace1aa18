#pragma once
#include <cstdint>

// The kit's switches and modes, one set for the whole program.
namespace door {

struct DoorOptions {
    bool Local = true;          // no port: nothing is sent to a caller
    bool Ansi = false;          // the caller's terminal takes ANSI colour
    bool CarrierCheck = true;   // every write first tests the carrier
    bool Quiet = false;         // bells are removed from every write
    bool DirectVideo = true;    // false: the local console draws through the BIOS
    bool InternalAnsi = false;  // -I; read by nothing
    bool EnforceTimeLimit = false;
    uint8_t Node = 0;  // digit appended to the node's host file names
    bool Monochrome = false;  // the local video mode at start was 7
};

DoorOptions& Options();
void ResetDoorOptions();

}  // namespace door
