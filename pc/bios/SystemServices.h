#pragma once
#include <cstdint>

#include "pc/machine/Machine.h"
#include "pc/machine/MachineModel.h"

// int 15h (system services: idle release, the AT BIOS's wait and event wait,
// configuration table with the model byte) and int 2Fh (the multiplex interrupt, where drivers answer by AH).
namespace pc::bios {

inline constexpr uint16_t kModelByteSegment = 0xF000;
inline constexpr uint16_t kModelByteOffset = 0xFFFE;

void InstallSystemServices(MachineModel model);
// A handler for one AH value of int 2Fh; AH values nobody claims return unchanged.
void AddMultiplexHandler(uint8_t function, NativeHandler handler);

}  // namespace pc::bios
