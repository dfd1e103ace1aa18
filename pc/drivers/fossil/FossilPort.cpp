#include "pc/drivers/fossil/FossilPort.h"

#include <algorithm>

#include "pc/machine/Machine.h"

namespace pc::fossil {
namespace {

using namespace pc::uart;

constexpr uint8_t kIerRunning = kIerReceivedData | kIerLineStatus | kIerModemStatus;
// Enable, clear both FIFOs, receive trigger at 8 bytes.
constexpr uint8_t kFcrStart = kFcrEnable | kFcrClearReceive | kFcrClearTransmit | 0x80;
constexpr uint8_t kLcrFormatBits = 0x1F;

// Function 00h's rate codes (bits 7-5) and the rates they stand for.
constexpr uint32_t kRateOfCode[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

bool Has(uint8_t value, uint8_t bits) { return (value & bits) != 0; }

}  // namespace

void ByteRing::Resize(uint16_t size) {
    bytes_.assign(size, 0);
    Clear();
}

void ByteRing::Push(uint8_t byte) {
    bytes_[(head_ + count_) % Size()] = byte;
    ++count_;
}

uint8_t ByteRing::Pop() {
    uint8_t byte = bytes_[head_];
    head_ = uint16_t((head_ + 1) % Size());
    --count_;
    return byte;
}

FossilPort::FossilPort(uart::ComResources where, BufferSizes sizes) : where_(where) {
    receive_.Resize(sizes.receive);
    send_.Resize(sizes.send);
}

uint8_t FossilPort::In(uint8_t offset) { return InPort(uint16_t(where_.base + offset)); }
void FossilPort::Out(uint8_t offset, uint8_t value) { OutPort(uint16_t(where_.base + offset), value); }

void FossilPort::SetInterruptEnable(uint8_t value) {
    if (value == ier_) return;
    ier_ = value;
    Out(kIer, value);
}

void FossilPort::Initialise() {
    receive_.Clear();
    send_.Clear();
    flow_ = 0;
    heldByXoff_ = holdingRemote_ = overrun_ = false;
    controlToSend_ = -1;
    if (active_) {
        SetInterruptEnable(kIerRunning);
        return;
    }
    active_ = true;
    // A 16550 whose FIFO does not work (IIR bits 7-6 = 10) runs without it.
    Out(kIirFcr, kFcrStart);
    bool fifo = (In(kIirFcr) & kIirFifoEnabled) == kIirFifoEnabled;
    if (!fifo) Out(kIirFcr, 0);
    fifoDepth_ = fifo ? kFifoSize : 1;
    mcr_ = uint8_t(In(kMcr) | kMcrDtr | kMcrRts | kMcrOut2);
    Out(kMcr, mcr_);
    In(kLsr);
    msr_ = In(kMsr);
    In(kRbrThr);
    In(kIirFcr);
    ier_ = 0xFF;  // unknown: the next write goes out
    SetInterruptEnable(kIerRunning);
}

void FossilPort::Deinitialise() {
    if (!active_) return;
    active_ = false;
    SetInterruptEnable(0);
    mcr_ = uint8_t(mcr_ & ~kMcrOut2);
    Out(kMcr, mcr_);
}

void FossilPort::SetLine(uint8_t parameters) {
    uint16_t divisor = uint16_t(kClockDivisorBase / kRateOfCode[parameters >> 5]);
    uint8_t lcr = uint8_t((In(kLcr) & kLcrBreak) | (parameters & kLcrFormatBits));
    Out(kLcr, kLcrDlab);
    Out(kRbrThr, uint8_t(divisor));
    Out(kIer, uint8_t(divisor >> 8));
    Out(kLcr, lcr);
}

uint8_t FossilPort::LinePattern() {
    uint8_t lcr = In(kLcr);
    Out(kLcr, uint8_t(lcr | kLcrDlab));
    uint16_t divisor = uint16_t(In(kRbrThr) | In(kIer) << 8);
    Out(kLcr, lcr);
    uint32_t rate = kClockDivisorBase / std::max<uint16_t>(divisor, 1);
    // The pattern has no code above 38400 or below 300: the nearest it has.
    uint8_t code = 2;
    for (uint8_t candidate = 0; candidate < 8; ++candidate)
        if (kRateOfCode[candidate] <= rate && kRateOfCode[candidate] > kRateOfCode[code]) code = candidate;
    return uint8_t(code << 5 | (lcr & kLcrFormatBits));
}

// The handler keeps the modem status and the overrun current (IER has both
// causes on), so the status costs a register read only when the send ring is
// empty and the transmitter's own state decides bit 6.
uint16_t FossilPort::Status() {
    uint8_t line = 0;
    if (!receive_.Empty()) line |= kStatusInputReady;
    if (!send_.Full()) line |= kStatusRoomToSend;
    if (OutputDone()) line |= kStatusOutputEmpty;
    if (overrun_) line |= kStatusInputOverrun;
    overrun_ = false;
    return uint16_t(line << 8 | (msr_ & 0xF0) | kStatusAlwaysSet);
}

bool FossilPort::Queue(uint8_t byte) {
    if (send_.Full()) return false;
    send_.Push(byte);
    StartSending();
    return true;
}

uint8_t FossilPort::Take() {
    uint8_t byte = receive_.Pop();
    ReleaseRemoteIfDrained();
    return byte;
}

int FossilPort::Peek() const { return receive_.Empty() ? -1 : receive_.Front(); }

bool FossilPort::OutputDone() {
    if (!send_.Empty() || controlToSend_ >= 0) return false;
    uint8_t lsr = In(kLsr);
    LineStatusSeen(lsr);
    return Has(lsr, kLsrTemt);
}

bool FossilPort::CarrierPresent() {
    ModemStatusSeen(In(kMsr));
    return Has(msr_, kMsrDcd);
}

void FossilPort::SetDtr(bool on) {
    mcr_ = on ? uint8_t(mcr_ | kMcrDtr) : uint8_t(mcr_ & ~kMcrDtr);
    Out(kMcr, mcr_);
}

void FossilPort::PurgeOutput() { send_.Clear(); }

void FossilPort::PurgeInput() {
    receive_.Clear();
    ReleaseRemoteIfDrained();
}

void FossilPort::SetFlow(uint8_t bits) {
    uint8_t was = flow_;
    flow_ = bits & kFlowBits;
    if (!Has(flow_, kFlowXonXoffOnSend)) heldByXoff_ = false;
    // Switching off the way the remote side is held also lets it go.
    if (holdingRemote_ && (was & ~flow_ & (kFlowCtsRts | kFlowXonXoffOnReceive))) {
        if (Has(was, kFlowCtsRts) && !Has(flow_, kFlowCtsRts)) {
            mcr_ |= kMcrRts;
            Out(kMcr, mcr_);
        }
        holdingRemote_ = false;
    }
    StartSending();
}

void FossilPort::SetBreak(bool on) {
    uint8_t lcr = In(kLcr);
    Out(kLcr, on ? uint8_t(lcr | kLcrBreak) : uint8_t(lcr & ~kLcrBreak));
}

void FossilPort::Serve() {
    for (uint8_t iir = In(kIirFcr); !Has(iir, kIirNonePending); iir = In(kIirFcr)) {
        switch (iir & kIirCauseMask) {
            case kIirLineStatus: LineStatusSeen(In(kLsr)); break;
            case kIirReceivedData:
            case kIirTimeout: ReceiveAll(); break;
            case kIirThre: FillTransmitter(); break;
            case kIirModemStatus: ModemStatusSeen(In(kMsr)); break;
            default: return;  // no cause this UART reports
        }
    }
}

void FossilPort::ReceiveAll() {
    for (uint8_t lsr = In(kLsr); Has(lsr, kLsrDataReady); lsr = In(kLsr)) {
        LineStatusSeen(lsr);
        Store(In(kRbrThr));
    }
}

void FossilPort::Store(uint8_t byte) {
    if (Has(flow_, kFlowXonXoffOnSend) && (byte == kXon || byte == kXoff)) {
        heldByXoff_ = byte == kXoff;
        if (!heldByXoff_) StartSending();
        return;
    }
    if (receive_.Full()) {
        overrun_ = true;
        return;
    }
    receive_.Push(byte);
    HoldRemoteIfFull();
}

bool FossilPort::SendingHeld() const {
    return heldByXoff_ || (Has(flow_, kFlowCtsRts) && !Has(msr_, kMsrCts));
}

bool FossilPort::SomethingToSend() const { return controlToSend_ >= 0 || (!send_.Empty() && !SendingHeld()); }

// The holding register (or the whole transmit FIFO) is empty: what may go, goes.
bool FossilPort::LoadTransmitter() {
    unsigned room = fifoDepth_;
    if (controlToSend_ >= 0) {
        Out(kRbrThr, uint8_t(controlToSend_));
        controlToSend_ = -1;
        --room;
    }
    while (room > 0 && !send_.Empty() && !SendingHeld()) {
        Out(kRbrThr, send_.Pop());
        --room;
    }
    return room != fifoDepth_;
}

// Nothing went: wait for more, or for CTS or XON.
void FossilPort::FillTransmitter() {
    if (!LoadTransmitter()) SetInterruptEnable(kIerRunning);
}

// An idle transmitter takes the first bytes at once, as a FOSSIL's send call
// does; the THRE interrupt brings the rest.
void FossilPort::StartSending() {
    if (!active_ || Has(ier_, kIerThre) || !SomethingToSend()) return;
    uint8_t lsr = In(kLsr);
    LineStatusSeen(lsr);
    if (Has(lsr, kLsrThre)) LoadTransmitter();
    if (SomethingToSend()) SetInterruptEnable(kIerRunning | kIerThre);
}

void FossilPort::ModemStatusSeen(uint8_t msr) {
    bool wasHeld = SendingHeld();
    msr_ = msr;
    if (wasHeld && !SendingHeld()) StartSending();
}

void FossilPort::LineStatusSeen(uint8_t lsr) {
    if (Has(lsr, kLsrOverrun)) overrun_ = true;
}

// The remote side is held back with a quarter of the ring still free and let
// go once three quarters are free again.
void FossilPort::HoldRemoteIfFull() {
    if (holdingRemote_ || receive_.Free() > receive_.Size() / 4) return;
    if (Has(flow_, kFlowCtsRts)) {
        mcr_ = uint8_t(mcr_ & ~kMcrRts);
        Out(kMcr, mcr_);
        holdingRemote_ = true;
    }
    if (Has(flow_, kFlowXonXoffOnReceive)) {
        controlToSend_ = kXoff;
        holdingRemote_ = true;
        StartSending();
    }
}

void FossilPort::ReleaseRemoteIfDrained() {
    if (!holdingRemote_ || receive_.Count() > receive_.Size() / 4) return;
    holdingRemote_ = false;
    if (Has(flow_, kFlowCtsRts)) {
        mcr_ |= kMcrRts;
        Out(kMcr, mcr_);
    }
    if (Has(flow_, kFlowXonXoffOnReceive)) {
        controlToSend_ = kXon;
        StartSending();
    }
}

}  // namespace pc::fossil
