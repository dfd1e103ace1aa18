#pragma once
#include <array>
#include <cstdint>
#include <utility>

#include "pc/devices/Line.h"

// One 8250-family UART: the register file, FIFOs, interrupt logic and
// character timing of the 8250, 16450, 16550 and 16550A. The core knows no
// ports and no clock: the bus glue passes register offsets and machine time.
namespace pc::uart {

enum class UartKind { Uart8250, Uart16450, Uart16550, Uart16550A };

// Register offsets from the base port.
inline constexpr uint8_t kRbrThr = 0;  // DLL with DLAB
inline constexpr uint8_t kIer = 1;     // DLM with DLAB
inline constexpr uint8_t kIirFcr = 2;
inline constexpr uint8_t kLcr = 3;
inline constexpr uint8_t kMcr = 4;
inline constexpr uint8_t kLsr = 5;
inline constexpr uint8_t kMsr = 6;
inline constexpr uint8_t kScr = 7;
inline constexpr uint8_t kRegisterCount = 8;

inline constexpr uint8_t kIerReceivedData = 0x01;  // also the character time-out
inline constexpr uint8_t kIerThre = 0x02;
inline constexpr uint8_t kIerLineStatus = 0x04;
inline constexpr uint8_t kIerModemStatus = 0x08;
inline constexpr uint8_t kIerWritable = 0x0F;

inline constexpr uint8_t kIirNonePending = 0x01;
inline constexpr uint8_t kIirLineStatus = 0x06;
inline constexpr uint8_t kIirReceivedData = 0x04;
inline constexpr uint8_t kIirTimeout = 0x0C;
inline constexpr uint8_t kIirThre = 0x02;
inline constexpr uint8_t kIirModemStatus = 0x00;
inline constexpr uint8_t kIirCauseMask = 0x0F;
inline constexpr uint8_t kIirFifoEnabled = 0xC0;
inline constexpr uint8_t kIirFifoUnusable = 0x80;

inline constexpr uint8_t kFcrEnable = 0x01;
inline constexpr uint8_t kFcrClearReceive = 0x02;
inline constexpr uint8_t kFcrClearTransmit = 0x04;
inline constexpr uint8_t kFcrTriggerMask = 0xC0;

inline constexpr uint8_t kLcrWordLengthMask = 0x03;
inline constexpr uint8_t kLcrTwoStopBits = 0x04;
inline constexpr uint8_t kLcrParityEnable = 0x08;
inline constexpr uint8_t kLcrEvenParity = 0x10;
inline constexpr uint8_t kLcrStickParity = 0x20;
inline constexpr uint8_t kLcrBreak = 0x40;
inline constexpr uint8_t kLcrDlab = 0x80;
inline constexpr uint8_t kLcr8N1 = 0x03;

inline constexpr uint8_t kMcrDtr = 0x01;
inline constexpr uint8_t kMcrRts = 0x02;
inline constexpr uint8_t kMcrOut1 = 0x04;
inline constexpr uint8_t kMcrOut2 = 0x08;
inline constexpr uint8_t kMcrLoop = 0x10;
inline constexpr uint8_t kMcrWritable = 0x1F;

inline constexpr uint8_t kLsrDataReady = 0x01;
inline constexpr uint8_t kLsrOverrun = 0x02;
inline constexpr uint8_t kLsrParityError = 0x04;
inline constexpr uint8_t kLsrFramingError = 0x08;
inline constexpr uint8_t kLsrBreak = 0x10;
inline constexpr uint8_t kLsrErrorMask = 0x1E;
inline constexpr uint8_t kLsrMarkedBytes = kLsrParityError | kLsrFramingError | kLsrBreak;
inline constexpr uint8_t kLsrFifoError = 0x80;  // 16550A, FIFO on: a marked byte is still in the FIFO
inline constexpr uint8_t kLsrThre = 0x20;
inline constexpr uint8_t kLsrTemt = 0x40;

inline constexpr uint8_t kMsrDeltaCts = 0x01;
inline constexpr uint8_t kMsrDeltaDsr = 0x02;
inline constexpr uint8_t kMsrTrailingRi = 0x04;
inline constexpr uint8_t kMsrDeltaDcd = 0x08;
inline constexpr uint8_t kMsrDeltaMask = 0x0F;
inline constexpr uint8_t kMsrCts = 0x10;
inline constexpr uint8_t kMsrDsr = 0x20;
inline constexpr uint8_t kMsrRi = 0x40;
inline constexpr uint8_t kMsrDcd = 0x80;

inline constexpr unsigned kFifoSize = 16;
inline constexpr uint32_t kClockDivisorBase = 115200;  // 1.8432 MHz / 16
// The receiver reports a time-out after this many character times of silence
// on a paced line; an unpaced line is silent as soon as it has nothing more.
inline constexpr unsigned kTimeoutCharacters = 4;

// A small ring of at most kFifoSize bytes: the FIFO, or the one-byte holding
// register when the FIFO is off. Each received byte carries the LSR error bits
// (parity, framing, break) it arrived with until LSR shows them.
struct ByteQueue {
    std::array<uint8_t, kFifoSize> bytes{};
    std::array<uint8_t, kFifoSize> marks{};  // kLsrMarkedBytes bits not yet shown in LSR
    unsigned head = 0;   // index of the oldest byte
    unsigned count = 0;  // bytes held

