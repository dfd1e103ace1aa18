#pragma once
#include <array>
#include <cstdint>

#include "comm/Modem.h"
#include "comm/PortRecord.h"
#include "support/runtime/Termination.h"

// What the kit keeps between start-up and its exit procedure.
namespace door {

inline constexpr uint16_t kReceiveBufferSize = 5000;
inline constexpr uint16_t kSendBufferSize = 5000;

// Interrupt vector of each IRQ line from 2 to 15: the master's lines from 08h,
// the slave's from 70h.
inline constexpr uint8_t kFirstIrqWithVector = 2;
inline constexpr std::array<uint8_t, 14> kIrqVector{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70,
                                                    0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};

// The serial side of start-up and shutdown, filled by the port layer's own
// start-up; an empty hook is skipped, so the kit runs without it in local mode.
struct PortHooks {
    void (*open)() = nullptr;    // DoorInit in remote mode: open the port or end through PortFailure
    void (*close)() = nullptr;   // exit procedure unless local: drain, flush, close, free the modem
    void (*hangUp)() = nullptr;  // HangUpAndExit unless local: drop DTR on the modem
};

struct KitState {
    comm::PortRecord* port = nullptr;  // the open port; none in local mode
    comm::ModemRecord Modem;           // the modem record of the open port; none until it opens
    uint8_t SavedTextAttr = 0x07;      // the local console's attribute when the door started
    uint8_t SavedVideoMode = 3;        // the BIOS video mode (the number alone) when the door started
    support::runtime::ExitProcedure PreviousExitProcedure = nullptr;
    PortHooks Ports;
};

KitState& Kit();
// Back to power-on; the port hooks stay, as the port layer sets them once.
void ResetKitState();

}  // namespace door
