#pragma once

// Which PC the stand-in is: an AT, or a PS/2 with the Micro Channel. The BIOS
// tells programs by its model byte; COM3 and COM4 sit elsewhere on a PS/2.
namespace pc {

enum class MachineModel { At, Ps2 };

}  // namespace pc
