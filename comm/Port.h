#pragma once
#include <cstdint>

#include "comm/PortRecord.h"

// Port-level operations: they call through the operation table, so they work
// with whichever driver is active.
namespace comm {

void PortFlushInput(PortRecord& port);
void PortFlushOutput(PortRecord& port);
// Waits until the send buffer is empty or the ticks run out (then 12923).
void DrainOutput(PortRecord& port, int32_t ticks);
void EnableHardwareFlow(PortRecord& port, uint16_t holdThreshold, uint16_t releaseThreshold, uint16_t options);
void SetDtr(PortRecord& port, bool on);  // RTS keeps its last value
void SetRts(PortRecord& port, bool on);  // DTR keeps its last value
// The modem status byte, refreshed; afterwards the record keeps only the bits
// of keepMask (callers mask the change bits off once they have seen them).
uint8_t ModemStatusBits(PortRecord& port, uint8_t keepMask);
bool CarrierPresent(PortRecord& port);
bool TransmitterEmpty(PortRecord& port);
// The internal controller bit can be neither set nor cleared here.
void SetPortOptions(PortRecord& port, uint16_t bits);
void ClearPortOptions(PortRecord& port, uint16_t bits);
bool PortOptionsSet(const PortRecord& port, uint16_t bits);

}  // namespace comm
