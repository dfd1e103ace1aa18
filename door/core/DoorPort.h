#pragma once
#include <cstdint>

// The caller's line as the kit opens it at start-up and lets go of it at the
// end: the driver, the port the node files name, hardware flow control and the
// modem record for hanging up.
namespace door {

inline constexpr char kFailedToOpenPortMessage[] = "Failed to open port...";
inline constexpr char kNoCarrierAtStartMessage[] = "No carrier...";
inline constexpr uint8_t kNoCarrierAtStartLevel = 99;

inline constexpr uint16_t kFlowHoldThreshold = 4000;
inline constexpr uint16_t kFlowReleaseThreshold = 500;
inline constexpr uint16_t kFlowRtsHoldsCtsGates = 0x0A;
inline constexpr int32_t kExitDrainTicks = 10;
inline constexpr uint8_t kStartFifoTrigger = 8;

// The interrupt vector of IRQ 2..15; 0 for a line that cannot serve a port.
uint8_t IrqVector(uint8_t irq);

// The first of COM1-COM8 whose UART sees a carrier (1-8): a caller is there,
// whatever the node files say; 0 for none.
uint8_t ComPortWithCarrier();

// Puts the three operations below into the kit's port hooks, so DoorInit,
// the exit procedure and HangUpAndExit reach the line.
void InstallDoorPort();

// Remote mode's start-up, from the node files already read. Ends the program
// through PortFailure when the port does not open or, with carrier checking
// on, the caller is not there.
void OpenDoorPort();
// The exit procedure's part: what is still queued for the caller gets a
// moment to leave, then the port is closed (DTR as the door found it) and the
// modem record released. Nothing to do in local mode.
void CloseDoorPort();
// Drops DTR for a moment so the caller's modem hangs up; local mode has no
// line to drop.
void HangUpCaller();

}  // namespace door
