#pragma once
#include <array>
#include <cstdint>

#include "pc/devices/Line.h"
#include "pc/devices/uart16550/Uart16550.h"
#include "pc/machine/MachineModel.h"

// The stand-in PC's eight serial ports on the I/O bus: where each UART sits,
// which IRQ it drives, and the BIOS data area's list of them.
namespace pc::uart {

inline constexpr int kComPorts = 8;

struct ComResources {
    uint16_t base;
    uint8_t irq;
};

// COM1-COM4 at the PC's addresses (COM3/COM4 at the PS/2 ones on a Micro
// Channel machine), COM5-COM8 where add-in multi-port adapters put them.
ComResources ComPortResources(int index, MachineModel model);

// Resets all eight UARTs to the given types, claims their ports, wires their
// interrupt outputs to the controllers and fills 0040:0000.
void InstallUarts(const std::array<UartKind, kComPorts>& kinds, MachineModel model);
// A line on COM index (0 = COM1), or none; the UART keeps its registers.
void AttachComLine(int index, Line* line);
Line* ComLine(int index);
// What the host left the port at when the program starts: 8N1 at this speed.
void SetBootSpeed(int index, uint32_t baud);
Uart& ComUart(int index);

}  // namespace pc::uart
