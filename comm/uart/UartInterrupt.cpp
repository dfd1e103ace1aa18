#include <array>

#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "comm/uart/UartInternal.h"
#include "comm/uart/UartRegisters.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace comm::uart {
namespace {

// Long enough for one character at 75 baud to leave the shift register.
constexpr int32_t kLineStatusWaitTicks = 3;
constexpr uint8_t kNoIrq = 0xFF;

struct InterruptSlots {
    std::array<bool, kInterruptSlots + 1> inUse{};      // index 0 unused
    std::array<pc::FarPtr, kInterruptSlots + 1> entry{};
    std::array<uint8_t, kInterruptSlots + 1> irq{};     // kNoIrq: never hooked
} slots;

uint16_t Advance(uint16_t index, uint16_t size) { return uint16_t(index + 1 == size ? 0 : index + 1); }

void AcknowledgeControllers(uint8_t irq) {
    if (irq > kLastIrq) return;  // never hooked, or on no controller of ours
    if (irq >= kFirstSlaveIrq) pc::OutPort(kSlaveCommand, kNonSpecificEoi);
    pc::OutPort(kMasterCommand, kNonSpecificEoi);
}

void ServeSlot(uint8_t slot) {
    PortRecord* port = PortAt(slot);
    if (!port) {
        // An interrupt that arrives after its port went away still has to be
        // acknowledged, or its controller stays blocked for lower priorities.
        AcknowledgeControllers(slots.irq[slot]);
        return;
    }
    ServeInterrupt(*port);
}

void ReceiveOne(PortRecord& port) {
    uint8_t character = InPortOf(port, kRbr);
    port.lastReceived = character;
    bool store = true;
    if (port.softwareFlowOptions & kSoftwareObeyRemote) {
        if (character == port.xoffCharacter) {
            port.heldByXoff = true;
            store = false;
        } else if (character == port.xonCharacter) {
            port.heldByXoff = false;
            if (port.outputCount != 0) SendNext(port);
            store = false;
        }
    }
    if (store) {
        if (port.inputCount < port.inputSize) {
            StoreReceived(port, character);
        } else {
            ++port.overflowCount;
        }
    }
    // The thresholds are looked at once the character is in, so the remote side
    // is held back as soon as the count reaches them.
    // An XOFF that could not go out is tried again with the next character.
    if ((port.softwareFlowOptions & kSoftwarePaceRemote) && port.inputCount >= port.xoffThreshold && !port.xoffSent)
        port.xoffSent = SendDirectly(port, port.xoffCharacter);
    if (port.holdLines != 0 && port.inputCount >= port.holdThreshold && !port.holding) {
        port.modemControl ^= port.holdLines;
        port.holding = true;
        OutPortOf(port, kMcr, port.modemControl);
    }
}

void ServeCause(PortRecord& port, uint8_t iir, uint8_t firstIir) {
    switch (iir & kIirCauseMask) {
        case kIirModemStatus:
            port.modemStatus = uint8_t(InPortOf(port, kMsr) | (port.modemStatus & kMsrChangeBits));
            if (port.outputCount != 0) SendNext(port);
            break;
        case kIirTransmitEmpty:
            port.transmitterIdle = true;
            port.lineStatus |= InPortOf(port, kLsr);
            if (port.outputCount != 0 && port.sendBlocked == kSendNotBlocked) {
                SendNext(port);
            } else {
                port.ierShadow = kIerRunning;
                OutPortOf(port, kIer, kIerRunning);
                port.transmitInterruptOn = false;
            }
            break;
        case kIirReceived:
            for (;;) {
                ReceiveOne(port);
                if (!(firstIir & kIirFifoMask)) break;
                uint8_t lineStatus = InPortOf(port, kLsr);
                port.lineStatus |= lineStatus;
                if (!(lineStatus & kLsrDataReady)) break;
            }
            break;
        case kIirLineStatus:
            port.lineStatus |= InPortOf(port, kLsr);
            break;
    }
}

}  // namespace

