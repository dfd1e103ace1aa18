#pragma once
#include <cstdint>

#include "comm/PortRecord.h"

// The 36 positions that open ports occupy: UART ports take 1-8 (their number is
// also their interrupt slot), FOSSIL ports 9-36.
namespace comm {

inline constexpr uint8_t kPortTablePositions = 36;
inline constexpr uint8_t kFirstUartPosition = 1;
inline constexpr uint8_t kLastUartPosition = 8;
inline constexpr uint8_t kFirstFossilPosition = 9;
inline constexpr uint8_t kLastFossilPosition = 36;

// Back to power-on: stub operations and every position empty (records a previous
// run left behind are dropped without touching any hardware), and the clean-up
// of forgotten ports linked into the run-time's exit chain.
void InstallPortLayer();

// The record at position 1..36, or none.
PortRecord*& PortAt(uint8_t position);
// The lowest empty position in first..last, or 0 when all are taken.
uint8_t FreePosition(uint8_t first, uint8_t last);

// A record whose storage comes from the run-time heap (TryAlloc); none when
// the heap has no room.
PortRecord* NewPortRecord();
// Frees the record and sets the reference to none; none is accepted.
void DeletePortRecord(PortRecord*& port);

// The end-of-program clean-up: every open port, position 1 first, is closed with
// the close operation stored in its record.
void CloseForgottenPorts();

}  // namespace comm
