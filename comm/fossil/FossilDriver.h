#pragma once
#include <cstdint>

#include "comm/PortOperations.h"
#include "comm/PortRecord.h"

// The FOSSIL driver: every operation is a call of the FOSSIL on int 14h, which
// owns the buffers, the interrupt and flow control. The record's sizes read
// 65535 and its counts stay 0.
namespace comm::fossil {

inline constexpr uint8_t kFossilVector = 0x14;
inline constexpr uint16_t kFossilSignature = 0x1954;
inline constexpr uint16_t kFossilPortOptions = 0xA000;  // the kit adds these after opening
inline constexpr uint16_t kFossilBufferSize = 0xFFFF;

// Function 1Bh's block as the kit asks for it, filled with FFh first; field
// offsets of the published layout.
inline constexpr uint16_t kInfoRequestSize = 21;
namespace info {
inline constexpr uint16_t kInputSize = 0x08;
inline constexpr uint16_t kInputFree = 0x0A;
inline constexpr uint16_t kOutputSize = 0x0C;
inline constexpr uint16_t kOutputFree = 0x0E;
inline constexpr uint16_t kBaud = 0x12;
}  // namespace info

// Every slot but 10, which keeps what it held (the UART driver's kick).
void ActivateFossilDriver();

// The baud code of function 00h for a rate (baud / 10 looked up); false when
// the rate has none.
bool BaudCode(uint32_t baud, uint8_t& code);
uint32_t BaudOfCode(uint8_t code);

void OpenPortWithLine(PortRecord*& port, uint8_t comIndex, uint32_t baud, Parity parity, uint8_t dataBits,
                      uint8_t stopBits, uint16_t inputSize, uint16_t outputSize, uint16_t options);
void OpenPortAsIs(PortRecord*& port, uint8_t comIndex, uint16_t inputSize, uint16_t outputSize);
void ClosePort(PortRecord*& port);

}  // namespace comm::fossil
