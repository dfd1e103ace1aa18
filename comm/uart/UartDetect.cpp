/*
 * Identifies a UART by how its registers behave when read and written, and switches its FIFO. For
 * a full probe DetectUartType runs UartAnswers first, then tells the chips apart in two steps:
 * whether the scratch register holds a value, and which FIFO bits IIR shows once a FIFO has been
 * requested.
 */
#include "comm/uart/UartDetect.h"

#include "comm/uart/UartRegisters.h"
#include "pc/machine/Machine.h"

namespace comm::uart {

bool UartAnswers(uint16_t base) {
    // The three reads come before the first write, so an address that fails them is left
    // unwritten. An empty address commonly reads 0xFF, which has the reserved bits set.
    if (pc::InPort(uint16_t(base + kIer)) & kIerReservedBits) return false;
    if (pc::InPort(uint16_t(base + kIir)) & kIirReservedBits) return false;
    if (pc::InPort(uint16_t(base + kMcr)) & kMcrReservedBits) return false;
    uint8_t saved = pc::InPort(uint16_t(base + kIer));
    pc::OutPort(uint16_t(base + kIer), 0);
    uint8_t readBack = pc::InPort(uint16_t(base + kIer));
    pc::OutPort(uint16_t(base + kIer), saved);
    return readBack == 0;
}

UartType DetectUartType(uint16_t base, ProbeDepth depth) {
    if (depth == ProbeDepth::Full && !UartAnswers(base)) return UartType::None;
    uint8_t scratch = pc::InPort(uint16_t(base + kScr));
    pc::OutPort(uint16_t(base + kScr), kScratchTestValue);
    if (pc::InPort(uint16_t(base + kScr)) != kScratchTestValue) return UartType::Uart8250;
    pc::OutPort(uint16_t(base + kScr), scratch);

    uint8_t before = pc::InPort(uint16_t(base + kIir));
    pc::OutPort(uint16_t(base + kFcr), kFcrTrigger14);
    uint8_t after = pc::InPort(uint16_t(base + kIir));
    // A FIFO that was off before the probe is turned off again. The answer was already read into
    // after, so this does not change the result.
    if ((before & kIirFifoMask) != kIirFifoMask) {
        pc::OutPort(uint16_t(base + kFcr), kFcrEnable);
        pc::OutPort(uint16_t(base + kFcr), kFcrOff);
    }
    switch (after & kIirFifoMask) {
        case 0x00:
            return UartType::Uart16450;
        case kIirFifoUnusable:
            return UartType::Uart16550;
        case kIirFifoMask:
            return UartType::Uart16550A;
        default:
            // 01 is no FIFO state any UART reports: whatever answers so is not
            // a UART this driver knows.
            return UartType::None;
    }
}

bool FifoEnabled(uint16_t base) { return (pc::InPort(uint16_t(base + kIir)) & kIirFifoMask) == kIirFifoMask; }

void SetFifo(uint16_t base, Fifo mode, uint8_t triggerLevel) {
    pc::OutPort(uint16_t(base + kFcr), kFcrEnable);
    if (mode == Fifo::Off) {
        pc::OutPort(uint16_t(base + kFcr), kFcrOff);
        return;
    }
    // The level is rounded down to the nearest step: 10 selects 8, and 20 selects 14.
    uint8_t control = triggerLevel < 4    ? kFcrEnable
                      : triggerLevel < 8  ? kFcrTrigger4
                      : triggerLevel < 14 ? kFcrTrigger8
                                          : kFcrTrigger14;
    pc::OutPort(uint16_t(base + kFcr), control);
}

}  // namespace comm::uart
