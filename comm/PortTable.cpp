#include "comm/PortTable.h"

#include <array>

#include "comm/PortOperations.h"
#include "comm/Utilities.h"
#include "support/runtime/Termination.h"

namespace comm {
namespace {

// Index 0 is unused so that positions are their own index.
std::array<PortRecord*, kPortTablePositions + 1> positions{};

PortRecord* none = nullptr;
support::runtime::ExitProcedure previousExit = nullptr;

void PortLayerExit() {
    support::runtime::SetExitProc(previousExit);
    CloseForgottenPorts();
}

}  // namespace

void InstallPortLayer() {
    InstallStubOperations();
    // The run-time heap was reset with the run: the records' blocks are gone already.
    for (PortRecord*& port : positions) {
        delete port;
        port = nullptr;
    }
    // Installing twice in one run must not make the clean-up its own successor.
    if (support::runtime::ExitProc() == PortLayerExit) return;
    previousExit = support::runtime::ExitProc();
    support::runtime::SetExitProc(PortLayerExit);
}

PortRecord*& PortAt(uint8_t position) {
    if (position < 1 || position > kPortTablePositions) {
        none = nullptr;
        return none;
    }
    return positions[position];
}

uint8_t FreePosition(uint8_t first, uint8_t last) {
    for (int position = first; position <= last && position <= kPortTablePositions; ++position)
        if (position >= 1 && !positions[position]) return uint8_t(position);
    return 0;
}

PortRecord* NewPortRecord() {
    pc::FarPtr storage;
    if (!TryAlloc(storage, kPortRecordSize)) return nullptr;
    PortRecord* port = new PortRecord;
    port->storage = storage;
    return port;
}

void DeletePortRecord(PortRecord*& port) {
    if (!port) return;
    FreeIfSet(port->storage, kPortRecordSize);
    delete port;
    port = nullptr;
}

void CloseForgottenPorts() {
    for (uint8_t position = 1; position <= kPortTablePositions; ++position) {
        PortRecord*& port = positions[position];
        if (!port) continue;
        if (port->closeOperation) {
            port->closeOperation(port);
        }
        // A close that did not empty the position still must not leak the record.
        DeletePortRecord(port);
    }
}

}  // namespace comm
