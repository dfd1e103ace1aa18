#pragma once
#include <cstdint>

// Finding out which UART sits at an address, and its FIFO.
namespace comm::uart {

enum class UartType : uint8_t {
    None = 0,
    Uart8250 = 1,     // no scratch register
    Uart16450 = 2,    // or an 8250A: software cannot tell them apart
    Uart16550 = 3,    // FIFO present but unusable
    Uart16550A = 4,
};

enum class ProbeDepth : uint8_t { Quick, Full };
enum class Fifo : uint8_t { Off, On };

// Whether the registers read as a UART's would, and IER holds a written 0.
bool UartAnswers(uint16_t base);
// Leaves an enabled FIFO enabled, with trigger level 14.
UartType DetectUartType(uint16_t base, ProbeDepth depth);
bool FifoEnabled(uint16_t base);
void SetFifo(uint16_t base, Fifo mode, uint8_t triggerLevel);

}  // namespace comm::uart
