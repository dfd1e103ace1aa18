#pragma once
#include <cstdint>

// Register offsets and bits of the 8250/16450/16550 UART and the PC's two
// 8259 interrupt controllers, as the data sheets give them.
namespace comm::uart {

inline constexpr uint16_t kRbr = 0;  // read; THR on write; DLL with DLAB
inline constexpr uint16_t kThr = 0;
inline constexpr uint16_t kDll = 0;
inline constexpr uint16_t kIer = 1;  // DLM with DLAB
inline constexpr uint16_t kDlm = 1;
inline constexpr uint16_t kIir = 2;  // read
inline constexpr uint16_t kFcr = 2;  // write
inline constexpr uint16_t kLcr = 3;
inline constexpr uint16_t kMcr = 4;
inline constexpr uint16_t kLsr = 5;
inline constexpr uint16_t kMsr = 6;
inline constexpr uint16_t kScr = 7;

inline constexpr uint8_t kIerReceived = 0x01;
inline constexpr uint8_t kIerTransmitEmpty = 0x02;
inline constexpr uint8_t kIerLineStatus = 0x04;
inline constexpr uint8_t kIerModemStatus = 0x08;
inline constexpr uint8_t kIerRunning = kIerReceived | kIerLineStatus | kIerModemStatus;  // 0Dh
inline constexpr uint8_t kIerSending = kIerRunning | kIerTransmitEmpty;                 // 0Fh

inline constexpr uint8_t kIirNothingPending = 0x01;
inline constexpr uint8_t kIirCauseMask = 0x06;
inline constexpr uint8_t kIirModemStatus = 0x00;
inline constexpr uint8_t kIirTransmitEmpty = 0x02;
inline constexpr uint8_t kIirReceived = 0x04;  // also the FIFO time-out (0Ch with bit 3)
inline constexpr uint8_t kIirLineStatus = 0x06;
inline constexpr uint8_t kIirFifoMask = 0xC0;
inline constexpr uint8_t kIirFifoUnusable = 0x80;

inline constexpr uint8_t kFcrEnable = 0x01;
inline constexpr uint8_t kFcrOff = 0x00;
inline constexpr uint8_t kFcrTrigger4 = 0x41;
inline constexpr uint8_t kFcrTrigger8 = 0x81;
inline constexpr uint8_t kFcrTrigger14 = 0xC1;

inline constexpr uint8_t kLcrDivisorLatch = 0x80;
inline constexpr uint8_t kLcrBreak = 0x40;
inline constexpr uint8_t kLcrTwoStopBits = 0x04;
inline constexpr uint8_t kLcrWordLengthMask = 0x03;

inline constexpr uint8_t kLsrDataReady = 0x01;
inline constexpr uint8_t kLsrOverrun = 0x02;
inline constexpr uint8_t kLsrParity = 0x04;
inline constexpr uint8_t kLsrFraming = 0x08;
inline constexpr uint8_t kLsrErrorBits = kLsrOverrun | kLsrParity | kLsrFraming;
inline constexpr uint8_t kLsrTransmitEmpty = 0x20;  // THR empty
inline constexpr uint8_t kLsrTransmitterIdle = 0x40;  // THR and shift register empty

inline constexpr uint8_t kMsrChangeBits = 0x0B;  // DCTS, DDSR, DDCD: collect until a caller reads them

inline constexpr uint8_t kScratchTestValue = 0xF0;

// A UART that is there at all: the bits these registers must read as zero.
inline constexpr uint8_t kIerReservedBits = 0xF0;
inline constexpr uint8_t kIirReservedBits = 0x30;
inline constexpr uint8_t kMcrReservedBits = 0xE0;

inline constexpr uint32_t kDivisorClock = 115200;  // baud = 115200 / divisor

// 8259 interrupt controllers.
inline constexpr uint16_t kMasterCommand = 0x20;
inline constexpr uint16_t kMasterMask = 0x21;
inline constexpr uint16_t kSlaveCommand = 0xA0;
inline constexpr uint16_t kSlaveMask = 0xA1;
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint8_t kCascadeMaskBit = 0x04;  // the slave sits on master IRQ 2
inline constexpr uint8_t kMasterVectorBase = 0x08;
inline constexpr uint8_t kSlaveVectorBase = 0x70;
inline constexpr uint8_t kFirstSlaveIrq = 8;
inline constexpr uint8_t kLastIrq = 15;

}  // namespace comm::uart
