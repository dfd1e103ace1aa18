#pragma once
#include <cstdint>

#include "pc/machine/FarPtr.h"

// One open serial port, whichever driver runs it. Fields marked "UART" are the
// UART driver's own; the FOSSIL driver keeps its notes in some of them.
namespace comm {

enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

// Option bits of PortRecord::options.
inline constexpr uint16_t kOptionRestoreOnClose = 0x0010;  // UART: ClosePort writes the saved state back
inline constexpr uint16_t kOptionDropLinesOnClose = 0x0020;
inline constexpr uint16_t kOptionRaiseLinesOnOpen = 0x0040;
inline constexpr uint16_t kOptionSlaveController = 0x1000;  // internal: IRQ 8-15; only HookInterrupts changes it
inline constexpr uint16_t kOptionFossilSendWaits = 0x2000;
inline constexpr uint16_t kOptionFossilRealOutputFree = 0x4000;
inline constexpr uint16_t kOptionFossilOneByteIsEmpty = 0x8000;
inline constexpr uint16_t kDefaultOptions = 0x0077;

// Modem status and control bits as the UART lays them out.
inline constexpr uint8_t kMsrDeltaCts = 0x01;
inline constexpr uint8_t kMsrDeltaDsr = 0x02;
inline constexpr uint8_t kMsrDeltaCarrier = 0x08;
inline constexpr uint8_t kMsrCts = 0x10;
inline constexpr uint8_t kMsrDsr = 0x20;
inline constexpr uint8_t kMsrRing = 0x40;
inline constexpr uint8_t kMsrCarrier = 0x80;
inline constexpr uint8_t kMcrDtr = 0x01;
inline constexpr uint8_t kMcrRts = 0x02;
inline constexpr uint8_t kMcrOut2 = 0x08;

inline constexpr uint8_t kDefaultXon = 0x11;
inline constexpr uint8_t kDefaultXoff = 0x13;

// Why the last attempt to send stopped.
inline constexpr uint8_t kSendNotBlocked = 0;
inline constexpr uint8_t kSendBlockedByHardware = 1;
inline constexpr uint8_t kSendBlockedBySoftware = 2;

// Bits of softwareFlowOptions.
inline constexpr uint8_t kSoftwarePaceRemote = 0x01;  // send XOFF/XON ourselves
inline constexpr uint8_t kSoftwareObeyRemote = 0x02;  // stop on a received XOFF

// The UART as found when the port was opened, to put back at close or after a
// shell. The caller owns it.
struct UartState {
    uint8_t interruptEnable = 0;
    uint8_t modemControl = 0;
    uint8_t lineControl = 0;
    uint8_t divisorLow = 0;
    uint8_t divisorHigh = 0;
    uint8_t fifoState = 0;  // IIR, kept only for a 16550A
    pc::FarPtr handler;     // the port's interrupt vector's handler
};

struct PortRecord;
using ClosePortOperation = void (*)(PortRecord*& port);

// A ring of bytes in PC memory: the interrupt handler moves one index, the
// callers the other. Both indices run 0..size-1.
struct Ring {
    pc::FarPtr start;       // null for a FOSSIL port
    uint16_t writeIndex = 0;
    uint16_t readIndex = 0;
};

// The record's size as its fields lay it out in PC memory: its storage is
// taken from the run-time heap, so a heap without room refuses an open.
inline constexpr uint16_t kPortRecordSize = 100;

struct PortRecord {
    pc::FarPtr storage;        // the record's block on the run-time heap
    uint16_t baseAddress = 0;  // UART: I/O address of the first register
    uint16_t options = kDefaultOptions;
    uint16_t inputSize = 0;    // bytes in the receive ring (FOSSIL: 65535)
    uint16_t inputCount = 0;   // characters waiting
    uint16_t outputSize = 0;
    uint16_t outputCount = 0;
    uint16_t overflowCount = 0;  // characters dropped because the receive ring was full
    uint16_t xoffThreshold = 0;
    uint16_t xonThreshold = 0;
    uint16_t holdThreshold = 0;
    uint16_t releaseThreshold = 0;
    uint32_t baud = 0;
    Ring receive;
    Ring send;
    uint8_t comIndex = 0;         // 0..7 = COM1..COM8; FOSSIL: the FOSSIL port number
    uint8_t vector = 0;           // UART: the interrupt vector
    uint8_t irq = 0;              // UART: 0..15
    uint8_t ierShadow = 0;        // UART: value last written to IER
    uint8_t tablePosition = 0;    // 1..36 in PortTable
    uint8_t interruptSlot = 0;    // UART: 1..8
    uint8_t modemStatus = 0;      // MSR layout; change bits kept until a caller masks them off
    uint8_t modemControl = 0;     // MCR layout, as last written
    uint8_t lineStatus = 0;       // LSR bits gathered since last cleared
    uint8_t lineControl = 0;      // UART: LCR without the divisor latch bit
    uint8_t softwareFlowOptions = 0;  // kSoftware* bits, 0 = off
    bool heldByXoff = false;      // UART: the remote side sent XOFF
    bool xoffSent = false;        // UART: we sent XOFF and no XON yet
    uint8_t xonCharacter = kDefaultXon;
    uint8_t xoffCharacter = kDefaultXoff;
    bool transmitterIdle = true;  // UART: THR free and nothing in flight
    bool transmitInterruptOn = false;
    bool plain8250 = false;       // UART: no scratch register; the handler skips its IER rewrite
    Parity parity = Parity::None;
    uint8_t dataBits = 8;
    uint8_t stopBits = 1;
    uint8_t lastReceived = 0;
    uint8_t sendBlocked = kSendNotBlocked;
    uint8_t flowLevel = 0;        // UART: modem status bits (under flowMask) that allow sending
    uint8_t flowMask = 0;         // UART: kMsrCts, kMsrDsr or 0
    uint8_t readyLevel = 0;       // UART: DTR (bit 0) / RTS (bit 1) levels meaning "may send"
    uint8_t holdLines = 0;        // UART: which of DTR/RTS hold the remote side; FOSSIL: 1 while on
    bool holding = false;         // UART: the hold lines are toggled to stop the remote side
    ClosePortOperation closeOperation = nullptr;
    UartState savedState;         // UART: as found at open
};

}  // namespace comm
