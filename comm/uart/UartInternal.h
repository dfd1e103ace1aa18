#pragma once
#include <cstdint>

#include "comm/PortRecord.h"
#include "pc/machine/Machine.h"

// What the UART driver's operations and its interrupt handler share.
namespace comm::uart {

inline constexpr uint8_t kInterruptSlots = 8;

// A register of the port's UART, at its offset from the base address.
[[gnu::always_inline]] inline uint8_t InPortOf(const PortRecord& port, uint16_t offset) {
    return pc::InPort(uint16_t(port.baseAddress + offset));
}
[[gnu::always_inline]] inline void OutPortOf(const PortRecord& port, uint16_t offset, uint8_t value) {
    pc::OutPort(uint16_t(port.baseAddress + offset), value);
}

// Waits for a line status bit, giving up after a few ticks so that a wait on a
// line that never empties cannot hang the program; false when it gave up.
bool WaitForLineStatus(const PortRecord& port, uint8_t bit);

void StoreReceived(PortRecord& port, uint8_t character);
uint8_t ReceivedAt(const PortRecord& port, uint16_t index);
void StoreToSend(PortRecord& port, uint8_t character);

// Starts the next queued character unless flow control holds it.
void SendNext(PortRecord& port);
// One character straight to THR, bypassing the send ring. False when THR
// stayed full past the wait: the character is not written, since writing it
// would destroy the one still waiting there.
bool SendDirectly(PortRecord& port, uint8_t character);

// Interrupt slots 1..8.
bool SlotInUse(uint8_t slot);
void SetSlotInUse(uint8_t slot, bool inUse);
// Registers the eight interrupt entries (after every power-on) and clears the flags.
void InstallInterruptEntries();
pc::FarPtr InterruptEntry(uint8_t slot);
// The controller EOI a slot needs even when its port is gone.
void RememberSlotIrq(uint8_t slot, uint8_t irq);

// The common body of the eight entries.
void ServeInterrupt(PortRecord& port);

}  // namespace comm::uart
