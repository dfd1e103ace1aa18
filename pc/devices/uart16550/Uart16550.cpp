#include "pc/devices/uart16550/Uart16550.h"

#include <algorithm>
#include <utility>

namespace pc::uart {
namespace {

constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr unsigned kTriggerLevels[] = {1, 4, 8, 14};
// How far a paced transmitter may fall behind the line rate and still catch up
// (check points can come late); beyond that the lost time is simply lost.
constexpr unsigned kCatchUpCharacters = 32;

bool Has(uint8_t value, uint8_t bits) { return (value & bits) != 0; }
bool Loopback(const Uart& uart) { return Has(uart.mcr, kMcrLoop); }
bool HasFifo(const Uart& uart) { return uart.kind == UartKind::Uart16550A; }
bool HasScratch(const Uart& uart) { return uart.kind != UartKind::Uart8250; }
bool AcceptsFcr(const Uart& uart) { return uart.kind == UartKind::Uart16550 || uart.kind == UartKind::Uart16550A; }

bool Paced(const Uart& uart) { return uart.line && uart.line->Paced() && !Loopback(uart); }

// The silence after which the receiver reports a time-out: four character
// times on a paced line. An unpaced line hands over every byte it has at once,
// so once the FIFO has taken them the line is already silent; counting
// character times there would only hold a lone key back (a millisecond at
// 38400 baud) on its way to the program.
uint64_t TimeoutSilenceNs(const Uart& uart) {
    return Paced(uart) ? kTimeoutCharacters * CharacterTimeNs(uart) : 0;
}

bool TimedOut(const Uart& uart) {
    return uart.fifoOn && !uart.receiver.Empty() && uart.nowNs >= uart.receiveActivityNs + TimeoutSilenceNs(uart);
}

bool ReceivedDataCause(const Uart& uart) {
    if (!uart.fifoOn) return !uart.receiver.Empty();
    return uart.receiver.count >= uart.triggerLevel;
}

uint8_t FifoBits(const Uart& uart) {
    if (!Has(uart.fcr, kFcrEnable)) return 0;
    if (uart.kind == UartKind::Uart16550A) return kIirFifoEnabled;
    if (uart.kind == UartKind::Uart16550) return kIirFifoUnusable;
    return 0;
}

// FCR as written, and what it gives.
void SetFcr(Uart& uart, uint8_t fcr) {
    uart.fcr = fcr;
    uart.fifoOn = HasFifo(uart) && Has(fcr, kFcrEnable);
    uart.receiveCapacity = uint8_t(uart.fifoOn ? kFifoSize : 1);
    uart.triggerLevel = uint8_t(kTriggerLevels[(fcr & kFcrTriggerMask) >> 6]);
    uart.iirFifoBits = FifoBits(uart);
}

// MCR as written, and the gate it sets on the interrupt output: on PC
// adapters OUT2 gates the output onto the bus; in loopback the OUT2 pin is
// forced inactive, so nothing reaches the controller.
void SetMcr(Uart& uart, uint8_t mcr) {
    uart.mcr = mcr;
    uart.interruptGate = Has(mcr, kMcrOut2) && !Loopback(uart);
}

[[gnu::always_inline]] inline uint8_t PendingCause(const Uart& uart) {
    if (Has(uart.ier, kIerLineStatus) && uart.lsrErrors) return kIirLineStatus;
    if (Has(uart.ier, kIerReceivedData) && !uart.receiver.Empty()) {
        if (ReceivedDataCause(uart)) return kIirReceivedData;
        if (TimedOut(uart)) return kIirTimeout;
    }
    if (Has(uart.ier, kIerThre) && uart.thrInterrupt) return kIirThre;
    if (Has(uart.ier, kIerModemStatus) && uart.msrDeltas) return kIirModemStatus;
    return kIirNonePending;
}

// Every register access ends here, and nearly always the output stays as it
// was: the check is kept inline, the change out of line.
[[gnu::noinline]] void DriveInterruptLine(Uart& uart, bool line) {
    uart.interruptLine = line;
    if (uart.interruptOut) uart.interruptOut(line);
}

// The one place that derives IIR and the interrupt output from the state.
[[gnu::always_inline]] inline void Update(Uart& uart) {
    uart.iir = uint8_t(PendingCause(uart) | uart.iirFifoBits);
    bool line = !Has(uart.iir, kIirNonePending) && uart.interruptGate;
    if (line != uart.interruptLine) [[unlikely]] DriveInterruptLine(uart, line);
}

ModemInputs CurrentInputs(const Uart& uart) {
    if (Loopback(uart))
        return {Has(uart.mcr, kMcrOut2), Has(uart.mcr, kMcrDtr), Has(uart.mcr, kMcrRts), Has(uart.mcr, kMcrOut1)};
    // Nothing attached: no carrier, but CTS high so that a sender never hangs.
    if (!uart.line) return {false, false, true, false};
    return uart.line->Inputs();
}

[[gnu::noinline]] void RefreshModemInputs(Uart& uart) {
    ModemInputs inputs = CurrentInputs(uart);
    uint8_t now = uint8_t((inputs.cts ? kMsrCts : 0) | (inputs.dsr ? kMsrDsr : 0) | (inputs.ri ? kMsrRi : 0) |
                          (inputs.dcd ? kMsrDcd : 0));
    uint8_t changed = now ^ uart.msrInputs;
    if (!changed) return;
    if (Has(changed, kMsrCts)) uart.msrDeltas |= kMsrDeltaCts;
    if (Has(changed, kMsrDsr)) uart.msrDeltas |= kMsrDeltaDsr;
    if (Has(changed, kMsrDcd)) uart.msrDeltas |= kMsrDeltaDcd;
    if (Has(changed, kMsrRi) && !Has(now, kMsrRi)) uart.msrDeltas |= kMsrTrailingRi;
    uart.msrInputs = now;
}

// The line said what the UART just handed it may have moved its modem inputs.
void HearInputs(Uart& uart) {
    if (uart.line->TakeInputsChange()) [[unlikely]] RefreshModemInputs(uart);
}

void TellLineOutputs(Uart& uart) {
    if (!uart.line) return;
    // In loopback the modem outputs are held inactive on the connector.
    bool loop = Loopback(uart);
    uart.line->SetOutputs(!loop && Has(uart.mcr, kMcrDtr), !loop && Has(uart.mcr, kMcrRts));
}

// The byte now at the front of the receiver shows its marks in LSR.
void RevealFrontMarks(Uart& uart) { uart.lsrErrors |= uart.receiver.TakeFrontMarks(); }

// A byte finished arriving in the receive shift register.
void Receive(Uart& uart, uint8_t byte, uint8_t marks = 0) {
    uart.receiveActivityNs = uart.nowNs;
    if (uart.receiver.count < uart.receiveCapacity) {
        bool wasEmpty = uart.receiver.Empty();
        uart.receiver.Push(byte, marks);
        if (wasEmpty) RevealFrontMarks(uart);
        return;
    }
    uart.lsrErrors |= kLsrOverrun;
    // 16450 data sheet, LSR bit 1: without a FIFO the new character destroys
    // the one in RBR. With the FIFO on (16550 data sheet) the character in the
    // shift register is overwritten and the FIFO is kept.
    if (!uart.fifoOn) {
        uart.receiver.Pop();
        uart.receiver.Push(byte, marks);
        RevealFrontMarks(uart);
    }
}

uint8_t LsrBitsOf(uint8_t lineMarks) {
    return uint8_t((Has(lineMarks, received::kParityError) ? kLsrParityError : 0) |
                   (Has(lineMarks, received::kFramingError) ? kLsrFramingError : 0) |
                   (Has(lineMarks, received::kBreak) ? kLsrBreak : 0));
}

void TakeFromLine(Uart& uart) {
    uint8_t marks = LsrBitsOf(uart.line->NextInputMarks());
    Receive(uart, uart.line->TakeInput(), marks);
    HearInputs(uart);
}

// An unpaced line hands over a byte only when the receiver has room, so it is
// never overrun. A paced line delivers each byte when its character time is
// up, as the wire does: a receiver that was already full when the program last
// looked at the UART (a check point, where it could take the interrupt) is
// overrun. One that filled since holds the line back, and the next byte starts
// afresh, so time the program never had is not counted against it.
[[gnu::noinline]] void PullInput(Uart& uart) {
    if (!uart.line || Loopback(uart)) return;
    bool missed = uart.receiverFullSeen && uart.receiver.count >= uart.receiveCapacity;
    for (;;) {
        if (!uart.line->InputReady()) {
            uart.receiveIdle = true;
            return;
        }
        bool room = uart.receiver.count < uart.receiveCapacity;
        if (Paced(uart)) {
            if (uart.receiveIdle) uart.receiveDueNs = uart.nowNs + CharacterTimeNs(uart);
            uart.receiveIdle = false;
            if (uart.receiveDueNs > uart.nowNs) return;
            if (!room && !missed) break;
            uart.receiveDueNs += CharacterTimeNs(uart);
        } else if (!room) {
            break;
        }
        TakeFromLine(uart);
    }
    uart.receiveIdle = true;
}

// Hands a byte to the far end; false when the line cannot take it yet.
bool Deliver(Uart& uart, uint8_t byte) {
    if (Loopback(uart)) {
        Receive(uart, byte);
        return true;
    }
    if (!uart.line) return true;  // nothing attached: the byte goes nowhere
    if (!uart.line->CanSend()) return false;
    uart.line->Send(byte);
    HearInputs(uart);
    return true;
}

void TransmitterEmptied(Uart& uart) { uart.thrInterrupt = true; }

void PushOutputUnpaced(Uart& uart) {
    bool moved = false;
    while (!uart.transmitter.Empty() && Deliver(uart, uart.transmitter.Front())) {
        uart.transmitter.Pop();
        moved = true;
    }
    if (moved && uart.transmitter.Empty()) TransmitterEmptied(uart);
}

void PushOutputPaced(Uart& uart) {
    uint64_t characterNs = CharacterTimeNs(uart);
    for (;;) {
        if (uart.shifting) {
            if (uart.shiftDoneNs > uart.nowNs || !Deliver(uart, uart.shifter)) return;
            uart.shifting = false;
        }
        if (uart.transmitter.Empty()) return;
        // A byte loaded soon after the last one left follows it back to back;
        // after a longer pause the line starts afresh.
        uint64_t window = kCatchUpCharacters * characterNs;
        bool continuing = uart.shiftDoneNs != 0 && uart.shiftDoneNs + window >= uart.nowNs;
        uart.shifter = uart.transmitter.Pop();
        uart.shifting = true;
        uart.shiftDoneNs = (continuing ? uart.shiftDoneNs : uart.nowNs) + characterNs;
        if (uart.transmitter.Empty()) TransmitterEmptied(uart);
    }
}

[[gnu::noinline]] void PushWaitingOutput(Uart& uart) {
    if (Paced(uart))
        PushOutputPaced(uart);
    else
        PushOutputUnpaced(uart);
}

void PushOutput(Uart& uart) {
    if (uart.transmitter.Empty() && !uart.shifting) return;
    PushWaitingOutput(uart);
}

// Everything that can move without the program: output and input. A line says
// when its modem inputs change of its own accord (LineChanged) and when what
// the UART sent or took may have moved them (HearInputs: flow control closing,
// the carrier dropping after a hung-up caller's last byte); MSR reads and MCR
// writes look for themselves.
//
// The receiver takes from the line only where that can have changed: room in
// it (an RBR read, a FIFO change), RTS (MCR), time, and the line's own news;
// most register accesses (IIR, LSR, IER, THR) leave it as it was.
enum class Receiver { Unchanged, MayTake };

[[gnu::always_inline]] inline void Settle(Uart& uart, Receiver receiver = Receiver::MayTake) {
    PushOutput(uart);
    if (receiver == Receiver::MayTake) PullInput(uart);
    Update(uart);
    uart.receiverFullSeen = uart.receiver.count >= uart.receiveCapacity;
}

Receiver ReceiverAfterRead(uint8_t offset, bool dlab) {
    return offset == kRbrThr && !dlab ? Receiver::MayTake : Receiver::Unchanged;
}

Receiver ReceiverAfterWrite(uint8_t offset) {
    return offset == kIirFcr || offset == kMcr ? Receiver::MayTake : Receiver::Unchanged;
}

void See(Uart& uart, uint64_t nowUs) { uart.nowNs = std::max(uart.nowNs, nowUs * kNsPerUs); }

uint8_t ReadLsr(Uart& uart) {
    uint8_t value = uart.lsrErrors;
    if (uart.fifoOn && (Has(value, kLsrMarkedBytes) || uart.receiver.AnyMarked())) value |= kLsrFifoError;
    if (!uart.receiver.Empty()) value |= kLsrDataReady;
    if (uart.transmitter.Empty()) value |= kLsrThre;
    if (uart.transmitter.Empty() && !uart.shifting) value |= kLsrTemt;
    uart.lsrErrors = 0;
    return value;
}

uint8_t ReadRbr(Uart& uart) {
    if (!uart.receiver.Empty()) {
        uart.lastReceived = uart.receiver.Pop();
        RevealFrontMarks(uart);
    }
    uart.receiveActivityNs = uart.nowNs;
    return uart.lastReceived;
}

void WriteThr(Uart& uart, uint8_t value) {
    uart.thrInterrupt = false;
    if (uart.fifoOn) {
        if (uart.transmitter.count < kFifoSize) uart.transmitter.Push(value);
    } else {
        // Without a FIFO a write into a full THR replaces the byte waiting there.
        if (!uart.transmitter.Empty()) uart.transmitter.Pop();
        uart.transmitter.Push(value);
    }
}

void WriteIer(Uart& uart, uint8_t value) {
    uint8_t old = uart.ier;
    uart.ier = value & kIerWritable;
    // Enabling THRE interrupts with the holding register empty raises one at once.
    if (Has(uart.ier, kIerThre) && !Has(old, kIerThre) && uart.transmitter.Empty()) uart.thrInterrupt = true;
}

// FCR bits other than bit 0 take effect only when bit 0 is written as 1.
void WriteFcr(Uart& uart, uint8_t value) {
    if (!AcceptsFcr(uart)) return;
    bool wasEnabled = Has(uart.fcr, kFcrEnable);
    bool enable = Has(value, kFcrEnable);
    if (enable != wasEnabled) {
        uart.receiver.Clear();
        uart.transmitter.Clear();
        if (Has(uart.ier, kIerThre)) uart.thrInterrupt = true;
    }
    if (!enable) {
        SetFcr(uart, 0);
        return;
    }
    SetFcr(uart, uint8_t(value & (kFcrEnable | kFcrTriggerMask)));
    if (!HasFifo(uart)) return;
    if (Has(value, kFcrClearReceive)) uart.receiver.Clear();
    if (Has(value, kFcrClearTransmit)) {
        uart.transmitter.Clear();
        TransmitterEmptied(uart);
    }
}

void WriteMcr(Uart& uart, uint8_t value) {
    SetMcr(uart, value & kMcrWritable);
    TellLineOutputs(uart);
    RefreshModemInputs(uart);  // in loopback they follow MCR
}

void FormatChanged(Uart& uart) {
    if (uart.line) uart.line->SetFormat(FormatOf(uart));
}

// LCR bit 6 holds the line at space; in loopback the output pin stays marking.
void TellLineBreak(Uart& uart) {
    if (!uart.line || Loopback(uart)) return;
    uart.line->SetBreak(Has(uart.lcr, kLcrBreak));
    HearInputs(uart);
}

void WriteLcr(Uart& uart, uint8_t value) {
    bool breakChanged = Has(uint8_t(uart.lcr ^ value), kLcrBreak);
    uart.lcr = value;
    FormatChanged(uart);
    if (breakChanged) TellLineBreak(uart);
}

}  // namespace

// Master reset (PC16550D data sheet, "UART Reset Configuration"): the
// registers it sets. The divisor latch and the scratch register are not in it
// and keep what they hold; IIR then reads nothing pending and LSR the
// transmitter empty.
struct RegisterReset {
    uint8_t Uart::*reg;
    uint8_t value;
};
constexpr RegisterReset kMasterReset[] = {
    {&Uart::ier, 0x00},       {&Uart::fcr, 0x00},       {&Uart::lcr, 0x00},
    {&Uart::mcr, 0x00},       {&Uart::lsrErrors, 0x00}, {&Uart::msrDeltas, 0x00},
    {&Uart::iir, kIirNonePending},
};

void Reset(Uart& uart, UartKind kind) {
    bool breakWasOn = Has(uart.lcr, kLcrBreak);
    Uart fresh;  // and no byte in the FIFOs or on its way
    fresh.kind = kind;
    fresh.line = uart.line;
    fresh.interruptOut = std::move(uart.interruptOut);
    fresh.busHooks = uart.busHooks;
    fresh.nowNs = uart.nowNs;
    fresh.divisor = uart.divisor;
    fresh.scr = uart.scr;
    for (const RegisterReset& reset : kMasterReset) fresh.*reset.reg = reset.value;
    uart = std::move(fresh);
    RefreshModemInputs(uart);
    uart.msrDeltas = 0;
    TellLineOutputs(uart);
    FormatChanged(uart);
    if (breakWasOn) TellLineBreak(uart);
    if (uart.interruptOut) uart.interruptOut(false);
}

void AttachLine(Uart& uart, Line* line) {
    uart.line = line;
    TellLineOutputs(uart);
    FormatChanged(uart);
    RefreshModemInputs(uart);
    Settle(uart);
}

// A UART with nothing on its way in or out: time alone moves nothing in it.
bool Still(const Uart& uart) { return uart.transmitter.Empty() && !uart.shifting && uart.receiver.Empty(); }

namespace {

// One register's read or write. Each register's own function is this with its
// offset fixed, so that nothing but its case is left.
[[gnu::always_inline]] inline uint8_t ReadAt(Uart& uart, uint8_t offset, uint64_t nowUs) {
    See(uart, nowUs);
    bool dlab = Has(uart.lcr, kLcrDlab);
    uint8_t value = 0;
    bool changed = false;  // whether the read itself moved anything the causes depend on
    switch (offset) {
        case kRbrThr:
            changed = !dlab;
            value = dlab ? uint8_t(uart.divisor) : ReadRbr(uart);
            break;
        case kIer: value = dlab ? uint8_t(uart.divisor >> 8) : uart.ier; break;
        case kIirFcr:
            // A still UART's causes are as the last settle left them; only
            // time can move one held in the receive FIFO.
            if (!Still(uart)) Update(uart);
            value = uart.iir;
            if ((value & kIirCauseMask) == kIirThre) {
                uart.thrInterrupt = false;
                changed = true;
            }
            break;
        case kLcr: value = uart.lcr; break;
        case kMcr: value = uart.mcr; break;
        case kLsr:
            changed = uart.lsrErrors != 0;
            value = ReadLsr(uart);
            break;
        case kMsr:
            changed = true;
            RefreshModemInputs(uart);
            value = uint8_t(uart.msrInputs | uart.msrDeltas);
            uart.msrDeltas = 0;
            break;
        case kScr: value = HasScratch(uart) ? uart.scr : 0xFF; break;
        default: value = 0xFF; break;
    }
    // Every entry point ends settled, so a read that changed nothing of a
    // still UART leaves it settled: most of an interrupt handler's reads.
    if (changed || !Still(uart)) Settle(uart, ReceiverAfterRead(offset, dlab));
    return value;
}

[[gnu::always_inline]] inline void WriteAt(Uart& uart, uint8_t offset, uint8_t value, uint64_t nowUs) {
    See(uart, nowUs);
    bool dlab = Has(uart.lcr, kLcrDlab);
    switch (offset) {
        case kRbrThr:
            if (dlab) {
                uart.divisor = uint16_t((uart.divisor & 0xFF00) | value);
                FormatChanged(uart);
            } else {
                WriteThr(uart, value);
            }
            break;
        case kIer:
            if (dlab) {
                uart.divisor = uint16_t((uart.divisor & 0x00FF) | (value << 8));
                FormatChanged(uart);
            } else {
                WriteIer(uart, value);
            }
            break;
        case kIirFcr: WriteFcr(uart, value); break;
        case kLcr: WriteLcr(uart, value); break;
        case kMcr: WriteMcr(uart, value); break;
        case kScr:
            if (HasScratch(uart)) uart.scr = value;
            break;
        default: break;  // LSR and MSR are read-only
    }
    Settle(uart, ReceiverAfterWrite(offset));
}

}  // namespace

namespace {

// The bus hears of a timer the access may have started; only this UART's can
// have moved.
[[gnu::always_inline]] inline void OfferDeadline(const Uart& uart) {
    if (MayHaveDeadline(uart) && uart.busHooks.deadlineAt) uart.busHooks.deadlineAt(NextDeadlineUs(uart));
}

template <uint8_t kOffset>
uint8_t ReadRegister(void* context, uint16_t, uint64_t nowUs) {
    Uart& uart = *static_cast<Uart*>(context);
    if constexpr (kOffset == kRbrThr)
        if (!Has(uart.lcr, kLcrDlab) && !uart.receiver.Empty() && uart.busHooks.inputTaken) uart.busHooks.inputTaken();
    uint8_t value = ReadAt(uart, kOffset, nowUs);
    OfferDeadline(uart);
    return value;
}

template <uint8_t kOffset>
void WriteRegister(void* context, uint16_t, uint8_t value, uint64_t nowUs) {
    Uart& uart = *static_cast<Uart*>(context);
    WriteAt(uart, kOffset, value, nowUs);
    OfferDeadline(uart);
}

template <size_t... kOffsets>
constexpr std::array<RegisterRead, kRegisterCount> Reads(std::index_sequence<kOffsets...>) {
    return {ReadRegister<kOffsets>...};
}

template <size_t... kOffsets>
constexpr std::array<RegisterWrite, kRegisterCount> Writes(std::index_sequence<kOffsets...>) {
    return {WriteRegister<kOffsets>...};
}

}  // namespace

const std::array<RegisterRead, kRegisterCount> kRegisterReads = Reads(std::make_index_sequence<kRegisterCount>());
const std::array<RegisterWrite, kRegisterCount> kRegisterWrites = Writes(std::make_index_sequence<kRegisterCount>());

uint8_t Read(Uart& uart, uint8_t offset, uint64_t nowUs) {
    return offset < kRegisterCount ? kRegisterReads[offset](&uart, 0, nowUs) : 0xFF;
}

void Write(Uart& uart, uint8_t offset, uint8_t value, uint64_t nowUs) {
    if (offset < kRegisterCount) kRegisterWrites[offset](&uart, 0, value, nowUs);
}

void Advance(Uart& uart, uint64_t nowUs) {
    See(uart, nowUs);
    Settle(uart);
}

void LineChanged(Uart& uart, uint64_t nowUs) {
    See(uart, nowUs);
    RefreshModemInputs(uart);
    Settle(uart);
}

uint64_t NextDeadlineUs(const Uart& uart) {
    if (!MayHaveDeadline(uart)) return UINT64_MAX;
    uint64_t deadlineNs = UINT64_MAX;
    // A byte that has left the shift register but waits for the line is moved
    // by the line's listener, not by time.
    if (uart.shifting && uart.shiftDoneNs > uart.nowNs) deadlineNs = std::min(deadlineNs, uart.shiftDoneNs);
    if (Paced(uart) && !uart.receiveIdle) deadlineNs = std::min(deadlineNs, uart.receiveDueNs);
    if (uart.fifoOn && !uart.receiver.Empty() && !TimedOut(uart))
        deadlineNs = std::min(deadlineNs, uart.receiveActivityNs + TimeoutSilenceNs(uart));
    if (deadlineNs == UINT64_MAX) return UINT64_MAX;
    // Never in the past: a line that cannot take the byte yet wakes us itself.
    deadlineNs = std::max(deadlineNs, uart.nowNs + 1);
    return (deadlineNs + kNsPerUs - 1) / kNsPerUs;
}

uint64_t CharacterTimeNs(const Uart& uart) {
    unsigned dataBits = 5 + (uart.lcr & kLcrWordLengthMask);
    unsigned bits = 1 + dataBits + (Has(uart.lcr, kLcrParityEnable) ? 1 : 0) + (Has(uart.lcr, kLcrTwoStopBits) ? 2 : 1);
    // A divisor of 0 is not a rate the data sheet defines; it runs as the fastest.
    uint64_t divisor = std::max<uint16_t>(uart.divisor, 1);
    return bits * divisor * kNsPerSecond / kClockDivisorBase;
}

LineFormat FormatOf(const Uart& uart) {
    LineFormat format;
    format.baud = kClockDivisorBase / std::max<uint16_t>(uart.divisor, 1);
    format.dataBits = uint8_t(5 + (uart.lcr & kLcrWordLengthMask));
    format.stopBits = Has(uart.lcr, kLcrTwoStopBits) ? 2 : 1;
    if (!Has(uart.lcr, kLcrParityEnable))
        format.parity = Parity::None;
    else if (Has(uart.lcr, kLcrStickParity))
        format.parity = Has(uart.lcr, kLcrEvenParity) ? Parity::Space : Parity::Mark;
    else
        format.parity = Has(uart.lcr, kLcrEvenParity) ? Parity::Even : Parity::Odd;
    return format;
}

bool FifoEnabled(const Uart& uart) { return uart.fifoOn; }

}  // namespace pc::uart
