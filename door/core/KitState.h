#pragma once
#include <cstdint>

#include "comm/Modem.h"
#include "comm/PortRecord.h"

// What the kit keeps between start-up and its exit procedure.
namespace door {

struct KitState {
    comm::PortRecord* port = nullptr;  // the open port; none in local mode
    comm::ModemRecord modem;           // for hanging up the open port; none in local mode
    uint8_t savedTextAttr = 0x07;      // the local console's attribute when the door started
    uint8_t savedVideoMode = 3;        // the BIOS video mode when the door started
};

KitState& Kit();
void ResetKitState();

}  // namespace door