    bool Empty() const { return count == 0; }
    uint8_t Front() const { return bytes[head]; }
    void Push(uint8_t byte, uint8_t mark = 0) {
        unsigned at = (head + count++) % kFifoSize;
        bytes[at] = byte;
        marks[at] = mark;
    }
    uint8_t Pop() {
        uint8_t byte = bytes[head];
        head = (head + 1) % kFifoSize;
        --count;
        return byte;
    }
    // The oldest byte's marks, handed over once.
    uint8_t TakeFrontMarks() { return Empty() ? 0 : std::exchange(marks[head], 0); }
    bool AnyMarked() const {
        for (unsigned index = 0; index < count; ++index)
            if (marks[(head + index) % kFifoSize]) return true;
        return false;
    }
    void Clear() { head = count = 0; }
};

struct Uart {
    UartKind kind = UartKind::Uart16550A;
    Line* line = nullptr;                    // none: nothing attached
    // The interrupt line after OUT2, to the bus. It changes twice for every
    // character sent, so it is a plain function and what it needs to find its
    // line, not a std::function.
    struct InterruptOut {
        void (*drive)(void* context, bool level) = nullptr;
        void* context = nullptr;
        explicit operator bool() const { return drive != nullptr; }
        void operator()(bool level) const { drive(context, level); }
    } interruptOut;
    // What the bus hears of a register access: a byte the program takes from
    // the receiver, and the deadline of a timer the access may have started.
    // None: nobody listens.
    struct BusHooks {
        void (*inputTaken)() = nullptr;
        void (*deadlineAt)(uint64_t us) = nullptr;
    } busHooks;

    uint8_t ier = 0;          // interrupt enable, bits 0-3
    uint8_t lcr = 0;          // line control, bit 7 DLAB
    uint8_t mcr = 0;          // modem control, bits 0-4
    uint8_t lsrErrors = 0;    // LSR bits 1-4 gathered since LSR was last read (the RBR byte's marks with them)
    uint8_t msrInputs = 0;    // MSR bits 4-7 as last seen
    uint8_t msrDeltas = 0;    // MSR bits 0-3 gathered since MSR was last read
    uint8_t scr = 0;          // scratch (absent on the 8250)
    uint16_t divisor = 0;     // DLM:DLL
    uint8_t fcr = 0;          // FIFO control as last written: enable and trigger bits
    // What FCR, MCR and the kind give, kept as they are written since nearly
    // every register access asks: the FIFO in use, the receiver's size and
    // trigger level, the IIR bits 7-6, and whether OUT2 lets the interrupt out.
    bool fifoOn = false;
    uint8_t receiveCapacity = 1;
    uint8_t triggerLevel = 1;
    uint8_t iirFifoBits = 0;
    bool interruptGate = false;  // OUT2 set and not in loopback
    uint8_t iir = kIirNonePending;  // as last recomputed
    uint8_t lastReceived = 0;       // what RBR reads once the receiver is empty
    bool interruptLine = false;     // the output towards the interrupt controller
    bool thrInterrupt = false;      // THRE cause latched, cleared by an IIR read reporting it or a THR write

    ByteQueue receiver;      // RBR or the receive FIFO
    ByteQueue transmitter;   // THR or the transmit FIFO
    bool shifting = false;   // paced line: a byte is in the transmit shift register
    uint8_t shifter = 0;
    uint64_t shiftDoneNs = 0;        // when the byte in the shift register has left; 0 = nothing sent yet
    uint64_t receiveDueNs = 0;       // paced line: when the next byte can finish arriving
    bool receiveIdle = true;         // paced line: no byte was arriving
    bool receiverFullSeen = false;   // the receiver was full when the program last looked at the UART
    uint64_t receiveActivityNs = 0;  // last move into or out of the receive FIFO
    uint64_t nowNs = 0;              // machine time as last seen
};

void Reset(Uart& uart, UartKind kind);
// Connects a line (or none); the line learns the modem outputs and the format.
void AttachLine(Uart& uart, Line* line);

// A register's read and write at its offset (with DLAB as LCR has it).
uint8_t Read(Uart& uart, uint8_t offset, uint64_t nowUs);
void Write(Uart& uart, uint8_t offset, uint8_t value, uint64_t nowUs);
// The same, one function for each register (kRbrThr to kScr), in the form the
// bus's port of that register calls straight: the UART, the port (unused),
// machine time. Read and Write call these.
using RegisterRead = uint8_t (*)(void* uart, uint16_t port, uint64_t nowUs);
using RegisterWrite = void (*)(void* uart, uint16_t port, uint8_t value, uint64_t nowUs);
extern const std::array<RegisterRead, kRegisterCount> kRegisterReads;
extern const std::array<RegisterWrite, kRegisterCount> kRegisterWrites;
// Time passes: bytes leave and arrive on a paced line, the time-out expires.
void Advance(Uart& uart, uint64_t nowUs);
// Whether NextDeadlineUs can be anything but "never": a byte is being sent or
// received, or the receive FIFO holds bytes that may time out. Asked for every
// UART at most check points, so it is kept where the bus can inline it.
inline bool MayHaveDeadline(const Uart& uart) {
    return uart.shifting || !uart.receiveIdle || !uart.receiver.Empty();
}
// Machine time of the next change that time alone brings; UINT64_MAX for none.
uint64_t NextDeadlineUs(const Uart& uart);
// The line's listener: input, modem inputs or room to send changed.
void LineChanged(Uart& uart, uint64_t nowUs);

uint64_t CharacterTimeNs(const Uart& uart);
LineFormat FormatOf(const Uart& uart);
bool FifoEnabled(const Uart& uart);

}  // namespace pc::uart