namespace {

// Out of line: the first look, which nearly always finds the bit set, keeps
// nothing aside for the wait.
[[gnu::noinline]] bool WaitWithTimeLimit(const PortRecord& port, uint8_t bit) {
    TickTimer limit;
    StartTimer(limit, kLineStatusWaitTicks);
    while (!TimerExpired(limit))
        if (InPortOf(port, kLsr) & bit) return true;
    return (InPortOf(port, kLsr) & bit) != 0;
}

}  // namespace

bool WaitForLineStatus(const PortRecord& port, uint8_t bit) {
    // Nearly always already set: the time limit is started only for a real wait.
    if (InPortOf(port, kLsr) & bit) return true;
    return WaitWithTimeLimit(port, bit);
}

void StoreReceived(PortRecord& port, uint8_t character) {
    pc::PokeByte(port.receive.start + port.receive.writeIndex, character);
    port.receive.writeIndex = Advance(port.receive.writeIndex, port.inputSize);
    ++port.inputCount;
}

uint8_t ReceivedAt(const PortRecord& port, uint16_t index) { return pc::PeekByte(port.receive.start + index); }

void StoreToSend(PortRecord& port, uint8_t character) {
    pc::PokeByte(port.send.start + port.send.writeIndex, character);
    port.send.writeIndex = Advance(port.send.writeIndex, port.outputSize);
    ++port.outputCount;
}

void SendNext(PortRecord& port) {
    if (port.outputCount == 0) return;  // nothing queued: a kick must not send a stale byte
    if ((port.modemStatus ^ port.flowLevel) & port.flowMask) {
        port.sendBlocked = kSendBlockedByHardware;
        return;
    }
    if (port.softwareFlowOptions & kSoftwareObeyRemote) {
        port.sendBlocked = kSendBlockedBySoftware;
        if (port.heldByXoff) return;
    }
    port.ierShadow = kIerSending;
    OutPortOf(port, kIer, kIerSending);
    port.transmitInterruptOn = true;
    bool sent = SendDirectly(port, pc::PeekByte(port.send.start + port.send.readIndex));
    port.sendBlocked = kSendNotBlocked;
    // THR still holds the last one (a caller that takes nothing): this one
    // stays queued, and the THRE interrupt sends it once THR is free.
    if (!sent) return;
    --port.outputCount;
    port.send.readIndex = Advance(port.send.readIndex, port.outputSize);
}

bool SendDirectly(PortRecord& port, uint8_t character) {
    if (port.transmitInterruptOn) port.transmitterIdle = false;
    if (!WaitForLineStatus(port, kLsrTransmitEmpty)) return false;
    OutPortOf(port, kThr, character);
    return true;
}

bool SlotInUse(uint8_t slot) { return slot >= 1 && slot <= kInterruptSlots && slots.inUse[slot]; }

void SetSlotInUse(uint8_t slot, bool inUse) {
    if (slot >= 1 && slot <= kInterruptSlots) slots.inUse[slot] = inUse;
}

void InstallInterruptEntries() {
    for (uint8_t slot = 1; slot <= kInterruptSlots; ++slot) {
        slots.inUse[slot] = false;
        slots.irq[slot] = kNoIrq;
        slots.entry[slot] = pc::AddNativeHandler(pc::kNumberedHandlers<ServeSlot, kInterruptSlots + 1>[slot]);
    }
}

pc::FarPtr InterruptEntry(uint8_t slot) { return slots.entry[slot]; }

void RememberSlotIrq(uint8_t slot, uint8_t irq) {
    if (slot >= 1 && slot <= kInterruptSlots) slots.irq[slot] = irq;
}

void ServeInterrupt(PortRecord& port) {
    uint8_t firstIir = InPortOf(port, kIir);
    for (uint8_t iir = firstIir; !(iir & kIirNothingPending); iir = InPortOf(port, kIir)) ServeCause(port, iir, firstIir);
    if (port.options & kOptionSlaveController) pc::OutPort(kSlaveCommand, kNonSpecificEoi);
    pc::OutPort(kMasterCommand, kNonSpecificEoi);
    if (port.plain8250) return;
    // The controllers see edges: a UART still holding its line high after the
    // EOI would never interrupt again. Toggling IER makes a fresh edge.
    uint8_t enabled = InPortOf(port, kIer);
    OutPortOf(port, kIer, 0);
    OutPortOf(port, kIer, enabled);
}

}  // namespace comm::uart
