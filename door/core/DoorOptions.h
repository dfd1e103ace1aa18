#pragma once
#include <cstdint>

// The kit's switches and modes, one set for the whole program.
namespace door {

struct DoorOptions {
    bool local = true;          // no port: nothing is sent to a caller
    bool ansi = false;          // the caller's terminal takes ANSI colour
    bool carrierCheck = true;   // every write first tests the carrier
    bool quiet = false;         // bells are removed from every write
    bool directVideo = true;    // false: the local console draws through the BIOS
    bool internalAnsi = false;  // -I; read by nothing
    bool enforceTimeLimit = false;
    uint8_t node = 0;  // digit appended to the node's host file names
    bool monochrome = false;  // the local video mode at start was 7
};

DoorOptions& Options();
void ResetDoorOptions();

}  // namespace door
